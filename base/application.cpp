#include "base/application.h"

#include "base/dispatch.h"
#include "base/log.h"

#include "log/debug_log.h"

#include <QApplicationStateChangeEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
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
constexpr char kIdle = '0';
constexpr char kWaiting = '1';
constexpr char kEnding = '2';
constexpr int kPollInterval = 1000;
// A live owner may still be between taking its lock and creating the segment.
constexpr int kAttachAttempts = 40;
constexpr int kAttachPause = 50;

// A lock file being made, replaced or removed, or refused for a moment, is tried again for
// this long before the start decides that no lock can be had.
constexpr int kPassingMs = kAttachAttempts * kAttachPause;

// Only the account may make, replace or remove files in it; a link could lead anywhere.
bool isPrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return native.startsWith('/') && ::lstat(native.constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0
        && ::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The account's own folder for the owner lock: the shared temporary folder would let one
// account's file stop another's start. Empty when there is none.
QString privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const QString own =
        QDir(QDir::tempPath()).filePath(QStringLiteral("sonvex-%1").arg(::geteuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return isPrivateFolder(own) ? own : QString();
}

QString ownerLockPath(const QString &key)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return {};
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    return QDir(folder).filePath(
        QStringLiteral("sonvex-instance-%1.lock").arg(QString::fromLatin1(hash.toHex())));
}

// Whether `fd` is still the file at `path`: it may have been removed or replaced since it was
// opened, and a lock on a file nobody finds any more proves nothing.
bool isFileAt(int fd, const QByteArray &path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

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
    // gone, not while its threads still run (a sanitizer's exit lingers).
    mMemory.detach();
    ::_exit(status);
}

void Application::releaseInstance()
{
    mMemory.detach();
    // A held lock goes with the process: a later start takes over once this one has gone, not
    // while the rest of its end runs (the network's thread, static objects: seconds on a loaded
    // machine). Its descriptor is never closed for that.
    if (!mLockHeld)
        dropOwnerLock();
}

QString Application::segmentKey(const QString &key)
{
    return QStringLiteral("%1-%2").arg(key).arg(::geteuid());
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

    mMemory.setKey(segmentKey(key));
    mLockPath = ownerLockPath(key);
    if (mLockPath.isEmpty())
        Log::warning(QStringLiteral("The account has no private folder for the instance lock"));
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
            }
        }
        mMemory.detach();
        // A start that came meanwhile may own the key by now: it gets the message instead.
        if (waitForOwnerToGo() != Waiting::NewOwner)
            break;
    }
    return mRunning;
}

void Application::checkForMessage()
{
    if (!mInitialized || mRunning || mEnding || !mMemory.isAttached())
        return;
    if (!mMemory.lock())
        return;
    auto *data = static_cast<char *>(mMemory.data());
    const int size = std::min(mMemory.size(), kSegmentSize);
    const bool waiting = size > 0 && data[0] != kIdle && data[0] != kEnding;
    QByteArray message;
    if (waiting) {
        const char *end = std::find(data + 1, data + size, '\0');
        message = QByteArray(data + 1, int(end - (data + 1)));
        // Marked idle under the same lock: a message written after the copy is kept. Its first
        // byte goes too, so that its sender can tell it was taken even once this process ends.
        data[0] = kIdle;
        if (size > 1)
            data[1] = '\0';
    }
    mMemory.unlock();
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
        if (mMemory.attach()) {
            if (readState() != kEnding)
                return true;
            mMemory.detach();
            return waitForOwnerToGo() != Waiting::Owner;
        }
        // The owner has gone (ended or crashed) since the first look: this start takes over.
        const Lock lock = takeOwnerLock();
        if (lock != Lock::Held) {
            runAsFirst(lock);
            return false;
        }
        // Still no segment under a held lock: an owner past its end's detach, whose process
        // still runs (its lock goes with it), or one slow to create it; either is waited for.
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
        if (mMemory.attach()) {
            if (readState() != kEnding) {
                mRunning = true;
                return Waiting::NewOwner;
            }
            // Attached, this start would keep the segment from going with its owner.
            mMemory.detach();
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

bool Application::writeMessage(const QByteArray &bytes)
{
    if (!mMemory.isAttached() && !mMemory.attach())
        return false;
    if (!mMemory.lock())
        return true;
    auto *data = static_cast<char *>(mMemory.data());
    // An owner that has decided to quit reads nothing more.
    const bool ending = mMemory.size() > 0 && data[0] == kEnding;
    if (!ending) {
        const int count = std::min({bytes.size(), kSegmentSize, mMemory.size()});
        std::memcpy(data, bytes.constData(), size_t(count));
    }
    mMemory.unlock();
    return !ending;
}

Application::Handing Application::waitUntilTaken(const QByteArray &bytes)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QThread::msleep(kAttachPause);
        if (!mMemory.lock())
            return Handing::Taken;
        const auto *data = static_cast<const char *>(mMemory.constData());
        const int count = std::min({bytes.size(), kSegmentSize, mMemory.size()});
        const char state = count > 0 ? data[0] : kIdle;
        // The owner ended with the message still there: it was not taken.
        const bool left = state == kEnding && count > 1
            && std::memcmp(data + 1, bytes.constData() + 1, size_t(count - 1)) == 0;
        mMemory.unlock();
        if (left)
            return Handing::OwnerEnding;
        if (state == kIdle || state == kEnding)
            return Handing::Taken;
        // Gone without marking anything (a crash): its place is free, and this start takes it.
        const Lock lock = takeOwnerLock();
        if (lock != Lock::Held) {
            mMemory.detach();
            runAsFirst(lock);
            return Handing::OwnerGone;
        }
        if (waited.elapsed() >= EndingWaitMs) {
            Log::warning(QStringLiteral("The command line is not taken after %1 ms: it stays there")
                             .arg(waited.elapsed()));
            return Handing::Taken;
        }
    }
}

char Application::readState()
{
    if (!mMemory.lock())
        return kIdle;
    const char state = mMemory.size() > 0 ? static_cast<const char *>(mMemory.constData())[0]
                                          : kIdle;
    mMemory.unlock();
    return state;
}

Application::Lock Application::takeOwnerLock()
{
    if (mLockPath.isEmpty())
        return Lock::Unusable;
    const QByteArray path = QFile::encodeName(mLockPath);
    QElapsedTimer passing;
    passing.start();
    bool removedForeign = false;
    int refusal = 0;
    for (;;) {
        if (mLockFd < 0) {
            mLockFd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (mLockFd < 0)
                refusal = errno;
            if (mLockFd < 0 && !removedForeign
                && (refusal == EACCES || refusal == EPERM || refusal == ELOOP)) {
                // Not the account's to open (put there by another, or a link), so no owner's
                // of this account: it goes, once.
                removedForeign = true;
                if (::unlink(path.constData()) == 0)
                    continue;
            }
        }
        if (mLockFd >= 0) {
            const bool locked = ::flock(mLockFd, LOCK_EX | LOCK_NB) == 0;
            if (!locked)
                refusal = errno;
            if (locked) {
                if (isFileAt(mLockFd, path)) {
                    mLockHeld = true;
                    return Lock::Taken;
                }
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
    // No lock means no owner to wait for or to hand anything to.
    if (lock == Lock::Unusable)
        dropOwnerLock();
    takeOwnership();
}

void Application::dropOwnerLock()
{
    if (mLockFd >= 0)
        ::close(mLockFd);
    mLockFd = -1;
    mLockHeld = false;
}

void Application::takeOwnership()
{
    if (becomeOwner()) {
        startPolling();
        return;
    }
    // Without a segment the lock would only hold later starts: they run as the first instead.
    dropOwnerLock();
    reportNoInstance();
}

bool Application::becomeOwner()
{
    // The owner lock was free, so a segment that still exists was left by a crashed owner.
    if (mMemory.attach()) {
        if (mMemory.size() >= kSegmentSize) {
            if (!mMemory.lock())
                return false;
            static_cast<char *>(mMemory.data())[0] = kIdle;
            mMemory.unlock();
            return true;
        }
        mMemory.detach();
    }
    if (!mMemory.create(kSegmentSize))
        return false;
    if (!mMemory.lock())
        return false;
    static_cast<char *>(mMemory.data())[0] = kIdle;
    mMemory.unlock();
    return true;
}

void Application::startPolling()
{
    mPollTimer = new QTimer(this);
    connect(mPollTimer, &QTimer::timeout, this, &Application::checkForMessage);
    mPollTimer->start(kPollInterval);
}

void Application::markEnding()
{
    if (mEnding || !mPollTimer || !mMemory.isAttached())
        return;
    mEnding = true;
    mPollTimer->stop();
    // A message waiting now stays unread: its sender sees the '2' and takes this process's
    // place once it has gone.
    if (mMemory.lock()) {
        static_cast<char *>(mMemory.data())[0] = kEnding;
        mMemory.unlock();
    }
}

} // namespace Base
