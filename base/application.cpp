#include "base/application.h"

#include "base/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QApplicationStateChangeEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace Base {

namespace {

constexpr int kSegmentSize = Application::MaximumMessageSize + 1;
constexpr char kIdle = '0';
constexpr char kWaiting = '1';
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
    mInitialized = false;
    Log::shutdown();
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
        mOwnerLock.reset();
        mRunning = attachAsSecond();
        if (!mRunning)
            reportNoInstance();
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
    const bool waiting = size > 0 && data[0] != kIdle;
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

bool Application::attachAsSecond()
{
    for (int attempt = 0; attempt < kAttachAttempts; ++attempt) {
        if (mMemory.attach())
            return true;
        QThread::msleep(kAttachPause);
    }
    return false;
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
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Application::checkForMessage);
    timer->start(kPollInterval);
}

} // namespace Base
