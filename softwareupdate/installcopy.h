#pragma once

#include "softwareupdate/installmoves.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace SoftwareUpdate {

// Called on the copying thread for each file copied, while the file is still open: the
// staging folder it was copied into, then the file.
using CopyObserver = std::function<void(const QString &staging, const QString &file)>;

// A folder of the installation that the update holds as a file or a link, and the folder
// beside it that now holds what it held; both relative to the installation.
struct SetAsideFolder
{
    QString folder;
    QString aside;
};

// What putting an update in place came to.
struct InstallOutcome
{
    // The update's copy is the installation now.
    bool installed = false;
    // Not installed: why, in the system's words; the installation is as it was.
    // Installed: what could not be removed afterwards, or empty.
    QString problem;
    // Installed: the folders whose entries were kept beside them.
    QVector<SetAsideFolder> setAside;
};

// Puts a copy of the folder `source` in place of the folder `target`, both absolute paths
// without links. Entries of `target` that `source` lacks, at any depth, stay in the
// installation; a folder of `target` holding entries where `source` has a file or a link is
// kept whole beside it, named in the outcome. The copy goes to a staging folder beside
// `target`, closed to other accounts, its files with no permission the process's umask
// excludes and its links with their own text; the installation's own entries get a second name
// (a hard link) in it, its folders are made anew with their owner, mode, times and extended
// attributes, and it is swapped in by one exchange of the two folders, with the installation's
// own owner, mode and attributes. Where no folder can be made beside `target`, `target` is a
// mount point or holds one, an entry cannot be linked, or the file system has no exchange, the
// entries of `target` that `source` holds are replaced in place through a working folder inside
// it, and every old entry is put back when a step fails; there a file that cannot be linked is
// copied with its metadata, and a mount inside an entry the update replaces is refused. Nothing
// on another file system is removed. `beforeMove` is called before each move that changes the
// installation (tests). Blocking.
[[nodiscard]] InstallOutcome installCopy(const QString &source, const QString &target,
                                         const CopyObserver &observer = {},
                                         const InstallMoves::MoveObserver &beforeMove = {});

} // namespace SoftwareUpdate
