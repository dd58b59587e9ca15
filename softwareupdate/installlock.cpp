#include "softwareupdate/installlock.h"

#include "softwareupdate/installtree.h"

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SoftwareUpdate {

namespace {

std::mutex heldMutex;
// The lock this process holds, if any; guarded by heldMutex.
InstallLock *heldLock = nullptr;

// The folder at `path`, locked; -1 with errno set (EWOULDBLOCK when another holds it).
int lockedFolder(const QByteArray &path)
{
    InstallTree::Descriptor folder(
        ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return -1;
    int result = 0;
    do {
        result = ::flock(folder.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? folder.release() : -1;
}

} // namespace

std::unique_ptr<InstallLock> InstallLock::take(const QByteArray &installation, QString &error)
{
    error.clear();
    const int fd = lockedFolder(installation);
    if (fd < 0) {
        if (errno != EWOULDBLOCK)
            error = InstallTree::withCause("can't lock " + InstallTree::shown(installation), errno);
        return nullptr;
    }
    std::unique_ptr<InstallLock> lock(new InstallLock);
    lock->mHeld.push_back(fd);
    // Locked after another installer put a folder in its place: that one holds the folder
    // that is there now.
    struct stat locked {};
    struct stat there {};
    if (::fstat(fd, &locked) != 0 || ::stat(installation.constData(), &there) != 0
        || locked.st_dev != there.st_dev || locked.st_ino != there.st_ino)
        return nullptr;
    const std::lock_guard<std::mutex> guard(heldMutex);
    heldLock = lock.get();
    return lock;
}

InstallLock::~InstallLock()
{
    const std::lock_guard<std::mutex> guard(heldMutex);
    if (heldLock == this)
        heldLock = nullptr;
    for (const int fd : mHeld)
        ::close(fd);
}

bool InstallLock::holdAlso(const QByteArray &folder)
{
    const std::lock_guard<std::mutex> guard(heldMutex);
    if (!heldLock)
        return true;
    const int fd = lockedFolder(folder);
    if (fd < 0)
        return false;
    heldLock->mHeld.push_back(fd);
    return true;
}

} // namespace SoftwareUpdate
