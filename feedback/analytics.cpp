/*
 * Builds Measurement Protocol hits and hands one request per collector to a HitSender. create
 * reads the opt-out choice into an atomic and records the new object as a weak pointer under a
 * mutex. The static senders promote that pointer to a strong reference for the length of a send,
 * so the object cannot be destroyed mid-hit. The client id is loaded once per process under its
 * own mutex, and a lock file makes processes starting together settle on one stored id. The
 * Backends and pool overloads turn their arguments into a collector list and a sender, then
 * delegate to the sender-and-list create.
 */
#include "feedback/analytics.h"

#include "util/make_shared_helper.h"
#include "feedback/hitsender.h"
#include "feedback/poolhitsender.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSettings>
#include <QUuid>

#include <atomic>
#include <utility>

namespace Feedback {

const QString Analytics::vantelCollectorUrl = QStringLiteral("https://stats.quillsoft.example:8018/collect");
const QString Analytics::googleCollectorUrl = QStringLiteral("https://www.google-analytics.com/collect");

namespace {

const QString enabledKey = QStringLiteral("Analytics/enabled");
const QString clientIdKey = QStringLiteral("Analytics/clientId");

// Written by create on the GUI thread, read by senders on any thread.
QMutex instanceMutex;
// Weak, so only the creator's reference decides the lifetime; toStrongRef yields null once that
// reference is gone.
QWeakPointer<Analytics> lastCreated; // guarded by instanceMutex

// The stored choice, read on the GUI thread by create and kept here by setEnabled, so that
// worker threads never open the settings to learn it.
std::atomic<bool> hitsEnabled{true};

QMutex clientIdMutex;
// Empty until the first sharedClientId call, and again after resetSharedClientIdForTesting.
boost::optional<QString> processClientId; // guarded by clientIdMutex

QSharedPointer<Analytics> liveInstance()
{
    QMutexLocker lock(&instanceMutex);
    return lastCreated.toStrongRef();
}

// Two processes started together both find the key empty; a lock beside the settings file
// makes the second one read what the first one stored instead of storing its own.
QString loadClientId()
{
    QSettings settings;
    const QFileInfo file(settings.fileName());
    // The folder may not exist on a first run, and the lock file cannot be made without it.
    QDir().mkpath(file.absolutePath());
    QLockFile lock(file.absoluteFilePath() + QStringLiteral(".clientid.lock"));
    // Waits up to 5000 ms for another process to finish; when the wait runs out, the id is still
    // read or made, only without the lock held.
    const bool locked = lock.tryLock(5000);

    // Rereads the file so that an id another process stored after this QSettings opened is seen.
    settings.sync();
    QString id = settings.value(clientIdKey).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(clientIdKey, id);
        // Written out before the lock is released, so the process waiting on the lock finds the
        // id.
        settings.sync();
    }
    if (locked)
        lock.unlock();
    return id;
}

} // namespace

Analytics::Analytics(std::shared_ptr<HitSender> sender, HitQuery::Identity identity,
                     QStringList collectors)
    : mSender(std::move(sender))
    , mIdentity(std::move(identity))
    , mCollectors(std::move(collectors))
{
}

Analytics::~Analytics() = default;

QSharedPointer<Analytics> Analytics::create(std::shared_ptr<HitSender> sender,
                                            const QString &trackingId, const QString &clientId,
                                            const QString &applicationName,
                                            const QString &applicationVersion, Backends backends)
{
    // The maker's collector comes first. Both flags give two collectors; no flag gives an empty
    // list, which makes every hit return early.
    QStringList collectors;
    if (backends.testFlag(VantelBackend))
        collectors << vantelCollectorUrl;
    if (backends.testFlag(GoogleBackend))
        collectors << googleCollectorUrl;
    return create(std::move(sender), trackingId, clientId, applicationName, applicationVersion,
                  collectors);
}

QSharedPointer<Analytics> Analytics::create(std::shared_ptr<HitSender> sender,
                                            const QString &trackingId, const QString &clientId,
                                            const QString &applicationName,
                                            const QString &applicationVersion,
                                            const QStringList &collectors)
{
    // Registers the type by name, so invocations through the meta-object system can carry the
    // optional value.
    qRegisterMetaType<boost::optional<int>>("boost::optional<int>");
    // Reads QSettings here on the GUI thread; senders on other threads only read the atomic.
    hitsEnabled = isEnabled();
    QSharedPointer<Analytics> analytics =
        QSharedPointer<vantel::MakeSharedHelper<Analytics>>::create(
            std::move(sender),
            HitQuery::Identity{trackingId, clientId, applicationName, applicationVersion},
            collectors);
    // Replaces any earlier object as the one the static senders use, even if that object is still
    // alive elsewhere.
    QMutexLocker lock(&instanceMutex);
    lastCreated = analytics;
    return analytics;
}

namespace {

std::shared_ptr<HitSender> senderOver(QSharedPointer<vantel::http::HttpRequestsPool> pool)
{
    // A null sender makes sendToCollectors return before building any request.
    if (!pool)
        return nullptr;
    return std::make_shared<PoolHitSender>(std::move(pool));
}

} // namespace

QSharedPointer<Analytics> Analytics::create(QSharedPointer<vantel::http::HttpRequestsPool> pool,
                                            const QString &trackingId, const QString &clientId,
                                            const QString &applicationName,
                                            const QString &applicationVersion, Backends backends)
{
    return create(senderOver(std::move(pool)), trackingId, clientId, applicationName,
                  applicationVersion, backends);
}

QSharedPointer<Analytics> Analytics::create(QSharedPointer<vantel::http::HttpRequestsPool> pool,
                                            const QString &trackingId, const QString &clientId,
                                            const QString &applicationName,
                                            const QString &applicationVersion,
                                            const QStringList &collectors)
{
    return create(senderOver(std::move(pool)), trackingId, clientId, applicationName,
                  applicationVersion, collectors);
}

Analytics *Analytics::instance()
{
    // The strong reference is dropped on return, so the pointer stays valid only while the
    // creator's reference lives.
    return liveInstance().data();
}

void Analytics::addEvent(const QString &category, const QString &action, const QString &label,
                         const boost::optional<int> &value, bool async)
{
    // Held until the hit is handed over, so a release on another thread waits for us.
    const QSharedPointer<Analytics> analytics = liveInstance();
    // Checks both the object's collectors and the process-wide opt-out, so hits stop as soon as
    // setEnabled(false) runs.
    if (!analytics || analytics->mCollectors.isEmpty() || !hitsEnabled)
        return;
    // Each hit draws its own cache buster. The one query string goes unchanged to every collector.
    analytics->sendToCollectors(HitQuery::event(analytics->mIdentity, category, action, label,
                                                value, HitQuery::drawCacheBuster()),
                                async);
}

void Analytics::addEvent(const QString &category, const QString &action, const QString &label,
                         const boost::optional<int> &value)
{
    // The shorter overloads send asynchronously.
    addEvent(category, action, label, value, true);
}

void Analytics::addEvent(const QString &category, const QString &action, const QString &label)
{
    addEvent(category, action, label, boost::none, true);
}

void Analytics::addEvent(const QString &category, const QString &action)
{
    addEvent(category, action, QString(), boost::none, true);
}

void Analytics::addScreenView(const QString &screenView, bool async)
{
    const QSharedPointer<Analytics> analytics = liveInstance();
    if (!analytics || analytics->mCollectors.isEmpty() || !hitsEnabled)
        return;
    analytics->sendToCollectors(HitQuery::screenView(analytics->mIdentity, screenView,
                                                     HitQuery::drawCacheBuster()),
                                async);
}

void Analytics::addScreenView(const QString &screenView)
{
    addScreenView(screenView, true);
}

bool Analytics::isEnabled()
{
    return QSettings().value(enabledKey, true).toBool();
}

void Analytics::setEnabled(bool enabled)
{
    // Updates the atomic as well as the setting, so the next hit on any thread sees the new
    // choice.
    QSettings().setValue(enabledKey, enabled);
    hitsEnabled = enabled;
}

QString Analytics::sharedClientId()
{
    QMutexLocker lock(&clientIdMutex);
    // The first caller loads the id; later callers wait on the mutex and reuse it.
    if (!processClientId)
        processClientId = loadClientId();
    return *processClientId;
}

void Analytics::resetSharedClientIdForTesting()
{
    QMutexLocker lock(&clientIdMutex);
    processClientId = boost::none;
}

void Analytics::sendToCollectors(const QString &query, bool async) const
{
    if (!mSender)
        return;
    for (const QString &collector : mCollectors) {
        HitRequest request;
        // For example, collector "a/collect" and query "v=1" give "a/collect?v=1".
        request.url = collector + QLatin1Char('?') + query;
        request.headers = HitQuery::headers();
        request.async = async;
        // Synchronous hits carry syncHitTimeoutMs, 3000 ms, to bound how long they hold their
        // caller; asynchronous hits pass 0.
        request.timeoutMs = async ? 0 : syncHitTimeoutMs;
        mSender->send(request);
    }
}

} // namespace Feedback
