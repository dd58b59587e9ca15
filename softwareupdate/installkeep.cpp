#include "softwareupdate/installkeep.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace SoftwareUpdate::InstallTree {

namespace {

// The account or the file system cannot give an entry this part of its metadata: it goes
// without, as with cp -a.
bool refusedHere(int error)
{
    return error == EPERM || error == EACCES || error == EOPNOTSUPP || error == ENOSYS;
}

// An entry's extended attributes, its ACLs among them, by name.
using Attributes = std::vector<std::pair<QByteArray, QByteArray>>;

bool isAcl(const QByteArray &name)
{
    return name.startsWith("system.posix_acl_");
}

Names attributeNames(const QByteArray &path)
{
    for (;;) {
        const ssize_t size = ::llistxattr(path.constData(), nullptr, 0);
        if (size <= 0)
            return {};
        QByteArray list(int(size), Qt::Uninitialized);
        const ssize_t got = ::llistxattr(path.constData(), list.data(), size_t(size));
        if (got >= 0) {
            Names names;
            for (const QByteArray &name : list.left(int(got)).split('\0')) {
                if (!name.isEmpty())
                    names.push_back(name);
            }
            return names;
        }
        // Grown since it was measured.
        if (errno != ERANGE)
            return {};
    }
}

// Those of `path` this account may read.
Attributes attributesOf(const QByteArray &path)
{
    Attributes attributes;
    for (const QByteArray &name : attributeNames(path)) {
        for (;;) {
            const ssize_t size = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
            if (size < 0)
                break;
            QByteArray value(int(size), Qt::Uninitialized);
            const ssize_t got = ::lgetxattr(path.constData(), name.constData(), value.data(),
                                            size_t(size));
            if (got >= 0) {
                attributes.emplace_back(name, value.left(int(got)));
                break;
            }
            if (errno != ERANGE)
                break;
        }
    }
    return attributes;
}

// Gives `to` the ACLs in `attributes` (`acls`) or their other extended attributes. ACLs `to`
// has that they lack, as a default ACL passes to what is made in a folder, go.
bool giveAttributes(const Attributes &attributes, const QByteArray &to, bool acls,
                    QString &error)
{
    if (acls) {
        for (const QByteArray &name : attributeNames(to)) {
            const bool given = std::any_of(
                attributes.begin(), attributes.end(),
                [&name](const auto &kept) { return kept.first == name; });
            if (isAcl(name) && !given)
                (void)::lremovexattr(to.constData(), name.constData());
        }
    }
    for (const auto &[name, value] : attributes) {
        if (isAcl(name) != acls
            || ::lsetxattr(to.constData(), name.constData(), value.constData(),
                           size_t(value.size()), 0)
                == 0
            || refusedHere(errno) || errno == E2BIG)
            continue;
        error = withCause("can't set the attributes of " + shown(to), errno);
        return false;
    }
    return true;
}

// Gives `to` the owner and group of `info` where it has others and the account may. Returns
// the mode to give it: `info`'s, less the set-user and set-group bits where the owner or the
// group could not be kept, as cp -a does.
mode_t giveOwner(const QByteArray &to, const struct stat &info)
{
    const mode_t mode = info.st_mode & 07777;
    struct stat present {};
    if (::lstat(to.constData(), &present) == 0 && present.st_uid == info.st_uid
        && present.st_gid == info.st_gid)
        return mode;
    if (::lchown(to.constData(), info.st_uid, info.st_gid) == 0)
        return mode;
    (void)::lchown(to.constData(), uid_t(-1), info.st_gid);
    return mode & ~mode_t(S_ISUID | S_ISGID);
}

// The last steps of an entry made anew once it is filled: its extended attributes, then its
// ACLs, then its mode, which leaves those as the installation's entry has them, then its
// times.
bool finishMadeAnew(const QByteArray &to, const struct stat &info, const Attributes &attributes,
                    mode_t mode, QString &error)
{
    if (!giveAttributes(attributes, to, false, error)
        || !giveAttributes(attributes, to, true, error))
        return false;
    if (!S_ISLNK(info.st_mode) && ::chmod(to.constData(), mode) != 0) {
        error = withCause("can't set the permissions of " + shown(to), errno);
        return false;
    }
    const std::array<struct timespec, 2> times{info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, to.constData(), times.data(), AT_SYMLINK_NOFOLLOW) != 0
        && !refusedHere(errno)) {
        error = withCause("can't set the times of " + shown(to), errno);
        return false;
    }
    return true;
}

bool copyFileData(const QByteArray &from, const QByteArray &to, QString &error)
{
    // What is there may have become a FIFO or a folder since it was looked at.
    Descriptor out(copyIntoNewFile(
        from, to, "can't keep " + shown(from) + ": it changed while it was copied", error));
    if (out.get() < 0)
        return false;
    // Where delayed writes fail, it shows here.
    if (::close(out.release()) != 0) {
        error = withCause("can't write " + shown(to), errno);
        return false;
    }
    return true;
}

// A copy of the file, link or other entry `from` at `to`, with its metadata.
bool copyKept(const QByteArray &from, const QByteArray &to, const struct stat &info,
              QString &error)
{
    const Attributes attributes = attributesOf(from);
    if (S_ISREG(info.st_mode)) {
        if (!copyFileData(from, to, error))
            return false;
    } else if (S_ISLNK(info.st_mode)) {
        if (!copyLink(from, to, "can't keep " + shown(from), error))
            return false;
    } else if (::mknod(to.constData(), (info.st_mode & S_IFMT) | S_IRUSR | S_IWUSR,
                       info.st_rdev)
               != 0) {
        error = withCause("can't keep " + shown(from), errno);
        return false;
    }
    return finishMadeAnew(to, info, attributes, giveOwner(to, info), error);
}

// The kernel or the file system gives this file no second name, though it can be copied.
bool cannotLinkHere(int error)
{
    return error == EPERM || error == EMLINK || error == EXDEV || error == EOPNOTSUPP
        || error == ENOSYS;
}

bool isFree(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) != 0 && errno == ENOENT;
}

// A folder that cannot be read is taken to hold entries.
bool holdsEntries(const QByteArray &folder)
{
    Names names;
    return !listFolder(folder, names) || !names.empty();
}

struct Keeper
{
    const QByteArray &installation;
    const Keeping keeping;
    std::vector<SetAside> &setAside;
    QString &error;
};

bool keepEntry(Keeper &keeper, const QByteArray &from, const QByteArray &to, bool top);

// `attributes`, when given, gets those of `from`, read while its entries are.
bool keepContents(Keeper &keeper, const QByteArray &from, const QByteArray &to, bool top,
                  Attributes *attributes)
{
    Names names;
    if (listFolder(from, names)) {
        if (attributes)
            *attributes = attributesOf(from);
        return std::all_of(names.begin(), names.end(), [&](const QByteArray &name) {
            return keepEntry(keeper, joined(from, name), joined(to, name), top);
        });
    }
    // A folder closed to its owner is opened to it while its entries are kept, then closed
    // again.
    struct stat info {};
    if (errno != EACCES || ::lstat(from.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || ::chmod(from.constData(), (info.st_mode & 07777) | S_IRWXU) != 0) {
        keeper.error = withCause("can't read " + shown(from), EACCES);
        return false;
    }
    names.clear();
    bool ok = listFolder(from, names);
    if (!ok)
        keeper.error = withCause("can't read " + shown(from), errno);
    else if (attributes)
        *attributes = attributesOf(from);
    for (auto name = names.begin(); ok && name != names.end(); ++name)
        ok = keepEntry(keeper, joined(from, *name), joined(to, *name), top);
    (void)::chmod(from.constData(), info.st_mode & 07777);
    return ok;
}

bool makeFolderAnew(Keeper &keeper, const QByteArray &from, const QByteArray &to,
                    const struct stat &info)
{
    // Filled while open to its maker, then given the folder's own metadata.
    if (::mkdir(to.constData(), S_IRWXU) != 0 || ::chmod(to.constData(), S_IRWXU) != 0) {
        keeper.error = withCause("can't make " + shown(to), errno);
        return false;
    }
    const mode_t mode = giveOwner(to, info);
    Attributes attributes;
    return keepContents(keeper, from, to, false, &attributes)
        && finishMadeAnew(to, info, attributes, mode, keeper.error);
}

// The folder `from`, in whose place the copy has `to`, made anew beside `to` under a name
// that neither folder holds.
bool setFolderAside(Keeper &keeper, const QByteArray &from, const QByteArray &to,
                    const struct stat &info)
{
    const int slash = from.lastIndexOf('/');
    const QByteArray besideFrom = from.left(slash);
    const QByteArray besideTo = to.left(to.lastIndexOf('/'));
    // Far more than a folder holds of such names; a bound where every name is refused.
    constexpr int Tries = 1000;
    for (int n = 1; n <= Tries; ++n) {
        const QByteArray aside = from.mid(slash + 1) + ".kept"
            + (n == 1 ? QByteArray() : '-' + QByteArray::number(n));
        if (!isFree(joined(besideFrom, aside)) || !isFree(joined(besideTo, aside)))
            continue;
        if (!makeFolderAnew(keeper, from, joined(besideTo, aside), info))
            return false;
        const int root = keeper.installation.size() + 1;
        keeper.setAside.push_back(SetAside{from.mid(root), joined(besideFrom, aside).mid(root)});
        return true;
    }
    keeper.error = "can't keep " + shown(from) + ": no free name beside it";
    return false;
}

bool keepFile(Keeper &keeper, const QByteArray &from, const QByteArray &to,
              const struct stat &info)
{
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) == 0)
        return true;
    const int linkError = errno;
    if (keeper.keeping == Keeping::InPlace && cannotLinkHere(linkError))
        return copyKept(from, to, info, keeper.error);
    keeper.error = withCause("can't keep " + shown(from), linkError);
    return false;
}

bool keepEntry(Keeper &keeper, const QByteArray &from, const QByteArray &to, bool top)
{
    struct stat present {};
    const bool inCopy = ::lstat(to.constData(), &present) == 0;
    if (!inCopy && top && keeper.keeping == Keeping::InPlace)
        return true;
    if (isMountPoint(from)) {
        keeper.error = "can't keep " + shown(from) + ": it is a mount point";
        return false;
    }
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) {
        keeper.error = withCause("can't read " + shown(from), errno);
        return false;
    }
    if (inCopy) {
        // The update's entry replaces the installation's, but never takes a folder's entries
        // with it.
        if (!S_ISDIR(info.st_mode))
            return true;
        if (S_ISDIR(present.st_mode))
            return keepContents(keeper, from, to, false, nullptr);
        return !holdsEntries(from) || setFolderAside(keeper, from, to, info);
    }
    if (S_ISDIR(info.st_mode))
        return makeFolderAnew(keeper, from, to, info);
    return keepFile(keeper, from, to, info);
}

} // namespace

bool keepInstalled(const QByteArray &installation, const QByteArray &copy, Keeping keeping,
                   std::vector<SetAside> &setAside, QString &error)
{
    Keeper keeper{installation, keeping, setAside, error};
    return keepContents(keeper, installation, copy, true, nullptr);
}

bool giveFolderMetadata(const QByteArray &from, const QByteArray &to, QString &error)
{
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) {
        error = withCause("can't read " + shown(from), errno);
        return false;
    }
    const Attributes attributes = attributesOf(from);
    const mode_t mode = giveOwner(to, info);
    if (!giveAttributes(attributes, to, false, error)
        || !giveAttributes(attributes, to, true, error))
        return false;
    if (::chmod(to.constData(), mode) != 0) {
        error = withCause("can't set the permissions of " + shown(to), errno);
        return false;
    }
    return true;
}

} // namespace SoftwareUpdate::InstallTree
