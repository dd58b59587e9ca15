#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace SoftwareUpdate {

// Called on the copying thread for each file copied, while the file is still open: the
// staging folder it was copied into, then the file.
using CopyObserver = std::function<void(const QString &staging, const QString &file)>;

// What putting an update in place came to.
struct InstallOutcome
{
    // The update's copy is the installation now.
    bool installed = false;
    // Not installed: why, in the system's words; the installation is as it was.
    // Installed: what could not be removed afterwards, or empty.
    QString problem;
};

// Removes the staging folders that earlier, interrupted installs of `target` left beside it
// or inside it: hidden folders named as installCopy names them and owned by this account,
// emptied without following a link. Returns a line for each that stays. Blocking.
[[nodiscard]] QStringList removeLeftovers(const QString &target);

// Puts a copy of the folder `source` in place of the folder `target`, both absolute paths
// without links. The copy goes to a staging folder beside `target`, closed to other accounts,
// its files with no permission the process's umask excludes and its links with their own
// text, and is swapped in by renames. Where no folder can be made beside `target`, or
// `target` is a mount point, the entries of `target` are replaced in place through a staging
// folder inside it, and every old entry is put back when a step fails. Blocking.
[[nodiscard]] InstallOutcome installCopy(const QString &source, const QString &target,
                                         const CopyObserver &observer = {});

} // namespace SoftwareUpdate
