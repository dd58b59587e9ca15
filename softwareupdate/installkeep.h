#pragma once

// Keeping the installation's own entries in an update's new copy: by links, else by copies
// with their metadata, a folder set aside where the update has a file or a link. Blocking; any
// thread.

#include "softwareupdate/installtree.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace SoftwareUpdate::InstallTree {

// How keepInstalled gives the copy the installation's entries.
enum class Keeping {
    // Each entry the copy lacks, at any depth, gets a second name (a hard link) in it; one that
    // cannot be linked fails.
    ByLinks,
    // The top entries the copy lacks stay where they are, in the installation. Below them, a
    // file that cannot be linked (another account's under the kernel's link protection, one at
    // the link limit, one on a file system without hard links) is copied with its metadata.
    InPlace,
};

// A folder of the installation that the copy holds as a file or a link: what it held is kept
// in `aside`, a new folder beside it. Both relative to the installation.
struct SetAside
{
    QByteArray folder;
    QByteArray aside;
};

// Gives the folder `copy` each entry below the folder `installation` that it lacks at the same
// place, as `keeping` says: files, links and other entries by a second name of the same file,
// folders made anew with the owner, group, mode, times and extended attributes (ACLs among
// them) of the installation's, as far as the account and the file system allow. Folders both
// hold are walked. Where the copy holds a file or a link in place of a folder that holds
// entries, that folder is kept whole under a name beside it that neither folder holds,
// "<name>.kept", else "<name>.kept-2", "-3" ..., each listed in `setAside`. The installation's
// entries keep their names. False, with `error`, at the first entry that cannot be kept (a
// mount point among them).
[[nodiscard]] bool keepInstalled(const QByteArray &installation, const QByteArray &copy,
                                 Keeping keeping, std::vector<SetAside> &setAside,
                                 QString &error);

// Gives the folder `to` the owner, group, mode and extended attributes of the folder `from`,
// as far as the account and the file system allow; false, with `error`, where a step fails
// for another cause.
[[nodiscard]] bool giveFolderMetadata(const QByteArray &from, const QByteArray &to,
                                      QString &error);

} // namespace SoftwareUpdate::InstallTree
