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
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

using Identity = std::pair<dev_t, ino_t>;

// What the folder at `path` is to a start, checked on the opened folder so that nothing swapped
// in meanwhile counts. Taken: the account's, no link, and writable by it alone; one that is the
// account's whatever its mode says (a chmod -R of the home) was made by it, and is made 0700
// again. Looked: the account's and closed to others, but not writable by it (made read-only
// while a copy may run there): a start looks whether a live owner serves there and makes
// nothing. None: nothing of the account's.
enum class Use { Taken, Looked, None };

Use useOf(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Use::None;
    struct stat info {};
    const bool own = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && ((info.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!own)
        return Use::None;
    if (isPrivateFolder(path))
        return Use::Taken;
    struct stat named {};
    const bool closed = ::lstat(native.constData(), &named) == 0 && S_ISDIR(named.st_mode)
        && named.st_uid == ::geteuid() && (named.st_mode & 077) == 0
        && ::faccessat(AT_FDCWD, native.constData(), X_OK, AT_EACCESS) == 0;
    return closed ? Use::Looked : Use::None;
}

// The system's own folder at `path`: the machine's, or the one under
// SONVEX_INSTANCE_SYSTEM_ROOT, a folder of a test run's, so that the run neither finds nor leaves
// anything in the machine's (another run's copy among them).
QString systemPath(const QString &path)
{
    static const QString root = qEnvironmentVariable("SONVEX_INSTANCE_SYSTEM_ROOT");
    return QDir::isAbsolutePath(root) ? QDir::cleanPath(root + QLatin1Char('/') + path) : path;
}

// The account as the system gives it by its uid, whatever its session's HOME (su, sudo, a login
// shell's profile): its name, and the cache folder in its home (empty when it has none). Read
// once, since the account's entry does not change while it runs.
struct AccountEntry
{
    QByteArray name;
    QString cache;
};

const AccountEntry &accountEntry()
{
    static const AccountEntry account = [] {
        const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
        passwd entry {};
        passwd *found = nullptr;
        int error = 0;
        while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found))
               == ERANGE)
            buffer.resize(buffer.size() * 2);
        AccountEntry read;
        if (error != 0 || !found)
            return read;
        if (found->pw_name)
            read.name = found->pw_name;
        if (found->pw_dir && found->pw_dir[0] == '/')
            read.cache = QDir(systemPath(QFile::decodeName(found->pw_dir)))
                             .filePath(QStringLiteral(".cache"));
        return read;
    }();
    return account;
}

QString accountCache()
{
    return accountEntry().cache;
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
// its own, the folder is read no further: any account can make such names by the thousand, and
// each costs a look.
constexpr int kForeignNamesLimit = 2048;

// "sonvex-<uid>-": the form of every name of the account's folders in a temporary folder.
const QByteArray &temporaryPrefix()
{
    static const QByteArray prefix = "sonvex-" + QByteArray::number(qulonglong(::geteuid())) + '-';
    return prefix;
}

// The account's own name in a temporary folder, derived from its uid and its name alone: every
// start of the account finds it without reading the folder.
const QByteArray &temporaryName()
{
    static const QByteArray name = temporaryPrefix()
        + QCryptographicHash::hash(temporaryPrefix() + accountEntry().name,
                                   QCryptographicHash::Sha256)
              .toHex()
              .left(16);
    return name;
}

enum class Walk { Read, Crowded, Failed };

// One of the account's own folders found by reading a temporary folder.
struct Found
{
    QByteArray name;
    Identity identity;
};

// The account's own folders "<prefix><suffix>" in the folder `temp` but `skipped` (looked at by
// name already), read once and unsorted: only a name with the prefix is looked at, with one
// fstatat that follows nothing, and nothing of another account's is opened. Crowded: read no
// further past kForeignNamesLimit names of another's, those found until then kept.
Walk ownNames(const QByteArray &temp, const QByteArray &prefix, const QByteArray &skipped,
              std::vector<Found> &names)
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
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0
            || skipped == entry->d_name)
            continue;
        struct stat info {};
        const bool candidate = (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
            && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
        if (candidate) {
            names.push_back({entry->d_name, {info.st_dev, info.st_ino}});
        } else if (++foreign > kForeignNamesLimit) {
            walk = Walk::Crowded;
            break;
        }
    }
    ::closedir(folder);
    return walk;
}

// The account's folders in the shared temporary folder `temp`. First the one by its own name
// (temporaryName), made when `make` and missing: no names of another's keep the account's starts
// from it. Then, unless `walk` says it is not needed, those of the form "sonvex-<uid>-<suffix>"
// found by reading the folder, in the order of their names so that every start takes them
// alike. A start takes one folder here, the named one or else the first of the others, and only
// looks in the rest: however many there are, it holds one place here. When it can take none
// because the name is another's or closed to the account, one is made under a name no other
// account can guess, and the folder read again, so that two starts that made one each at once
// mostly take the same; never where the folder was read no further (no later start would find
// it) or where a folder of the account's is full (`full`, tried already and left out: the new
// one would be full too).
std::vector<InstanceFiles::Folder> temporaryFolders(const QString &temp, bool make,
                                                    InstanceFiles::Walk walk,
                                                    const std::vector<Identity> &full)
{
    const QByteArray native = QFile::encodeName(temp);
    if (!QDir::isAbsolutePath(temp) || !isSafeShared(native))
        return {};
    const QDir folder(temp);
    bool fullHere = false;
    // The use of each folder, full ones left out.
    const auto useHere = [&](const QString &path, const Identity &identity) {
        if (std::find(full.begin(), full.end(), identity) == full.end())
            return useOf(path);
        fullHere = true;
        return Use::None;
    };

    const QString named = folder.filePath(QFile::decodeName(temporaryName()));
    const QByteArray namedNative = QFile::encodeName(named);
    struct stat info {};
    if (make && ::lstat(namedNative.constData(), &info) != 0 && errno == ENOENT)
        ::mkdir(namedNative.constData(), 0700);
    const bool there = ::lstat(namedNative.constData(), &info) == 0;
    // Another's (or no folder) is never opened.
    const bool others = there && (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid());
    const Use namedUse = there && !others ? useHere(named, {info.st_dev, info.st_ino}) : Use::None;
    std::vector<InstanceFiles::Folder> found;
    if (namedUse != Use::None)
        found.push_back({named, namedUse == Use::Taken});
    if (namedUse == Use::Taken && walk == InstanceFiles::Walk::Unnamed)
        return found;

    std::vector<InstanceFiles::Folder> read;
    const auto readFolder = [&] {
        read.clear();
        std::vector<Found> names;
        const Walk result = ownNames(native, temporaryPrefix(), temporaryName(), names);
        if (result == Walk::Crowded) {
            static std::atomic_bool told{false};
            if (!told.exchange(true))
                Log::warning(QStringLiteral("%1 holds over %2 names of this account's form that "
                                            "are not its own: only its own folder by name is "
                                            "sure to be found there")
                                 .arg(temp)
                                 .arg(kForeignNamesLimit));
        }
        std::sort(names.begin(), names.end(),
                  [](const Found &one, const Found &other) { return one.name < other.name; });
        bool taken = namedUse == Use::Taken;
        for (const Found &own : names) {
            const QString path = folder.filePath(QFile::decodeName(own.name));
            const Use use = useHere(path, own.identity);
            if (use != Use::None)
                read.push_back({path, use == Use::Taken && !taken});
            taken = taken || use == Use::Taken;
        }
        return result != Walk::Crowded;
    };
    const bool whole = readFolder();
    const bool taken = namedUse == Use::Taken
        || std::any_of(read.begin(), read.end(),
                       [](const InstanceFiles::Folder &one) { return one.taken; });
    if (!taken && make && whole && !fullHere && (others || namedUse == Use::Looked)) {
        QByteArray pattern =
            QFile::encodeName(folder.filePath(QFile::decodeName(temporaryPrefix()))) + "XXXXXX";
        if (::mkdtemp(pattern.data())) {
            const QString made = QFile::decodeName(pattern);
            readFolder();
            // Crowded meanwhile: taken all the same, as it is the account's own.
            if (std::none_of(read.begin(), read.end(),
                             [&](const InstanceFiles::Folder &one) { return one.path == made; }))
                read.push_back(
                    {made,
                     std::none_of(read.begin(), read.end(),
                                  [](const InstanceFiles::Folder &one) { return one.taken; })});
        }
    }
    found.insert(found.end(), read.begin(), read.end());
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
std::vector<InstanceFiles::Folder> cacheInstanceFolder(const QString &cache, bool make)
{
    if (!QDir::isAbsolutePath(cache))
        return {};
    const QByteArray native = QFile::encodeName(cache);
    if (make)
        ::mkdir(native.constData(), 0700);
    if (!isOwnParent(native))
        return {};
    const QString own = instanceFolderName(cache);
    if (make)
        ::mkdir(QFile::encodeName(own).constData(), 0700);
    const Use use = useOf(own);
    if (use == Use::None)
        return {};
    return {{own, use == Use::Taken}};
}

// The runtime folders: the session's, and the one the system keeps for the account's logins,
// which a session without the variable (su, ssh, cron) may still have.
QStringList runtimeFolders()
{
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"),
            systemPath(QStringLiteral("/run/user/%1").arg(::geteuid()))};
}

bool isSameFolder(const QString &one, const QString &other)
{
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(one).constData(), &first) == 0
        && ::stat(QFile::encodeName(other).constData(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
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

std::vector<Folder> folders(const QStringList &unusable, Walk walk)
{
    std::vector<Folder> found;
    // One folder under two names (a link, a trailing slash) would be locked twice, and the
    // second lock taken for another process's.
    std::vector<Identity> seen;
    // Passed over as seen already: the next place is made in their stead.
    for (const QString &folder : unusable) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) == 0)
            seen.emplace_back(info.st_dev, info.st_ino);
    }
    const std::vector<Identity> full = seen;
    bool taken = false;
    const auto add = [&](const std::vector<Folder> &more) {
        for (const Folder &folder : more) {
            struct stat info {};
            if (folder.path.isEmpty()
                || ::stat(QFile::encodeName(folder.path).constData(), &info) != 0)
                continue;
            const Identity identity{info.st_dev, info.st_ino};
            if (std::find(seen.begin(), seen.end(), identity) != seen.end())
                continue;
            seen.push_back(identity);
            found.push_back(folder);
            taken = taken || folder.taken;
        }
    };
    // The first that a start can take is made: the account's cache, else the system's temporary
    // folder, which every session of the account finds alike. The session's own come after, for
    // an account that has neither; once one serves, the rest are taken only where they are
    // already, as another session or an earlier state of the cache left them.
    add(cacheInstanceFolder(accountCache(), true));
    const QString system = systemPath(QStringLiteral("/tmp"));
    add(temporaryFolders(system, !taken, walk, full));
    for (const QString &cache : sessionCaches())
        add(cacheInstanceFolder(cache, !taken));
    // Read once where the session's temporary folder is the system's.
    const QString session = QDir::tempPath();
    if (!isSameFolder(session, system))
        add(temporaryFolders(session, !taken, walk, full));
    // Taken as they are.
    for (const QString &runtime : runtimeFolders()) {
        if (isPrivateFolder(runtime))
            add({{runtime, true}});
    }
    return found;
}

bool serves(const QString &folder)
{
    const QFileInfo info(folder);
    const QString parent = info.path();
    const auto isParent = [&parent](const QString &path) {
        return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == parent;
    };
    const QByteArray parentNative = QFile::encodeName(parent);
    if (info.fileName().startsWith(QFile::decodeName(temporaryPrefix()))) {
        if ((!isParent(systemPath(QStringLiteral("/tmp"))) && !isParent(QDir::tempPath()))
            || !isSafeShared(parentNative))
            return false;
    } else if (folder == instanceFolderName(parent)) {
        const QStringList caches = QStringList{accountCache()} + sessionCaches();
        if (std::none_of(caches.begin(), caches.end(), isParent) || !isOwnParent(parentNative))
            return false;
    } else {
        return runtimeFolders().contains(folder) && isPrivateFolder(folder);
    }
    return useOf(folder) == Use::Taken;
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

QString temporaryFolder()
{
    return QDir(systemPath(QStringLiteral("/tmp"))).filePath(QFile::decodeName(temporaryName()));
}

QByteArray placesMark(bool wide, bool named)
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
    // Made, removed, or put right again: one look, the folder it lies in not read.
    if (named)
        markOf(mark, temporaryFolder(), false);
    if (!wide)
        return mark;
    // Its entries change all the time: only whether it is a safe one to use, and has room.
    const QStringList shared = QStringList{systemPath(QStringLiteral("/tmp"))} + runtimeFolders();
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
    const std::vector<Folder> found = folders();
    return lockPath(found.empty() ? QString() : found.front().path, key);
}

QString channelPath(const QString &key)
{
    const std::vector<Folder> found = folders();
    return channelPath(found.empty() ? QString() : found.front().path, key);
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

bool isLockHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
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

bool InstanceChannel::isServedAt(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool served = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid() && isMarked(fd);
    ::close(fd);
    return served;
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
