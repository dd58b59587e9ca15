#include "base/application.h"

#include "base/dispatch.h"
#include "base/log.h"

#include "log/debug_log.h"

#include <QApplicationStateChangeEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Base {

namespace {

constexpr int kSegmentSize = Application::MaximumMessageSize + 1;
static_assert(kSegmentSize == InstanceChannel::Size);
constexpr char kIdle = '0';
constexpr char kWaiting = '1';
constexpr char kEnding = '2';
constexpr int kPollInterval = 1000;
// A live owner may still be between taking its lock and making its channel, or about to put
// back a channel a cleaner removed (on its next poll).
constexpr int kAttachAttempts = 40;
constexpr int kAttachPause = 50;

// A lock file being made, replaced or removed, or refused for a moment, is tried again for
// this long before the start decides that no lock can be had.
constexpr int kPassingMs = kAttachAttempts * kAttachPause;

// Cleaners that go by age wait days, the runtime folder's rule six hours.
constexpr qint64 kTouchMs = 3600 * 1000;

void reportNoInstance()
{
    qDebug("Unable to create single instance.");
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // A quit decided elsewhere than through quit(): decided at the latest when the loop ends.
    connect(this, &QCoreApplication::aboutToQuit, this, &Application::decideQuit);
}

Application::~Application()
{
    stopWork(true);
    mInitialized = false;
    Log::shutdown();
    releaseInstance();
}

void Application::quit()
{
    if (Application *application = instance())
        application->decideQuit();
    QCoreApplication::quit();
}

void Application::decideQuit()
{
    markEnding();
    if (!mQuitDecided) {
        mQuitDecided = true;
        Log::info(QStringLiteral("The quit is decided"));
    }
    emit quitDecided();
}

void Application::finish(int status)
{
    if (stopWork(false))
        endNow(status);
}

bool Application::stopWork(bool waitForDetachedWork)
{
    if (mWorkStopped)
        return false;
    mWorkStopped = true;
    markEnding();
    // The owner lock is still held meanwhile: a later start waits rather than run beside a
    // process that may still write the settings. QCoreApplication would wait for it after us.
    QThreadPool::globalInstance()->waitForDone();
    return Dispatch::closeDetachedPool(waitForDetachedWork);
}

void Application::endNow(int status)
{
    Log::info(
        QStringLiteral("Detached work is still running: the process ends without its teardown"));
    Log::shutdown();
    vantel::FlushDebugLog();
    std::fflush(nullptr);
    // The lock stays: it goes with the process, so a later start takes over once this one is
    // gone, not while its threads still run (a sanitizer's exit lingers); so does the channel's
    // mark.
    mChannel.unmap();
    ::_exit(status);
}

void Application::releaseInstance()
{
    if (mChannel.isOwner())
        mChannel.unmap();
    else
        mChannel.close();
    // A held lock goes with the process: a later start takes over once this one has gone, not
    // while the rest of its end runs (the network's thread, static objects: seconds on a loaded
    // machine). Its descriptor is never closed for that.
    if (!mLockHeld)
        dropOwnerLock();
}

Application *Application::instance()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

QStringList Application::arguments(int &argc, char **argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

void Application::initializeSingleInstance(const QString &key, bool installMessageHandler)
{
    if (mInitialized)
        return;
    mInitialized = true;
    if (installMessageHandler)
        qInstallMessageHandler(&Log::messageHandler);

    mLockPath = InstanceFiles::lockPath(key);
    mChannelPath = InstanceFiles::channelPath(key);
    if (mLockPath.isEmpty())
        Log::warning(QStringLiteral("The account has no private folder for its single instance"));
    const Lock lock = takeOwnerLock();
    if (lock == Lock::Held)
        mRunning = joinOwner();
    else
        runAsFirst(lock);
}

bool Application::isRunning() const
{
    return mRunning;
}

bool Application::sendMessage(const QString &message)
{
    if (!mRunning)
        return false;
    QByteArray bytes;
    bytes.reserve(kSegmentSize + 1);
    bytes.append(kWaiting);
    bytes.append(message.toUtf8().left(MaximumMessageSize));
    bytes.append('\0');
    while (!mGaveUp) {
        if (writeMessage(bytes)) {
            switch (waitUntilTaken(bytes)) {
            case Handing::Taken:
                return true;
            case Handing::OwnerGone:
                mRunning = false;
                return false;
            case Handing::OwnerEnding:
                break;
            case Handing::Moved:
                mChannel.close();
                continue;
            }
        }
        mChannel.close();
        // A start that came meanwhile may own the key by now: it gets the message instead.
        if (waitForOwnerToGo() != Waiting::NewOwner)
            break;
    }
    return mRunning;
}

void Application::checkForMessage()
{
    if (!mInitialized || mRunning || mEnding || !mChannel.isOwner())
        return;
    keepInstanceFiles();
    bool waiting = false;
    QByteArray message;
    {
        const InstanceChannel::Access access(mChannel);
        if (!access.ok())
            return;
        char *data = access.data();
        waiting = data[0] != kIdle && data[0] != kEnding;
        if (waiting) {
            const char *end = std::find(data + 1, data + kSegmentSize, '\0');
            message = QByteArray(data + 1, int(end - (data + 1)));
            // Marked idle under the same lock: a message written after the copy is kept. Its
            // first byte goes too, so that its sender can tell it was taken even once this
            // process ends.
            data[0] = kIdle;
            data[1] = '\0';
        }
    }
    if (waiting)
        emit messageAvailable(QString::fromUtf8(message));
}

void Application::giveUpWaiting()
{
    mGaveUp = true;
}

bool Application::event(QEvent *e)
{
    // Qt's quit when the last window has closed.
    if (e->type() == QEvent::Quit)
        decideQuit();
    if (e->type() == QEvent::ApplicationStateChange
        && static_cast<QApplicationStateChangeEvent *>(e)->applicationState()
               == Qt::ApplicationActive) {
        // The launch itself activates the application once; only later activations count.
        static bool firstActivation = true;
        if (firstActivation)
            firstActivation = false;
        else
            emit dockIconClicked();
    }
    return QApplication::event(e);
}

bool Application::joinOwner()
{
    for (int attempt = 1;; ++attempt) {
        if (attachChannel()) {
            if (readState() != kEnding)
                return true;
            mChannel.close();
            return waitForOwnerToGo() != Waiting::Owner;
        }
        // The owner has gone (ended or crashed) since the first look: this start takes over.
        const Lock lock = takeOwnerLock();
        if (lock != Lock::Held) {
            runAsFirst(lock);
            return false;
        }
        // Still no channel under a held lock: an owner slow to make it, one that puts back a
        // channel a cleaner removed on its next poll, or one past its end, whose process still
        // runs (its lock goes with it); each is waited for.
        if (attempt >= kAttachAttempts)
            return waitForOwnerToGo() != Waiting::Owner;
        QThread::msleep(kAttachPause);
    }
}

Application::Waiting Application::waitForOwnerToGo()
{
    QElapsedTimer waited;
    waited.start();
    bool noticed = false;
    for (;;) {
        const Lock lock = takeOwnerLock();
        if (lock != Lock::Held) {
            Log::info(
                QStringLiteral("The ending instance went after %1 ms: this start takes its place")
                    .arg(waited.elapsed()));
            runAsFirst(lock);
            mRunning = false;
            return Waiting::Owner;
        }
        if (attachChannel()) {
            if (readState() != kEnding) {
                mRunning = true;
                return Waiting::NewOwner;
            }
            mChannel.close();
        }
        if (mGaveUp) {
            Log::warning(QStringLiteral("Gave up the ending instance after %1 ms: this start ends")
                             .arg(waited.elapsed()));
            mRunning = true;
            return Waiting::GaveUp;
        }
        if (!noticed && waited.elapsed() >= EndingWaitMs) {
            noticed = true;
            Log::warning(
                QStringLiteral("Another instance is still ending after %1 ms: this start waits on")
                    .arg(waited.elapsed()));
            emit waitingForEndingInstance();
        }
        if (noticed) {
            // The notice is drawn and answered meanwhile.
            QEventLoop pause;
            QTimer::singleShot(kAttachPause, &pause, &QEventLoop::quit);
            pause.exec();
        } else {
            QThread::msleep(kAttachPause);
        }
    }
}

bool Application::attachChannel()
{
    return (mChannel.isMapped() && mChannel.isAt(mChannelPath)) || mChannel.attach(mChannelPath);
}

bool Application::writeMessage(const QByteArray &bytes)
{
    if (!attachChannel())
        return false;
    const InstanceChannel::Access access(mChannel);
    if (!access.ok())
        return true;
    // An owner that has decided to quit reads nothing more.
    if (access.data()[0] == kEnding)
        return false;
    std::memcpy(access.data(), bytes.constData(), size_t(std::min(bytes.size(), kSegmentSize)));
    return true;
}

Application::Handing Application::waitUntilTaken(const QByteArray &bytes)
{
    QElapsedTimer waited;
    waited.start();
    const int count = std::min(bytes.size(), kSegmentSize);
    for (;;) {
        QThread::msleep(kAttachPause);
        char state = kIdle;
        bool left = false;
        {
            const InstanceChannel::Access access(mChannel);
            if (!access.ok())
                return Handing::Taken;
            const char *data = access.data();
            state = data[0];
            // The owner ended with the message still there: it was not taken.
            left = state == kEnding && count > 1
                && std::memcmp(data + 1, bytes.constData() + 1, size_t(count - 1)) == 0;
        }
        if (left)
            return Handing::OwnerEnding;
        if (state == kIdle || state == kEnding)
            return Handing::Taken;
        // Gone without marking anything (a crash): its place is free, and this start takes it.
        const Lock lock = takeOwnerLock();
        if (lock != Lock::Held) {
            runAsFirst(lock);
            return Handing::OwnerGone;
        }
        if (!mChannel.isAt(mChannelPath) && QFileInfo::exists(mChannelPath))
            return Handing::Moved;
        if (waited.elapsed() >= EndingWaitMs) {
            Log::warning(QStringLiteral("The command line is not taken after %1 ms: it stays there")
                             .arg(waited.elapsed()));
            return Handing::Taken;
        }
    }
}

char Application::readState()
{
    const InstanceChannel::Access access(mChannel);
    return access.ok() ? access.data()[0] : kIdle;
}

Application::Lock Application::takeOwnerLock()
{
    if (mLockPath.isEmpty())
        return Lock::Unusable;
    QElapsedTimer passing;
    passing.start();
    int refusal = 0;
    for (;;) {
        if (mLockFd < 0) {
            mLockFd = InstanceFiles::openOwnFile(mLockPath, O_RDONLY | O_CREAT);
            if (mLockFd < 0)
                refusal = errno;
        }
        if (mLockFd >= 0) {
            const bool locked = ::flock(mLockFd, LOCK_EX | LOCK_NB) == 0;
            if (!locked)
                refusal = errno;
            if (locked && InstanceFiles::isFileAt(mLockFd, mLockPath)) {
                // The lock file may be new, its owner's removed (a cleaner): the channel's mark
                // tells whether that owner still lives.
                switch (mChannel.claim(mChannelPath)) {
                case InstanceChannel::Claim::Taken:
                    mLockHeld = true;
                    InstanceFiles::keepFile(mLockFd);
                    return Lock::Taken;
                case InstanceChannel::Claim::Held:
                    dropOwnerLock();
                    return Lock::Held;
                case InstanceChannel::Claim::Unusable:
                    refusal = errno;
                    dropOwnerLock();
                    break;
                }
            } else if (locked) {
                // Removed or replaced since it was opened: the file there now is the one.
                dropOwnerLock();
            } else if (refusal == EWOULDBLOCK) {
                return Lock::Held;
            }
        }
        if (passing.elapsed() >= kPassingMs) {
            Log::warning(QStringLiteral("No instance lock can be had at %1: %2")
                             .arg(mLockPath, QString::fromLocal8Bit(std::strerror(refusal))));
            dropOwnerLock();
            return Lock::Unusable;
        }
        QThread::msleep(kAttachPause);
    }
}

void Application::runAsFirst(Lock lock)
{
    if (lock == Lock::Taken && becomeOwner()) {
        startPolling();
        return;
    }
    // No lock means no owner to wait for or to hand anything to; without a channel the lock
    // would only hold later starts: they run as the first instead.
    dropOwnerLock();
    mChannel.close();
    reportNoInstance();
}

void Application::dropOwnerLock()
{
    if (mLockFd >= 0)
        ::close(mLockFd);
    mLockFd = -1;
    mLockHeld = false;
}

bool Application::becomeOwner()
{
    // The owner lock and the channel's mark were free: what the channel holds was left by a
    // crashed owner.
    const InstanceChannel::Access access(mChannel);
    if (!access.ok())
        return false;
    access.data()[0] = kIdle;
    return true;
}

void Application::startPolling()
{
    mKept.start();
    mPollTimer = new QTimer(this);
    connect(mPollTimer, &QTimer::timeout, this, &Application::checkForMessage);
    mPollTimer->start(kPollInterval);
    // A start right after a removal would not wait for the poll: the files are put back at once.
    mWatcher = new QFileSystemWatcher(this);
    connect(mWatcher, &QFileSystemWatcher::fileChanged, this, [this] {
        if (!mEnding)
            keepInstanceFiles();
    });
    watchInstanceFiles();
}

void Application::watchInstanceFiles()
{
    const QStringList watched = mWatcher->files();
    for (const QString &path : {mLockPath, mChannelPath}) {
        if (!watched.contains(path))
            mWatcher->addPath(path);
    }
}

void Application::keepInstanceFiles()
{
    // A cleaner or a script may remove what later starts look for: without the lock file a
    // start looks for the owner through the channel's mark, without the channel it waits for it
    // to come back, and without either it would take this owner's place.
    const bool lockThere = InstanceFiles::isFileAt(mLockFd, mLockPath);
    const bool channelThere = mChannel.isAt(mChannelPath);
    if (!lockThere || !channelThere) {
        // The cache's folder goes with the rest of a cache.
        if (InstanceFiles::folder().isEmpty() || (!lockThere && !replaceLockFile())
            || (!channelThere && !replaceChannel())) {
            if (!mKeepFailed)
                Log::warning(QStringLiteral("The instance's files at %1 cannot be put back")
                                 .arg(mChannelPath));
            mKeepFailed = true;
            return;
        }
        Log::info(QStringLiteral("The instance's files were removed: they are back"));
        mKeepFailed = false;
        watchInstanceFiles();
    }
    if (mKept.hasExpired(kTouchMs)) {
        mKept.start();
        ::futimens(mLockFd, nullptr);
        mChannel.touch();
    }
}

bool Application::replaceLockFile()
{
    const int fd = InstanceFiles::openOwnFile(mLockPath, O_RDONLY | O_CREAT);
    if (fd < 0)
        return false;
    // Held for a moment by a start that looks for this owner through the channel.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !InstanceFiles::isFileAt(fd, mLockPath)) {
        ::close(fd);
        return false;
    }
    InstanceFiles::keepFile(fd);
    ::close(mLockFd);
    mLockFd = fd;
    return true;
}

bool Application::replaceChannel()
{
    InstanceChannel channel;
    if (channel.claim(mChannelPath) != InstanceChannel::Claim::Taken)
        return false;
    bool copied = false;
    {
        // A message written before the file went is read from the new one; its sender, which
        // still has the old one, sees it taken.
        const InstanceChannel::Access from(mChannel);
        const InstanceChannel::Access to(channel);
        copied = from.ok() && to.ok();
        if (copied) {
            std::memcpy(to.data(), from.data(), size_t(kSegmentSize));
            from.data()[0] = kIdle;
            from.data()[1] = '\0';
        }
    }
    if (copied)
        mChannel.swap(channel);
    // The file no start finds any more, or the new one when it could not be filled.
    channel.close();
    return copied;
}

void Application::markEnding()
{
    if (mEnding || !mPollTimer || !mChannel.isOwner())
        return;
    mEnding = true;
    mPollTimer->stop();
    // A message waiting now stays unread: its sender sees the '2' and takes this process's
    // place once it has gone.
    const InstanceChannel::Access access(mChannel);
    if (access.ok())
        access.data()[0] = kEnding;
}

} // namespace Base
