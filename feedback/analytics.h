#pragma once

#include "feedback/hitquery.h"

#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <boost/optional.hpp>

#include <memory>

namespace vantel {
namespace http {
class HttpRequestsPool;
}
} // namespace vantel

namespace Feedback {

class HitSender;

// Usage statistics as Measurement Protocol v1 hits, fired and forgotten. The creator keeps
// the only strong reference; everyone else tests instance() and calls the static senders.
// After construction the object is read-only: the senders may run on any thread. A hit is
// built only while the user has not opted out ("Analytics/enabled", default true).
class Analytics : public QObject
{
    Q_OBJECT
public:
    enum Backend {
        VantelBackend = 1, // the maker's collector
        GoogleBackend = 2  // the public collector
    };
    Q_DECLARE_FLAGS(Backends, Backend)
    Q_FLAG(Backends)

    // Collector defaults, both over verified HTTPS.
    static const QString vantelCollectorUrl;
    static const QString googleCollectorUrl;
    // How long a synchronous hit may hold its caller.
    static constexpr int syncHitTimeoutMs = 3000;

    ~Analytics() override;

    // A new object that sends every hit to the chosen collectors (the maker's first) through
    // `sender`, and becomes the one instance() returns. A null sender builds hits and drops
    // them. The texts go into every hit; the caller owns the result.
    [[nodiscard]] static QSharedPointer<Analytics>
    create(std::shared_ptr<HitSender> sender, const QString &trackingId, const QString &clientId,
           const QString &applicationName, const QString &applicationVersion,
           Backends backends);
    // The same with the collector URLs given in sending order.
    [[nodiscard]] static QSharedPointer<Analytics>
    create(std::shared_ptr<HitSender> sender, const QString &trackingId, const QString &clientId,
           const QString &applicationName, const QString &applicationVersion,
           const QStringList &collectors);

    // The same over the application's request pool (a PoolHitSender); a null pool builds
    // hits and drops them.
    [[nodiscard]] static QSharedPointer<Analytics>
    create(QSharedPointer<vantel::http::HttpRequestsPool> pool, const QString &trackingId,
           const QString &clientId, const QString &applicationName,
           const QString &applicationVersion, Backends backends);
    [[nodiscard]] static QSharedPointer<Analytics>
    create(QSharedPointer<vantel::http::HttpRequestsPool> pool, const QString &trackingId,
           const QString &clientId, const QString &applicationName,
           const QString &applicationVersion, const QStringList &collectors);

    // The live object made last by create, or null; no ownership.
    [[nodiscard]] static Analytics *instance();

    // One event hit to every collector. Does nothing without a live object or when opted out.
    Q_INVOKABLE static void addEvent(const QString &category, const QString &action,
                                     const QString &label, const boost::optional<int> &value,
                                     bool async);
    Q_INVOKABLE static void addEvent(const QString &category, const QString &action,
                                     const QString &label, const boost::optional<int> &value);
    Q_INVOKABLE static void addEvent(const QString &category, const QString &action,
                                     const QString &label);
    Q_INVOKABLE static void addEvent(const QString &category, const QString &action);
    Q_INVOKABLE static void addScreenView(const QString &screenView, bool async);
    Q_INVOKABLE static void addScreenView(const QString &screenView);

    // The user's choice, "Analytics/enabled" in the application's settings. create reads
    // it and setEnabled changes it for the running process too; every hit checks it first.
    // GUI thread.
    [[nodiscard]] static bool isEnabled();
    static void setEnabled(bool enabled);

    // The installation's anonymous id from "Analytics/clientId", made and stored on first
    // need as a braceless UUID. Read once per process; processes starting together agree
    // on one id. Any thread.
    [[nodiscard]] static QString sharedClientId();
    // Forgets this process's id so the next call reads the settings again.
    static void resetSharedClientIdForTesting();

protected:
    Analytics(std::shared_ptr<HitSender> sender, HitQuery::Identity identity,
              QStringList collectors);

private:
    void sendToCollectors(const QString &query, bool async) const;

    // Immutable after construction.
    const std::shared_ptr<HitSender> mSender;
    const HitQuery::Identity mIdentity;
    const QStringList mCollectors;
};

} // namespace Feedback

Q_DECLARE_OPERATORS_FOR_FLAGS(Feedback::Analytics::Backends)
Q_DECLARE_METATYPE(boost::optional<int>)
