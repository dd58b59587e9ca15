#pragma once

// Folder-tree steps of an install, on raw paths and descriptors: listing, removing without
// leaving the file system being removed, and the mounts inside a folder. Blocking; any
// thread.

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

// Makes `to` a link with the text of the link `from`; false with `error` set when it cannot,
// `cannotMake` naming the failure to make it.
[[nodiscard]] bool copyLink(const QByteArray &from, const QByteArray &to,
                            const QString &cannotMake, QString &error);

// Copies the regular file `from`, following no link and waiting on nothing that became a FIFO,
// into `to`, made new and open to its owner only, and returns `to` still open for the caller to
// finish; -1 with `error` set when it fails, `notAFile` when `from` is no regular file.
[[nodiscard]] int copyIntoNewFile(const QByteArray &from, const QByteArray &to,
                                  const QString &notAFile, QString &error);

} // namespace SoftwareUpdate::InstallTree
