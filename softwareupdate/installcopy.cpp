#include "softwareupdate/installcopy.h"

#include "softwareupdate/extract/output_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace SoftwareUpdate {

namespace {

using Names = std::vector<QByteArray>;

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

// "<what>: <the system's words for `error`>".
QString withCause(const QString &what, int error)
{
    return what + QStringLiteral(": ")
        + QString::fromStdString(std::generic_category().message(error));
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder + '/' + name;
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : mFd(fd)
    {
    }
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    [[nodiscard]] int get() const { return mFd; }
    [[nodiscard]] int release() { return std::exchange(mFd, -1); }

private:
    int mFd;
};

// The entries of the open folder `fd`, "." and ".." aside; false with errno set when it
// cannot be read. Takes `fd` over.
bool listFolder(int fd, Names &names)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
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
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 && listFolder(fd, names);
}

// Empties and removes the folder `name` in the open folder `parent`, following no link.
// Goes on past a failure, so as little as possible stays; `error` names the first.
bool removeTreeAt(int parent, const QByteArray &name, const QByteArray &path, QString &error)
{
    const int fd = ::openat(parent, name.constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = withCause("can't open " + shown(path), errno);
        return false;
    }
    const Descriptor folder(fd);
    // Ours and going anyway: a folder closed to its owner could not be emptied.
    (void)::fchmod(fd, S_IRWXU);
    Names names;
    if (!listFolder(::dup(fd), names)) {
        error = withCause("can't read " + shown(path), errno);
        return false;
    }
    bool ok = true;
    for (const QByteArray &entry : names) {
        const QByteArray entryPath = joined(path, entry);
        struct stat info {};
        if (::fstatat(folder.get(), entry.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(info.st_mode)) {
            QString entryError;
            if (!removeTreeAt(folder.get(), entry, entryPath, entryError) && ok) {
                error = entryError;
                ok = false;
            }
        } else if (::unlinkat(folder.get(), entry.constData(), 0) != 0 && ok) {
            error = withCause("can't remove " + shown(entryPath), errno);
            ok = false;
        }
    }
    if (ok && ::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0) {
        error = withCause("can't remove " + shown(path), errno);
        ok = false;
    }
    return ok;
}

bool removeTree(const QByteArray &path, QString &error)
{
    const int slash = path.lastIndexOf('/');
    const QByteArray parentPath = slash > 0 ? path.left(slash) : QByteArray("/");
    const Descriptor parent(
        ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        error = withCause("can't open " + shown(parentPath), errno);
        return false;
    }
    return removeTreeAt(parent.get(), path.mid(slash + 1), path, error);
}

// A staging folder's name: hidden, after the installation's own name.
QString stagingName(const QString &target)
{
    return QLatin1Char('.') + QFileInfo(target).fileName() + QStringLiteral(".update-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct CopyContext
{
    QString staging;
    mode_t excluded = 0;
    const CopyObserver &observer;
};

bool copyEntry(const QByteArray &from, const QByteArray &to, const CopyContext &context,
               QString &error);

bool copyContents(const QByteArray &from, const QByteArray &to, const CopyContext &context,
                  QString &error)
{
    Names names;
    if (!listFolder(from, names)) {
        error = withCause("can't read " + shown(from), errno);
        return false;
    }
    return std::all_of(names.begin(), names.end(), [&](const QByteArray &name) {
        return copyEntry(joined(from, name), joined(to, name), context, error);
    });
}

bool copyFile(const QByteArray &from, const QByteArray &to, mode_t mode,
              const CopyContext &context, QString &error)
{
    const Descriptor in(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0) {
        error = withCause("can't read " + shown(from), errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "can't copy " + shown(from) + ": not a file, folder or link";
        return false;
    }
    // Made closed, and given its own mode less the umask through this descriptor only.
    Descriptor out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
    if (out.get() < 0) {
        error = withCause("can't make " + shown(to), errno);
        return false;
    }
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = withCause("can't read " + shown(from), errno);
            return false;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                error = withCause("can't write " + shown(to), errno);
                return false;
            }
            done += put;
        }
    }
    if (::fchmod(out.get(), mode & 07777 & ~context.excluded) != 0) {
        error = withCause("can't set the permissions of " + shown(to), errno);
        return false;
    }
    if (context.observer)
        context.observer(context.staging, shown(to));
    // Where delayed writes fail, it shows here.
    if (::close(out.release()) != 0) {
        error = withCause("can't write " + shown(to), errno);
        return false;
    }
    return true;
}

bool copyEntry(const QByteArray &from, const QByteArray &to, const CopyContext &context,
               QString &error)
{
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) {
        error = withCause("can't read " + shown(from), errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        // Its own text: the extraction made only links that stay inside the update.
        QByteArray text(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(from.constData(), text.data(), size_t(text.size()));
        if (size < 0 || size >= text.size()) {
            error = withCause("can't read " + shown(from), size < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        text.truncate(int(size));
        if (::symlink(text.constData(), to.constData()) != 0) {
            error = withCause("can't make " + shown(to), errno);
            return false;
        }
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        // The kernel takes what the umask excludes.
        if (::mkdir(to.constData(), 0777) != 0) {
            error = withCause("can't make " + shown(to), errno);
            return false;
        }
        return copyContents(from, to, context, error);
    }
    if (S_ISREG(info.st_mode))
        return copyFile(from, to, info.st_mode, context, error);
    error = "can't copy " + shown(from) + ": not a file, folder or link";
    return false;
}

InstallOutcome failedWith(const QString &problem)
{
    return InstallOutcome{false, problem};
}

// Removes the old copy, now in `folder`; what stays is named in the outcome.
InstallOutcome installedLeaving(const QByteArray &folder)
{
    QString error;
    if (removeTree(folder, error))
        return InstallOutcome{true, QString()};
    return InstallOutcome{true, "can't remove the old copy " + shown(folder) + ": " + error};
}

// Puts `staging` where `target` is; 0 with `oldCopy` naming where the old copy went, or the
// errno of the failure with both folders where they were.
int swapFolders(const QByteArray &staging, const QByteArray &target, QByteArray &oldCopy)
{
    oldCopy = staging;
    if (::syscall(SYS_renameat2, AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(),
                  RENAME_EXCHANGE)
        == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // No exchange on this file system: two renames, the first undone when the second fails.
    const QByteArray parked = staging + ".previous";
    if (std::rename(target.constData(), parked.constData()) != 0)
        return errno;
    if (std::rename(staging.constData(), target.constData()) != 0) {
        const int error = errno;
        std::rename(parked.constData(), target.constData());
        return error;
    }
    oldCopy = parked;
    return 0;
}

bool isMountPoint(const QByteArray &path)
{
    struct statx info {};
    return ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) == 0
        && (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// The copy in a folder beside `target`, swapped in whole. Nothing when `target` cannot be
// swapped where it is (a mount point), the staging folder gone.
std::optional<InstallOutcome> swapInStaging(const QByteArray &source, const QByteArray &target,
                                            const QByteArray &staging, const CopyContext &context)
{
    QString error;
    QString ignored;
    if (!copyContents(source, staging, context, error)) {
        removeTree(staging, ignored);
        return failedWith(error);
    }
    // The installation keeps its own folder's mode.
    struct stat info {};
    if (::stat(target.constData(), &info) == 0)
        ::chmod(staging.constData(), info.st_mode & 07777);
    QByteArray oldCopy;
    const int swapError = swapFolders(staging, target, oldCopy);
    if (swapError == EBUSY || swapError == EXDEV) {
        removeTree(staging, ignored);
        return std::nullopt;
    }
    if (swapError != 0) {
        removeTree(staging, ignored);
        return failedWith(withCause("can't move " + shown(staging) + " to " + shown(target),
                                    swapError));
    }
    return installedLeaving(oldCopy);
}

// Moves each of `names` from `to` back to `from`, as many as can be; `error` gains a line
// for each that cannot.
bool putBack(const Names &names, const QByteArray &from, const QByteArray &to, QString &error)
{
    bool ok = true;
    for (const QByteArray &name : names) {
        if (std::rename(joined(to, name).constData(), joined(from, name).constData()) != 0) {
            error += "; " + withCause("can't put back " + shown(joined(from, name)), errno);
            ok = false;
        }
    }
    return ok;
}

// Moves each of `names` from `from` to `to`, in order; on a failure puts those already moved
// back and returns false with `error` naming what failed.
bool moveEntries(const Names &names, const QByteArray &from, const QByteArray &to,
                 QString &error)
{
    for (std::size_t moved = 0; moved < names.size(); ++moved) {
        const QByteArray &name = names[moved];
        if (std::rename(joined(from, name).constData(), joined(to, name).constData()) == 0)
            continue;
        error = withCause("can't move " + shown(joined(from, name)) + " to " + shown(to), errno);
        putBack(Names(names.begin(), names.begin() + std::ptrdiff_t(moved)), from, to, error);
        return false;
    }
    return true;
}

// Removes the staging folder `work` of a failed replacement in place, unless old entries that
// could not be put back are in it: the only copy of them left.
InstallOutcome failedInPlace(const QByteArray &work, const QByteArray &old, const QString &error)
{
    Names notPutBack;
    QString ignored;
    if (listFolder(old, notPutBack) && notPutBack.empty())
        removeTree(work, ignored);
    return failedWith(error);
}

// The copy in a folder inside `target`, its entries swapped for the old ones one by one:
// for an installation that cannot be swapped whole.
InstallOutcome replaceInPlace(const QByteArray &source, const QByteArray &target,
                              CopyContext &context)
{
    const QByteArray workName = QFile::encodeName(stagingName(shown(target)));
    const QByteArray work = joined(target, workName);
    const QByteArray fresh = joined(work, "new");
    const QByteArray old = joined(work, "old");
    if (::mkdir(work.constData(), S_IRWXU) != 0)
        return failedWith(withCause("can't make " + shown(work), errno));
    context.staging = shown(work);
    QString error;
    QString ignored;
    if (::mkdir(fresh.constData(), S_IRWXU) != 0 || ::mkdir(old.constData(), S_IRWXU) != 0) {
        error = withCause("can't make " + shown(fresh), errno);
        removeTree(work, ignored);
        return failedWith(error);
    }
    if (!copyContents(source, fresh, context, error)) {
        removeTree(work, ignored);
        return failedWith(error);
    }
    Names oldNames;
    Names newNames;
    if (!listFolder(target, oldNames) || !listFolder(fresh, newNames)) {
        error = withCause("can't read " + shown(target), errno);
        removeTree(work, ignored);
        return failedWith(error);
    }
    oldNames.erase(std::remove(oldNames.begin(), oldNames.end(), workName), oldNames.end());
    // In a fixed order, so that a failure half way is the same failure each time.
    std::sort(oldNames.begin(), oldNames.end());
    std::sort(newNames.begin(), newNames.end());
    if (!moveEntries(oldNames, target, old, error))
        return failedInPlace(work, old, error);
    if (!moveEntries(newNames, fresh, target, error)) {
        putBack(oldNames, target, old, error);
        return failedInPlace(work, old, error);
    }
    return installedLeaving(work);
}

} // namespace

QStringList removeLeftovers(const QString &target)
{
    const QFileInfo info(target);
    const QRegularExpression pattern(
        QStringLiteral("^\\.") + QRegularExpression::escape(info.fileName())
        + QStringLiteral("\\.update-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                         "[0-9a-f]{12}(\\.previous)?$"));
    QStringList problems;
    for (const QString &folderPath : {info.absolutePath(), info.absoluteFilePath()}) {
        const QByteArray folderName = QFile::encodeName(folderPath);
        const Descriptor folder(
            ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Names names;
        if (folder.get() < 0 || !listFolder(::dup(folder.get()), names))
            continue;
        for (const QByteArray &name : names) {
            if (!pattern.match(QFile::decodeName(name)).hasMatch())
                continue;
            struct stat entry {};
            if (::fstatat(folder.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISDIR(entry.st_mode) || entry.st_uid != ::geteuid())
                continue;
            QString error;
            if (!removeTreeAt(folder.get(), name, joined(folderName, name), error))
                problems << error;
        }
    }
    return problems;
}

InstallOutcome installCopy(const QString &source, const QString &target,
                           const CopyObserver &observer)
{
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray targetName = QFile::encodeName(target);
    CopyContext context{QString(), mode_t(vantel::archive::process_umask()), observer};
    if (!isMountPoint(targetName)) {
        const QString staging = QFileInfo(target).absoluteDir().filePath(stagingName(target));
        const QByteArray stagingPath = QFile::encodeName(staging);
        // Closed to other accounts: none can open a file in it while the copy runs.
        if (::mkdir(stagingPath.constData(), S_IRWXU) == 0) {
            context.staging = staging;
            if (auto outcome = swapInStaging(sourceName, targetName, stagingPath, context))
                return *outcome;
        }
    }
    return replaceInPlace(sourceName, targetName, context);
}

} // namespace SoftwareUpdate
