/*
 * Implements the folder-tree steps on raw paths and descriptors: listing a folder, swapping two
 * entries, finding mount points, copying files and links, and removing a tree. Removal reads the
 * parent's device once in removeTreeAt and passes it down, so removeTreeOn refuses any entry that
 * is a mount root or lies on another device rather than entering it. openFolder retries a folder
 * closed to its owner by first granting the owner full access. Descriptor closes what it holds
 * when it goes out of scope, unless release hands the descriptor to the caller, as copyIntoNewFile
 * does with the file it made.
 */
#include "softwareupdate/installtree.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace SoftwareUpdate::InstallTree {

Descriptor::~Descriptor()
{
    // A Descriptor built from a failed open holds -1, so nothing is closed for it.
    if (mFd >= 0)
        ::close(mFd);
}

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

// For example, ENOENT with "can't open /x" gives "can't open /x: No such file or directory".
QString withCause(const QString &what, int error)
{
    return what + QStringLiteral(": ")
        + QString::fromStdString(std::generic_category().message(error));
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder + '/' + name;
}

bool listFolder(int fd, Names &names)
{
    if (fd < 0)
        return false;
    // On success the DIR takes over `fd` and closedir closes it; on failure `fd` is closed here,
    // with errno kept across the close so the caller sees fdopendir's cause.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // readdir returns null both at the end and on error, so errno is cleared before each call and
    // read afterwards to tell them apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

bool listFolder(const QByteArray &folder, Names &names)
{
    return listFolder(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                      names);
}

bool exchange(const QByteArray &a, const QByteArray &b)
{
    // Called through syscall with RENAME_EXCHANGE, so both names must exist and neither is ever
    // missing.
    return ::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(),
                     RENAME_EXCHANGE)
        == 0;
}

bool noExchangeHere(int error)
{
    // These errors mean the kernel or file system lacks exchange, not that either entry is at
    // fault.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

namespace {

struct Place
{
    bool found = false;
    bool folder = false;
    bool mountRoot = false;
    dev_t device = 0;
};

Place placeOf(int parent, const QByteArray &name)
{
    struct statx info {};
    // Links are not followed and no automount is triggered. A failure leaves `found` false and
    // errno set by statx.
    if (::statx(parent, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE, &info)
        != 0)
        return {};
    // Mount root is counted only when the kernel reports the attribute as supported and also sets
    // it.
    return Place{true, S_ISDIR(info.stx_mode),
                 (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
                     && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT),
                 makedev(info.stx_dev_major, info.stx_dev_minor)};
}

// Opens the folder `name` in `parent` without following a link; a folder closed to its
// owner is opened to it first.
int openFolder(int parent, const QByteArray &name)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::openat(parent, name.constData(), flags);
    // Only EACCES is retried; any other failure returns -1 with openat's errno.
    if (fd >= 0 || errno != EACCES)
        return fd;
    // Through a descriptor that names this very folder, so a link put in its place meanwhile
    // is not what gets opened up.
    const Descriptor path(::openat(parent, name.constData(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (path.get() < 0)
        return -1;
    // fchmod does not accept an O_PATH descriptor, so the mode is changed through the descriptor's
    // /proc name.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(path.get());
    if (::chmod(self.constData(), S_IRWXU) != 0) {
        // Reported as EACCES, the original cause, rather than chmod's error.
        errno = EACCES;
        return -1;
    }
    return ::openat(parent, name.constData(), flags);
}

bool removeTreeOn(int parent, const QByteArray &name, const QByteArray &path, dev_t device,
                  QString &error)
{
    const Place place = placeOf(parent, name);
    if (!place.found) {
        error = withCause("can't open " + shown(path), errno);
        return false;
    }
    // Checked before opening, so a mounted file system is never entered and nothing on it is
    // removed.
    if (place.mountRoot || place.device != device) {
        error = "can't remove " + shown(path) + ": another file system is mounted there";
        return false;
    }
    const int fd = openFolder(parent, name);
    if (fd < 0) {
        error = withCause("can't open " + shown(path), errno);
        return false;
    }
    const Descriptor folder(fd);
    // Ours and going anyway: a folder its owner may not write could not be emptied.
    (void)::fchmod(fd, S_IRWXU);
    Names names;
    // listFolder takes over its descriptor and closes it, while `folder` must stay open for
    // unlinkat in the loop below.
    const int listing = ::dup(fd);
    if (listing < 0 || !listFolder(listing, names)) {
        error = withCause("can't read " + shown(path), errno);
        return false;
    }
    bool ok = true;
    for (const QByteArray &entry : names) {
        const QByteArray entryPath = joined(path, entry);
        QString entryError;
        const Place inner = placeOf(folder.get(), entry);
        // A mount root that is not a folder also goes through the recursive call, so that call
        // refuses it instead of unlinkat removing it. An entry placeOf cannot read falls through
        // to unlinkat.
        if (inner.folder || inner.mountRoot) {
            if (!removeTreeOn(folder.get(), entry, entryPath, device, entryError) && ok) {
                error = entryError;
                ok = false;
            }
        } else if (::unlinkat(folder.get(), entry.constData(), 0) != 0 && ok) {
            error = withCause("can't remove " + shown(entryPath), errno);
            ok = false;
        }
    }
    // The folder itself is removed only if every entry went; `error` already names the first
    // failure.
    if (ok && ::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0) {
        error = withCause("can't remove " + shown(path), errno);
        ok = false;
    }
    return ok;
}

} // namespace

bool removeTreeAt(int parent, const QByteArray &name, const QByteArray &path, QString &error)
{
    // The folder's own file system, as its parent holds it: a folder that is itself a mount
    // point is another file system than the one it is removed from.
    struct stat outer {};
    if (::fstat(parent, &outer) != 0) {
        error = withCause("can't read " + shown(path), errno);
        return false;
    }
    // Passing the parent's device makes a mount point at `name` itself differ and be refused.
    return removeTreeOn(parent, name, path, outer.st_dev, error);
}

bool removeTree(const QByteArray &path, QString &error)
{
    // For "/opt/app/work", slash is 8, so the parent is "/opt/app" and the name "work"; for
    // "/work", slash is 0 and the parent is "/".
    const int slash = path.lastIndexOf('/');
    const QByteArray parentPath = slash > 0 ? path.left(slash) : QByteArray("/");
    const Descriptor parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        error = withCause("can't open " + shown(parentPath), errno);
        return false;
    }
    return removeTreeAt(parent.get(), path.mid(slash + 1), path, error);
}

bool isMountPoint(int parent, const QByteArray &name)
{
    // Also false when the entry cannot be read.
    return placeOf(parent, name).mountRoot;
}

bool isMountPoint(const QByteArray &path)
{
    return placeOf(AT_FDCWD, path).mountRoot;
}

namespace {

// The mount table's escapes (\040 for a space, \012 for a line break) undone.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray text;
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && field.at(i + 1) >= '0'
            && field.at(i + 1) <= '3') {
            // For "\040": 0*64 + 4*8 + 0 = 32, a space. An escape needs three more characters in
            // the field, and only its first digit is range-checked.
            text += char((field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8
                         + (field.at(i + 3) - '0'));
            i += 3;
        } else {
            text += field.at(i);
        }
    }
    return text;
}

} // namespace

Names mountsInside(const QByteArray &folder)
{
    Names mounts;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // An unreadable table yields no mounts at all.
    if (!table.open(QIODevice::ReadOnly))
        return mounts;
    // The trailing slash stops "/opt/app" from matching "/opt/apps/x", and the size check skips
    // the folder itself. For example, "/opt/app/data/x" gives "data/x".
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The mount point is the fifth field of a mountinfo line. Shorter lines, such as the empty
        // one after the final newline, are skipped.
        if (fields.size() < 5)
            continue;
        const QByteArray point = unescaped(fields.at(4));
        if (point.startsWith(prefix) && point.size() > prefix.size())
            mounts.push_back(point.mid(prefix.size()));
    }
    return mounts;
}

bool copyBytes(int in, int out, bool &readFailed)
{
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // Interrupted reads and writes are retried, not reported.
        if (got < 0 && errno == EINTR)
            continue;
        // A read of zero is the end, and the copy succeeds; a negative read marks the read side as
        // failed.
        if (got <= 0) {
            readFailed = got < 0;
            return got == 0;
        }
        // A short write is continued from where it stopped until the whole chunk is out.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                readFailed = false;
                return false;
            }
            done += put;
        }
    }
}

int copyIntoNewFile(const QByteArray &from, const QByteArray &to, const QString &notAFile,
                    QString &error)
{
    // O_NONBLOCK keeps a FIFO from blocking the open while waiting for a writer. fstat checks the
    // type of the file actually opened, not whatever the path names now.
    const Descriptor in(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0) {
        error = withCause("can't read " + shown(from), errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = notAFile;
        return -1;
    }
    // O_EXCL makes an existing `to` fail instead of being overwritten.
    Descriptor out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
    if (out.get() < 0) {
        error = withCause("can't make " + shown(to), errno);
        return -1;
    }
    bool readFailed = false;
    if (!copyBytes(in.get(), out.get(), readFailed)) {
        error = withCause(readFailed ? "can't read " + shown(from) : "can't write " + shown(to),
                          errno);
        return -1;
    }
    // On the failure paths above, `out` closes the partly written file, but that file stays on
    // disk.
    return out.release();
}

bool copyLink(const QByteArray &from, const QByteArray &to, const QString &cannotMake,
              QString &error)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(from.constData(), text.data(), size_t(text.size()));
    // readlink adds no terminator, and a result that fills the whole buffer may be cut short, so
    // that case is treated as ENAMETOOLONG.
    if (size < 0 || size >= text.size()) {
        error = withCause("can't read " + shown(from), size < 0 ? errno : ENAMETOOLONG);
        return false;
    }
    text.truncate(int(size));
    if (::symlink(text.constData(), to.constData()) != 0) {
        error = withCause(cannotMake, errno);
        return false;
    }
    return true;
}

} // namespace SoftwareUpdate::InstallTree
