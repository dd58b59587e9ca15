#include "base/instancefiles.h"

#include "base/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace Base {

namespace {

// Only the account may make, replace or remove files in it; a link could lead anywhere.
bool isPrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return native.startsWith('/') && ::lstat(native.constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0
        && ::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A folder where no other account can make a name first, nor rename or remove what the account
// made there: its own, and writable by no other account, its group's members included.
bool isOwnParent(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A shared folder where what the account makes stays its own: only the account or the system
// may remove or rename its entries.
bool isSafeShared(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && (info.st_uid == ::geteuid() || info.st_uid == 0)
        && ((info.st_mode & S_ISVTX) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0);
}

// The account's folder at `path`, made when `make` and missing. One that is the account's and
// no link was made by it, whatever its mode says now (a chmod -R of the home): it is made 0700
// again. Checked on the opened folder, so that nothing swapped in meanwhile counts.
bool ownFolder(const QString &path, bool make)
{
    const QByteArray native = QFile::encodeName(path);
    if (make)
        ::mkdir(native.constData(), 0700);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool own = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && ((info.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return own && isPrivateFolder(path);
}

// The system's own folder at `path`: the machine's, or the one under
// SONVEX_INSTANCE_SYSTEM_ROOT, a folder of a test run's, so that the run neither finds nor leaves
// anything in the machine's (another run's copy among them).
QString systemPath(const QString &path)
{
    static const QString root = qEnvironmentVariable("SONVEX_INSTANCE_SYSTEM_ROOT");
    return QDir::isAbsolutePath(root) ? QDir::cleanPath(root + QLatin1Char('/') + path) : path;
}

// The cache folder in the home the system gives the account, whatever its session's HOME (su,
// sudo, a login shell's profile): empty when the account has none. Read once, since the
// account's entry does not change while it runs.
QString accountCache()
{
    static const QString cache = [] {
        const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
        passwd entry {};
        passwd *found = nullptr;
        int error = 0;
        while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found))
               == ERANGE)
            buffer.resize(buffer.size() * 2);
        if (error != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/')
            return QString();
        return QDir(systemPath(QFile::decodeName(found->pw_dir)))
            .filePath(QStringLiteral(".cache"));
    }();
    return cache;
}

// The caches the session names: the one it sets, the one in its home.
QStringList sessionCaches()
{
    QStringList folders;
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (QDir::isAbsolutePath(cache))
        folders << cache;
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        folders << QDir(home).filePath(QStringLiteral(".cache"));
    return folders;
}

QString instancePath(const QString &folder, const QString &key, const char *suffix)
{
    if (folder.isEmpty())
        return {};
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    return QDir(folder).filePath(
        QStringLiteral("sonvex-instance-%1.%2")
            .arg(QString::fromLatin1(hash.toHex()), QLatin1String(suffix)));
}

// The owner's mark lies past the bytes, so that it never meets the guard.
constexpr off_t kMarkOffset = InstanceChannel::Size;

bool setLock(int fd, short type, off_t start, off_t length, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool isMarked(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kMarkOffset;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// The channel's bytes exist on disk before it is mapped: a write through the mapping to a hole
// that a full file system cannot fill ends the process (SIGBUS) instead of failing. False with
// errno set (ENOSPC, EDQUOT) when they cannot be had.
bool allocateChannel(int fd)
{
    int error = 0;
    do
        error = ::posix_fallocate(fd, 0, InstanceChannel::Size);
    while (error == EINTR);
    if (error != EOPNOTSUPP && error != EINVAL) {
        errno = error;
        return error == 0;
    }
    // A file system without allocation: the bytes there are written back in place (zeros past
    // the end), under the guard, so that a message left in them stays.
    if (!setLock(fd, F_WRLCK, 0, InstanceChannel::Size, true))
        return false;
    char bytes[InstanceChannel::Size] = {};
    ssize_t done = 0;
    while (done >= 0 && done < InstanceChannel::Size) {
        const ssize_t read = ::pread(fd, bytes + done, size_t(InstanceChannel::Size - done), done);
        if (read > 0)
            done += read;
        else if (read == 0)
            break;
        else if (errno != EINTR)
            done = -1;
    }
    bool written = done >= 0;
    for (ssize_t at = 0; written && at < InstanceChannel::Size;) {
        const ssize_t wrote = ::pwrite(fd, bytes + at, size_t(InstanceChannel::Size - at), at);
        if (wrote > 0)
            at += wrote;
        else if (wrote == 0 || errno != EINTR)
            written = false;
    }
    const int refusal = errno;
    setLock(fd, F_UNLCK, 0, InstanceChannel::Size, false);
    errno = refusal;
    return written;
}

char *mapChannel(int fd)
{
    void *data = ::mmap(nullptr, InstanceChannel::Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return data == MAP_FAILED ? nullptr : static_cast<char *>(data);
}

// Past this many names in a shared temporary folder that look like the account's without being
// its own, the folder is passed by: any account can make such names by the thousand, and each
// costs a look.
constexpr int kForeignNamesLimit = 2048;

enum class Walk { Read, Crowded, Failed };

// The names of the account's own folders "<prefix><suffix>" in the folder `temp`, read once and
// unsorted: only a name with the prefix is looked at, with one fstatat that follows nothing, and
// nothing of another account's is opened.
Walk ownNames(const QByteArray &temp, const QByteArray &prefix, std::vector<QByteArray> &names)
{
    const int fd = ::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!folder) {
        if (fd >= 0)
            ::close(fd);
        return Walk::Failed;
    }
    int foreign = 0;
    Walk walk = Walk::Read;
    while (const dirent *entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        struct stat info {};
        const bool candidate = (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
            && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
        if (candidate) {
            names.emplace_back(entry->d_name);
        } else if (++foreign > kForeignNamesLimit) {
            walk = Walk::Crowded;
            break;
        }
    }
    ::closedir(folder);
    return walk;
}

// The account's folders "sonvex-<uid>-<suffix>" in the shared temporary folder `temp`, found by
// looking, in the order of their names, so that every start takes them alike: names another
// account made are not the account's and are passed over, and a folder crowded with them is
// passed by. When there is none and `make`, one is made under a name no other account can guess,
// so that none can take the account's place first. A start that made one at the same moment as
// another finds both: each takes both locks, and the one that finds the other's settles.
QStringList temporaryFolders(const QString &temp, bool make)
{
    const QByteArray native = QFile::encodeName(temp);
    if (!QDir::isAbsolutePath(temp) || !isSafeShared(native))
        return {};
    const QByteArray prefix = "sonvex-" + QByteArray::number(qulonglong(::geteuid())) + '-';
    const auto own = [&] {
        std::vector<QByteArray> names;
        if (ownNames(native, prefix, names) == Walk::Crowded) {
            static bool told = false;
            if (!told)
                Log::warning(QStringLiteral("%1 holds over %2 names of this account's form that "
                                            "are not its own: it is passed by")
                                 .arg(temp)
                                 .arg(kForeignNamesLimit));
            told = true;
            return QStringList();
        }
        std::sort(names.begin(), names.end());
        QStringList found;
        const QDir folder(temp);
        for (const QByteArray &name : names) {
            const QString path = folder.filePath(QFile::decodeName(name));
            if (ownFolder(path, false))
                found << path;
        }
        return found;
    };
    QStringList found = own();
    if (found.isEmpty() && make) {
        QByteArray pattern = QFile::encodeName(QDir(temp).filePath(QFile::decodeName(prefix)))
            + "XXXXXX";
        if (::mkdtemp(pattern.data()))
            found = own();
    }
    return found;
}

// "sonvex-instance-<host>" in the cache folder `cache`: named after the computer, since a home
// on a network share serves several.
QString instanceFolderName(const QString &cache)
{
    static const QString name = [] {
        QString host = QSysInfo::machineHostName();
        host.replace(QLatin1Char('/'), QLatin1Char('_'));
        return QStringLiteral("sonvex-instance-") + host;
    }();
    return QDir(cache).filePath(name);
}

// The instance folder in the cache folder `cache`, made with it when `make`.
QString cacheInstanceFolder(const QString &cache, bool make)
{
    if (!QDir::isAbsolutePath(cache))
        return {};
    const QByteArray native = QFile::encodeName(cache);
    if (make)
        ::mkdir(native.constData(), 0700);
    if (!isOwnParent(native))
        return {};
    const QString own = instanceFolderName(cache);
    return ownFolder(own, make) ? own : QString();
}

// What may tell that the folder at `path` came to serve: which folder it is, its owner and
// mode, and, with `entries`, when it or its entries last changed (a name freed). False when it
// is not there.
bool markOf(QByteArray &mark, const QString &path, bool entries)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        mark += QByteArray::number(path.isEmpty() ? ENOENT : errno) + ';';
        return false;
    }
    mark += QByteArray::number(qulonglong(info.st_dev)) + ':'
        + QByteArray::number(qulonglong(info.st_ino)) + ':'
        + QByteArray::number(qulonglong(info.st_uid)) + ':'
        + QByteArray::number(qulonglong(info.st_mode));
    if (entries)
        mark += ':' + QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.'
            + QByteArray::number(qlonglong(info.st_ctim.tv_nsec)) + ':'
            + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.'
            + QByteArray::number(qlonglong(info.st_mtim.tv_nsec));
    mark += ';';
    return true;
}

} // namespace

namespace InstanceFiles {

QStringList folders(const QStringList &unusable)
{
    QStringList found;
    // One folder under two names (a link, a trailing slash) would be locked twice, and the
    // second lock taken for another process's.
    std::vector<std::pair<dev_t, ino_t>> seen;
    // Passed over as seen already: the next place is made in their stead.
    for (const QString &folder : unusable) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) == 0)
            seen.emplace_back(info.st_dev, info.st_ino);
    }
    const auto add = [&](const QStringList &more) {
        for (const QString &folder : more) {
            struct stat info {};
            if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &info) != 0)
                continue;
            const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
            if (std::find(seen.begin(), seen.end(), identity) != seen.end())
                continue;
            seen.push_back(identity);
            found << folder;
        }
    };
    // The first that serves is made: the account's cache, else the system's temporary folder,
    // which every session of the account finds alike. The session's own come after, for an
    // account that has neither; once one serves, the rest are taken only where they are
    // already, as another session or an earlier state of the cache left them.
    add({cacheInstanceFolder(accountCache(), true)});
    add(temporaryFolders(systemPath(QStringLiteral("/tmp")), found.isEmpty()));
    for (const QString &cache : sessionCaches())
        add({cacheInstanceFolder(cache, found.isEmpty())});
    add(temporaryFolders(QDir::tempPath(), found.isEmpty()));
    // Taken as they are: the session's runtime folder, and the one the system keeps for the
    // account's logins, which a session without the variable (su, ssh, cron) may still have.
    const QStringList runtimes{qEnvironmentVariable("XDG_RUNTIME_DIR"),
                               systemPath(QStringLiteral("/run/user/%1").arg(::geteuid()))};
    for (const QString &runtime : runtimes) {
        if (isPrivateFolder(runtime))
            add({runtime});
    }
    return found;
}

bool isMeetingPlace(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    return folder == accountFolder()
        || (info.path() == systemPath(QStringLiteral("/tmp"))
            && info.fileName().startsWith(QStringLiteral("sonvex-%1-").arg(::geteuid())));
}

QString accountFolder()
{
    const QString cache = accountCache();
    return cache.isEmpty() ? QString() : instanceFolderName(cache);
}

QByteArray placesMark(bool wide)
{
    QByteArray mark;
    // A full file system that has room again tells nothing else.
    const auto room = [&mark](const QString &path) {
        struct statvfs space {};
        mark += ::statvfs(QFile::encodeName(path).constData(), &space) == 0 && space.f_bavail > 0
            ? "room;"
            : "full;";
    };
    const QString cache = accountCache();
    if (markOf(mark, cache, true))
        room(cache);
    if (!wide)
        return mark;
    // Its entries change all the time: only whether it is a safe one to use, and has room.
    const QStringList shared{systemPath(QStringLiteral("/tmp")),
                             qEnvironmentVariable("XDG_RUNTIME_DIR"),
                             systemPath(QStringLiteral("/run/user/%1").arg(::geteuid()))};
    for (const QString &folder : shared) {
        if (QDir::isAbsolutePath(folder) && markOf(mark, folder, false))
            room(folder);
    }
    return mark;
}

QString lockPath(const QString &folder, const QString &key)
{
    return instancePath(folder, key, "lock");
}

QString channelPath(const QString &folder, const QString &key)
{
    return instancePath(folder, key, "channel");
}

QString lockPath(const QString &key)
{
    return lockPath(folders().value(0), key);
}

QString channelPath(const QString &key)
{
    return channelPath(folders().value(0), key);
}

bool isFileAt(int fd, const QString &path)
{
    struct stat opened {};
    struct stat named {};
    return fd >= 0 && ::fstat(fd, &opened) == 0
        && ::lstat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

int openOwnFile(const QString &path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    for (bool removed = false;; removed = true) {
        // Never held up by a pipe in the way.
        const int fd = ::open(native.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                              0600);
        int refusal = errno;
        if (fd >= 0) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
                return fd;
            ::close(fd);
            refusal = EPERM;
        }
        // Not the account's to use (put there by another, or a link): no owner of this
        // account's, so it goes, once.
        const bool foreign = refusal == EACCES || refusal == EPERM || refusal == ELOOP;
        if (!foreign || removed || ::unlink(native.constData()) != 0) {
            errno = refusal;
            return -1;
        }
    }
}

void keepFile(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & S_ISVTX) == 0)
        ::fchmod(fd, (info.st_mode & 07777) | S_ISVTX);
}

} // namespace InstanceFiles

InstanceChannel::~InstanceChannel()
{
    if (mOwner)
        unmap();
    else
        close();
}

InstanceChannel::Claim InstanceChannel::claim(const QString &path)
{
    const int fd = InstanceFiles::openOwnFile(path, O_RDWR | O_CREAT);
    if (fd < 0)
        return Claim::Unusable;
    if (!setLock(fd, F_WRLCK, kMarkOffset, 1, false)) {
        const bool held = errno == EAGAIN || errno == EACCES;
        ::close(fd);
        return held ? Claim::Held : Claim::Unusable;
    }
    // Marked before it grows: a live owner's file is never touched. Never shrunk, so that no
    // mapping of it ever reaches past its end. One of full size may still have holes (made by
    // ftruncate): its bytes are allocated all the same.
    char *data = allocateChannel(fd) ? mapChannel(fd) : nullptr;
    if (!data) {
        const int refusal = errno;
        ::close(fd);
        errno = refusal;
        return Claim::Unusable;
    }
    InstanceFiles::keepFile(fd);
    close();
    mFd = fd;
    mData = data;
    mOwner = true;
    return Claim::Taken;
}

bool InstanceChannel::attach(const QString &path)
{
    close();
    const int fd = InstanceFiles::openOwnFile(path, O_RDWR);
    if (fd < 0)
        return false;
    struct stat info {};
    // An owner marks its file before it gives it its size.
    const bool served = isMarked(fd) && ::fstat(fd, &info) == 0 && info.st_size >= Size;
    char *data = served ? mapChannel(fd) : nullptr;
    if (!data) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    mData = data;
    return true;
}

void InstanceChannel::close()
{
    unmap();
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mOwner = false;
}

void InstanceChannel::unmap()
{
    if (mData)
        ::munmap(mData, Size);
    mData = nullptr;
}

bool InstanceChannel::isServed() const
{
    return mFd >= 0 && isMarked(mFd);
}

bool InstanceChannel::isAt(const QString &path) const
{
    return InstanceFiles::isFileAt(mFd, path);
}

char InstanceChannel::peek() const
{
    return mData ? __atomic_load_n(mData, __ATOMIC_RELAXED) : char(0);
}

void InstanceChannel::touch()
{
    if (mFd >= 0)
        ::futimens(mFd, nullptr);
}

void InstanceChannel::swap(InstanceChannel &other) noexcept
{
    std::swap(mFd, other.mFd);
    std::swap(mData, other.mData);
    std::swap(mOwner, other.mOwner);
}

InstanceChannel::Access::Access(InstanceChannel &channel)
{
    if (channel.mData && setLock(channel.mFd, F_WRLCK, 0, Size, true)) {
        mFd = channel.mFd;
        mData = channel.mData;
    }
}

InstanceChannel::Access::~Access()
{
    if (mData)
        setLock(mFd, F_UNLCK, 0, Size, false);
}

} // namespace Base
