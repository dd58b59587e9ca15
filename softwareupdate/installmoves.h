#pragma once

// The moves that put a finished copy in place of an installation's entries one by one, and
// their repair after a process that ran them was cut off. Blocking; any thread.
//
// The working folder `work` of such a replacement lies inside the installation and holds:
// "copy", the update while it is copied; "new", the same once complete, beside "journal",
// which names each of its entries with its file's serial number; "old", the installation's
// entries it replaced. Which copy of an entry is where is read from these alone, so a run
// cut off at any step leaves a state the next run completes.

#include "softwareupdate/installtree.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace SoftwareUpdate::InstallMoves {

// Called before each move that changes the installation (tests).
using MoveObserver = std::function<void()>;

// Writes the journal of `work`'s "copy" and, as the last step, renames "copy" to "new".
[[nodiscard]] bool commitCopy(const QByteArray &work, QString &error);

// Puts each entry of `work`'s "new" in place in `target`, moving the entry it replaces to
// "old", in name order. When one fails, those already in place are put back (`putBack` tells
// whether all were) and the error names what failed, with a line for each that could not be.
[[nodiscard]] bool placeAll(const QByteArray &target, const QByteArray &work,
                            const MoveObserver &observer, QString &error, bool &putBack);

// Removes the working folder `work`, so that one cut off half way is still known as one.
[[nodiscard]] bool removeWorkFolder(const QByteArray &work, QString &error);

// Whether `work` may go: none of its old entries is missing from `target`.
[[nodiscard]] bool holdsNothingMissing(const QByteArray &target, const QByteArray &work);

// Finishes what interrupted installs of `target` left half done: a replacement in place
// whose copy was complete is completed, an old entry the installation lacks is put back, and
// an installation parked beside its place by a swap is put back. Returns a line for each
// that could not be finished. Safe to call when nothing was interrupted.
[[nodiscard]] QStringList repairInterrupted(const QByteArray &target);

// Removes the staging folders that interrupted installs of `target` left beside it or inside
// it, once repairInterrupted has finished them: folders owned by this account whose whole
// name is one installCopy gives, and, inside the installation, only those shaped as a
// replacement's working folder. Returns a line for each that stays.
[[nodiscard]] QStringList removeSettledLeftovers(const QByteArray &target);

} // namespace SoftwareUpdate::InstallMoves
