#pragma once

// Folder-tree steps of an install, on raw paths and descriptors: listing, removing without
// leaving the file system being removed, keeping the installation's own entries (by links,
// else by copies, folders set aside where the update has a file) and the mounts inside a
// folder. Blocking; any thread.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace SoftwareUpdate::InstallTree {

using Names = std::vector<QByteArray>;

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : mFd(fd)
    {
    }
    ~Descriptor();
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    [[nodiscard]] int get() const { return mFd; }
    [[nodiscard]] int release() { return std::exchange(mFd, -1); }

private:
    int mFd;
};

[[nodiscard]] QString shown(const QByteArray &path);
// "<what>: <the system's words for `error`>".
[[nodiscard]] QString withCause(const QString &what, int error);
[[nodiscard]] QByteArray joined(const QByteArray &folder, const QByteArray &name);

// The entries of the folder, "." and ".." aside; false with errno set when it cannot be
// read. The descriptor form takes `fd` over, also when it is negative.
[[nodiscard]] bool listFolder(int fd, Names &names);
[[nodiscard]] bool listFolder(const QByteArray &folder, Names &names);

// Empties and removes the folder `name` in the open folder `parent`, following no link and
// entering no mount point or other file system: what lies there stays, with the folders
// around it. Folders closed to their owner are opened to it first. Goes on past a failure,
// so as little as possible stays; `error` names the first.
[[nodiscard]] bool removeTreeAt(int parent, const QByteArray &name, const QByteArray &path,
                                QString &error);
[[nodiscard]] bool removeTree(const QByteArray &path, QString &error);

// Swaps the entries at `a` and `b` in one step; false with errno set, both where they were.
[[nodiscard]] bool exchange(const QByteArray &a, const QByteArray &b);
// Whether a failed exchange's `error` says the file system has none.
[[nodiscard]] bool noExchangeHere(int error);

// Whether the entry `name` of the open folder `parent` is the root of a mount.
[[nodiscard]] bool isMountPoint(int parent, const QByteArray &name);
[[nodiscard]] bool isMountPoint(const QByteArray &path);

// The mount points strictly inside `folder` (absolute, canonical), relative to it, as this
// process's mount namespace holds them.
[[nodiscard]] Names mountsInside(const QByteArray &folder);

// Copies what remains to read from `in` to `out`; false with errno set at the first failure,
// `readFailed` telling which side it was.
[[nodiscard]] bool copyBytes(int in, int out, bool &readFailed);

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
