#pragma once

// The moves that put a finished copy in place of an installation's entries one by one, and
// their repair after a process that ran them was cut off. Blocking; any thread.
//
// The working folder `work` of such a replacement lies inside the installation and holds:
// "copy", the update while it is copied; "new", the same once complete, beside "journal",
// which names each of its entries with its file's serial number (InstallJournal); "old", the
// installation's entries it replaced. Which copy of an entry is where is read from these
// alone, so a run cut off at any step leaves a state the next run completes. Where the file
// system has no exchange, a folder the update replaces stays where it is and takes the
// update's entries one by one (a file renamed over the old one once that has a second name in
// "old"), so no folder of the installation is ever missing.
//
// Only the journal written for the folder itself is followed. A working folder copied with
// the installation (its journal's mark then names another folder), one of an earlier release
// ("new" and "old" without a journal), or one whose journal cannot be followed is repaired by
// name: the old entries the installation lacks come back, and the rest is set aside in the
// installation under the working folder's name with ".set-aside", never read again. A folder
// whose journal lacks the mark (one an update shipped, or an earlier release's) is not a
// working folder of this installer: it stays as it is, and its journal is only read for the
// mark.

#include "softwareupdate/installtree.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace SoftwareUpdate::InstallMoves {

// Called before each move that changes the installation (tests).
using MoveObserver = std::function<void()>;

// Flushes `folder` and every folder below it to disk (their entries), following no link;
// folders this account may not read (the user's own, kept by second names) are passed by.
[[nodiscard]] bool syncFolders(const QByteArray &folder, QString &error);

// Readies the folder `staging` to take the installation's place whole: its folders flushed
// to disk (its files must be already), and held by the lock this process holds on the
// installation (InstallLock).
[[nodiscard]] bool readyToSwap(const QByteArray &staging, QString &error);

// Flushes `work`'s "copy" to disk, writes its journal and, as the last step, renames "copy"
// to "new". The copied files must already be on disk.
[[nodiscard]] bool commitCopy(const QByteArray &work, QString &error);

// Puts each entry of `work`'s "new" in place in `target`, moving the entry it replaces to
// "old", in name order. When one fails, those already in place are put back (`putBack` tells
// whether all were) and the error names what failed, with a line for each that could not be.
[[nodiscard]] bool placeAll(const QByteArray &target, const QByteArray &work,
                            const MoveObserver &observer, QString &error, bool &putBack);

// Removes the working folder `work`, so that one cut off half way is still known as one and
// what its "new" holds is never put in place.
[[nodiscard]] bool removeWorkFolder(const QByteArray &work, QString &error);

// Whether `work` may go: none of its old entries is missing from `target`.
[[nodiscard]] bool holdsNothingMissing(const QByteArray &target, const QByteArray &work);

// Whether interrupted installs of `target` left anything beside it or in it that
// removeSettledLeftovers would finish or remove.
[[nodiscard]] bool leftBehind(const QByteArray &target);

// Finishes what interrupted installs of `target` left half done: a replacement in place
// whose copy was complete is completed, an old entry the installation lacks is put back, and
// an installation parked beside its place by a swap is put back; a working folder whose
// journal cannot be followed is repaired by name. Returns a line for each that could not be
// finished; `setAside` gains a line for each working folder set aside. Safe to call when
// nothing was interrupted.
[[nodiscard]] QStringList repairInterrupted(const QByteArray &target, QStringList &setAside);

// Removes the staging folders that interrupted installs of `target` left beside it or inside
// it, once repairInterrupted has finished them: folders owned by this account whose whole
// name is one installCopy gives, and, inside the installation, only those shaped as a
// replacement's working folder. Returns a line for each that stays.
[[nodiscard]] QStringList removeSettledLeftovers(const QByteArray &target,
                                                 QStringList &setAside);

// The entries at the top of the update `source` named and shaped as the working folder of an
// installation named `targetName`: installed, they would be read as an install cut off.
[[nodiscard]] InstallTree::Names shippedWorkFolders(const QByteArray &source,
                                                    const QByteArray &targetName);

} // namespace SoftwareUpdate::InstallMoves
