#pragma once

// An installer's hold on one installation for its whole run: no second installer, and no
// start that would finish an install cut off half way, changes the installation meanwhile.
// It is an exclusive lock (flock) on the installation folder and on the folder about to take
// its place, so another process finds it held whichever of the two it opens; it ends with
// the holder, also when the process is killed. Nothing here waits for a lock.
// One at a time in a process; any thread.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace SoftwareUpdate {

class InstallLock
{
public:
    // Holds the folder `installation`. Null when another process holds it (`error` empty) or
    // it cannot be locked (`error` says why).
    [[nodiscard]] static std::unique_ptr<InstallLock> take(const QByteArray &installation,
                                                           QString &error);
    ~InstallLock();
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;

    // Holds `folder` as well, which is about to take the installation's place, for as long as
    // this process holds its lock on the installation; errno set when it cannot. True when
    // this process holds none (the copy run without an installer).
    [[nodiscard]] static bool holdAlso(const QByteArray &folder);

private:
    InstallLock() = default;

    // Guarded by the class's mutex: the folders held, each an open descriptor.
    std::vector<int> mHeld;
};

} // namespace SoftwareUpdate
