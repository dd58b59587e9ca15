#pragma once

// The journal of a replacement in place: the update's entries in its working folder, each by
// name and by its file's serial number, under a mark that only the working folder it was
// written for carries. A copy of the folder (cp -a, a backup put back) or one shipped inside an
// update has other serial numbers, so its journal is not followed. Read as untrusted input:
// bounded, never opened where the open could wait, its names single entries of a folder.
// Blocking; any thread.

#include <QByteArray>
#include <QString>

#include <map>

#include <sys/types.h>

namespace SoftwareUpdate::InstallJournal {

// The update's entries by name, each with its file's serial number.
using Entries = std::map<QByteArray, ino_t>;

// The most a journal may hold: far more than the entries an update has at its top.
constexpr qint64 MaxSize = 1024 * 1024;

// Writes `path`, naming `entries` and marked for the folder `work`, and flushes it to disk.
// False, with `error`, when it cannot be written whole (it may then be there in part).
[[nodiscard]] bool write(const QByteArray &work, const QByteArray &path, const Entries &entries,
                         QString &error);

struct Reading
{
    // Written by this installer, for `work` or for the folder it was copied from.
    bool marked = false;
    // Written for `work` itself, whole and well formed: `entries` may be followed.
    bool followable = false;
    Entries entries;
    // Why it cannot be followed, when it cannot.
    QString problem;
};

// Reads the journal `path` of the folder `work`: a regular file of this account no larger
// than MaxSize, checked before it is opened, whose first line is a mark, `work`'s, and whose
// names are each one entry ("." and "..", and names holding "/" or NUL, are refused).
[[nodiscard]] Reading read(const QByteArray &work, const QByteArray &path);

// Whether `name` names one entry of a folder: not empty, ".", "..", and without "/" or NUL.
[[nodiscard]] bool isEntryName(const QByteArray &name);

} // namespace SoftwareUpdate::InstallJournal
