#include "base/application.h"

#include "base/dispatch.h"
#include "base/log.h"

#include "log/debug_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QApplicationStateChangeEvent>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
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

QString ownerLockPath(const QString &key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("sonvex-instance-%1.lock").arg(QString::fromLatin1(hash.toHex())));
}

void reportNoInstance()
{
    qDebug("Unable to create single instance.");
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

Application::~Application()
{
    if (stopWork())
        Dispatch::waitForDetachedWork();
    mInitialized = false;
    Log::shutdown();
    releaseInstance();
}

void Application::finish(int status)
{
    if (stopWork())
        endNow(status);
}

bool Application::stopWork()
{
    if (mWorkStopped)
        return false;
    mWorkStopped = true;
    markEnding();
    // The owner lock is still held meanwhile: a later start waits rather than run beside a
    // process that may still write the settings. QCoreApplication would wait for it after us.
    QThreadPool::globalInstance()->waitForDone();
    return Dispatch::closeDetachedPool();
}

void Application::endNow(int status)
{
    Log::info(
        QStringLiteral("Detached work is still running: the process ends without its teardown"));
    Log::shutdown();
    vantel::FlushDebugLog();
    std::fflush(nullptr);
    releaseInstance();
    ::_exit(status);
}

void Application::releaseInstance()
{
    // The segment goes before the lock, so the next owner rarely meets a leftover.
    mMemory.detach();
    mOwnerLock.reset();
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

    mMemory.setKey(key);
    mOwnerLock = std::make_unique<QLockFile>(ownerLockPath(key));
    // A long-lived owner is never stale; only a dead holder's lock is.
    mOwnerLock->setStaleLockTime(0);

    if (mOwnerLock->tryLock(0)) {
        if (becomeOwner()) {
            startPolling();
            return;
        }
        mOwnerLock.reset();
        reportNoInstance();
        return;
    }
    if (mOwnerLock->error() == QLockFile::LockFailedError) {
        mRunning = joinOwner();
        return;
    }

    // No lock file can be made here: the segment alone has to decide.
    mOwnerLock.reset();
    if (mMemory.attach()) {
        mRunning = true;
        return;
    }
    if (becomeOwner())
        startPolling();
    else
        reportNoInstance();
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
    if (mMemory.lock()) {
        const int count = std::min({bytes.size(), kSegmentSize, mMemory.size()});
        std::memcpy(mMemory.data(), bytes.constData(), size_t(count));
        mMemory.unlock();
    }
    return true;
}

void Application::checkForMessage()
{
    if (!mInitialized || mRunning || !mMemory.isAttached())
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
        // Marked idle under the same lock: a message written after the copy is kept.
        data[0] = kIdle;
    }
    mMemory.unlock();
    if (waiting)
        emit messageAvailable(QString::fromUtf8(message));
}

bool Application::event(QEvent *e)
{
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
    QElapsedTimer waited;
    waited.start();
    bool ending = false;
    for (int attempt = 1;; ++attempt) {
        if (mMemory.attach()) {
            if (!ownerIsEnding()) {
                mOwnerLock.reset();
                return true;
            }
            ending = true;
            // Attached, this start could neither see the segment go nor take it over.
            mMemory.detach();
        }
        // The owner has gone (ended or crashed) since the first look: this start takes over.
        if (mOwnerLock->tryLock(0)) {
            if (becomeOwner()) {
                startPolling();
                return false;
            }
            mOwnerLock.reset();
            reportNoInstance();
            return false;
        }
        if (ending && waited.elapsed() >= EndingWaitMs) {
            mOwnerLock.reset();
            Log::warning(QStringLiteral("Another instance is still ending after %1 ms: this start ends")
                             .arg(waited.elapsed()));
            return true;
        }
        if (!ending && attempt >= kAttachAttempts) {
            mOwnerLock.reset();
            reportNoInstance();
            return false;
        }
        QThread::msleep(kAttachPause);
    }
}

bool Application::ownerIsEnding()
{
    if (!mMemory.lock())
        return false;
    const bool ending = mMemory.size() > 0 && static_cast<const char *>(mMemory.constData())[0] == kEnding;
    mMemory.unlock();
    return ending;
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
    connect(this, &QCoreApplication::aboutToQuit, this, &Application::markEnding);
}

void Application::markEnding()
{
    if (!mPollTimer || !mMemory.isAttached())
        return;
    mPollTimer->stop();
    // A message that waits now has come too late for this process: the next owner is the
    // later start itself.
    if (mMemory.lock()) {
        static_cast<char *>(mMemory.data())[0] = kEnding;
        mMemory.unlock();
    }
}

} // namespace Base
