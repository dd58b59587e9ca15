/*
 * Checks that Analytics hits reach the fixture's https collector with the expected query and
 * headers, reading them back through CollectorLog. The cases cover encoding of the event fields,
 * one hit sent to two backends, hits that must not leave, and a synchronous hit against a peer
 * that stalls. One connection context and request pool are built for the whole run and shared by
 * every case. Each case starts from empty settings, with analytics on and an empty log, and drops
 * its Analytics instance afterwards.
 */
#include "feedback/analytics.h"

#include "collectorlog.h"
#include "fake_peer.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_requests_pool.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QtTest>

#include <memory>

using Feedback::Analytics;
namespace peer = vantel::http::testing;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a hit that never arrives
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Fixed identifiers let the expected query strings be written out in full.
const QString trackingId = QStringLiteral("UA-00000000-0");
const QString clientId = QStringLiteral("35009a79-1a05-49d7-b876-2b884d0f825b");
// These are the User-Agent and Cache-Control fields that every logged hit must end with.
const QString headersLogged = QStringLiteral("|vantel-analytics|no-cache, no-store");

// A logged line "host|URI|User-Agent|Cache-Control" with "&z=N" cut out of the URI; z
// must be the last parameter and within the cache buster's range.
QString withoutCacheBuster(const QString &line, QString *z = nullptr)
{
    // For "h|/collect?v=1&z=42|ua|cc", zText is "42" and the result is "h|/collect?v=1|ua|cc". If
    // z is not last, zText contains '&', toInt fails, and the line is reported as a bad z.
    const int at = line.indexOf(QStringLiteral("&z="));
    const int end = line.indexOf(QLatin1Char('|'), at);
    if (at < 0 || end < 0)
        return QStringLiteral("<no z: %1>").arg(line);
    bool ok = false;
    const QString zText = line.mid(at + 3, end - at - 3);
    const int value = zText.toInt(&ok);
    // Both ends, -65535 and 65535, are accepted.
    if (!ok || value < -65535 || value > 65535)
        return QStringLiteral("<bad z: %1>").arg(line);
    if (z)
        *z = zText;
    // left(at) drops "&z=N", and mid(end) resumes at the '|' that follows it.
    return line.left(at) + line.mid(end);
}

} // namespace

class TestAnalyticsCollector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void eventReachesCollector_data();
    void eventReachesCollector();
    void twoCollectorsGetOneHit_data();
    void twoCollectorsGetOneHit();
    void noHitLeaves_data();
    void noHitLeaves();
    void synchronousHitGivesUpOnStallingPeer();

private:
    // The file is read anew on each call, so the QTRY macros see hits as they arrive.
    [[nodiscard]] QStringList loggedHits() const { return mCollector.lines(); }
    [[nodiscard]] QString collectorUrl(const QString &host) const { return mCollector.url(host); }

    FeedbackTesting::CollectorLog mCollector;
    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    // Uses mContext, which must outlive it.
    QSharedPointer<vantel::http::HttpRequestsPool> mPool;
    QSharedPointer<Analytics> mAnalytics;
};

void TestAnalyticsCollector::initTestCase()
{
    // These names choose where QSettings stores its values, so the clear in init only touches this
    // test's settings.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackCollector"));
    mContext = std::make_unique<vantel::http::HttpApplicationContext>();
    // The pool's connections check the collector's certificate against the fixture's CA file.
    mContext->connectionSettings()->caFile = mCollector.caFile().toStdString();
    // Built once and shared by every case, which each create an Analytics on top of it.
    mPool = QSharedPointer<vantel::http::HttpRequestsPool>::create(*mContext, 4);
}

void TestAnalyticsCollector::cleanupTestCase()
{
    // Torn down in dependency order: Analytics before the pool, and the pool before the context it
    // uses.
    mAnalytics.reset();
    mPool.reset();
    mContext.reset();
}

void TestAnalyticsCollector::init()
{
    QSettings().clear();
    Analytics::setEnabled(true);
    // The log is shared, so each case empties it first. If that fails, init stops here.
    QVERIFY(mCollector.clear());
}

void TestAnalyticsCollector::cleanup()
{
    // Dropping the instance means the next case's create starts without the previous sender.
    mAnalytics.reset();
}

void TestAnalyticsCollector::eventReachesCollector_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("label");
    QTest::addColumn<boost::optional<int>>("value");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("tail");

    const boost::optional<int> none;
    // tail is the expected query between "an=" and the cache buster. An empty label and no value
    // add neither el nor ev.
    QTest::newRow("no label, no value") << "Application" << "Run" << "" << none << "3.0.10"
                                        << "&av=3.0.10&ec=Application&ea=Run";
    // Value 0 is still sent as ev=0, so zero is told apart from no value; "a b&c" is
    // percent-encoded to a%20b%26c.
    QTest::newRow("label encoded, value 0")
        << "Application" << "Run" << "a b&c" << boost::make_optional(0) << "3.0.10"
        << "&av=3.0.10&ec=Application&ea=Run&el=a%20b%26c&ev=0";
    QTest::newRow("negative value") << "Update" << "Failed" << "" << boost::make_optional(-3)
                                    << "3.0.10" << "&av=3.0.10&ec=Update&ea=Failed&ev=-3";
    QTest::newRow("version with suffix") << "Run" << "First" << "" << none << "3.0.10/beta"
                                         << "&av=3.0.10%2Fbeta&ec=Run&ea=First";
    // Empty category and action are still sent as empty ec= and ea=.
    QTest::newRow("empty category and action") << "" << "" << "" << none << "1"
                                               << "&av=1&ec=&ea=";
    // The characters that would break a query are escaped: '=' to %3D, '#' to %23, '?' to %3F, '%'
    // to %25, '+' to %2B, and é to its UTF-8 bytes %C3%A9.
    QTest::newRow("query characters and UTF-8")
        << "a=b" << "c#d?" << "%1 é+" << none << "1"
        << "&av=1&ec=a%3Db&ea=c%23d%3F&el=%251%20%C3%A9%2B";
}

void TestAnalyticsCollector::eventReachesCollector()
{
    QFETCH(QString, category);
    QFETCH(QString, action);
    QFETCH(QString, label);
    QFETCH(boost::optional<int>, value);
    QFETCH(QString, version);
    QFETCH(QString, tail);

    mAnalytics = Analytics::create(mPool, trackingId, clientId, QStringLiteral("Quill Sonvex"),
                                   version, QStringList{collectorUrl("127.0.0.1")});
    Analytics::addEvent(category, action, label, value);

    // Waits for exactly one logged line before its text is compared.
    QTRY_COMPARE_WITH_TIMEOUT(loggedHits().size(), 1, EventTimeout);
    QCOMPARE(withoutCacheBuster(loggedHits().at(0)),
             "127.0.0.1|/collect?v=1&tid=UA-00000000-0&cid=" + clientId
                 + "&t=event&an=Quill%20Sonvex" + tail + headersLogged);
}

void TestAnalyticsCollector::twoCollectorsGetOneHit_data()
{
    QTest::addColumn<bool>("async");
    QTest::newRow("synchronous") << false;
    QTest::newRow("asynchronous") << true;
}

void TestAnalyticsCollector::twoCollectorsGetOneHit()
{
    QFETCH(bool, async);

    // The same collector is reached under two host names, so the log tells the two copies apart by
    // their first field.
    mAnalytics = Analytics::create(mPool, trackingId, clientId, QStringLiteral("Quill"),
                                   QStringLiteral("1"),
                                   QStringList{collectorUrl("127.0.0.1"), collectorUrl("localhost")});
    Analytics::addEvent(QStringLiteral("Run"), QStringLiteral("First"), QString(), boost::none,
                        async);

    QTRY_COMPARE_WITH_TIMEOUT(loggedHits().size(), 2, EventTimeout);
    QStringList hits = loggedHits();
    if (async) // the pool runs them side by side
        hits.sort();
    QString firstZ, secondZ;
    const QString query = "/collect?v=1&tid=UA-00000000-0&cid=" + clientId
                          + "&t=event&an=Quill&av=1&ec=Run&ea=First" + headersLogged;
    QCOMPARE(withoutCacheBuster(hits.at(0), &firstZ), "127.0.0.1|" + query);
    QCOMPARE(withoutCacheBuster(hits.at(1), &secondZ), "localhost|" + query);
    // An equal z shows that one hit went to both backends, not two separate hits.
    QCOMPARE(firstZ, secondZ);
}

void TestAnalyticsCollector::noHitLeaves_data()
{
    QTest::addColumn<bool>("noBackends");
    QTest::addColumn<bool>("optedOut");
    QTest::newRow("flags 0") << true << false;
    QTest::newRow("opted out") << false << true;
}

void TestAnalyticsCollector::noHitLeaves()
{
    QFETCH(bool, noBackends);
    QFETCH(bool, optedOut);

    // The opt-out is set before create, so the instance starts opted out.
    if (optedOut)
        Analytics::setEnabled(false);
    mAnalytics = noBackends
                     ? Analytics::create(mPool, trackingId, clientId, "Quill", "1",
                                         Analytics::Backends())
                     : Analytics::create(mPool, trackingId, clientId, "Quill", "1",
                                         QStringList{collectorUrl("127.0.0.1")});
    // Synchronous events, screen views and default events are all tried; none of them may reach
    // the log.
    Analytics::addEvent(QStringLiteral("Run"), QStringLiteral("Sync"), QString(), boost::none,
                        false);
    Analytics::addScreenView(QStringLiteral("Main"), false);
    Analytics::addEvent(QStringLiteral("Run"), QStringLiteral("Async"));

    // A marker through the same pool: whatever was handed over before it is at least posted.
    Analytics::setEnabled(true);
    // A fresh, enabled instance on the same pool sends the marker that ends the wait.
    mAnalytics = Analytics::create(mPool, trackingId, clientId, "Quill", "1",
                                   QStringList{collectorUrl("127.0.0.1")});
    Analytics::addEvent(QStringLiteral("Marker"), QStringLiteral("End"), QString(), boost::none,
                        false);
    // Exactly one line, and it must be the marker, shows that none of the three earlier hits were
    // logged.
    QTRY_COMPARE_WITH_TIMEOUT(loggedHits().size(), 1, EventTimeout);
    QVERIFY2(loggedHits().at(0).contains("&ec=Marker&ea=End"), qPrintable(loggedHits().at(0)));
}

void TestAnalyticsCollector::synchronousHitGivesUpOnStallingPeer()
{
    {
        // The peer takes one request over TLS and then never answers it.
        peer::FakePeer stalling({peer::readRequest(), peer::stall()}, peer::FakePeer::Mode::Tls);
        mAnalytics = Analytics::create(mPool, trackingId, clientId, "Quill", "1",
                                       QStringList{QStringLiteral("https://127.0.0.1:%1/collect")
                                                       .arg(stalling.port())});
        // Measures how long the synchronous addEvent holds its caller.
        QElapsedTimer held;
        held.start();
        Analytics::addEvent(QStringLiteral("Install"), QStringLiteral("Done"), QString(),
                            boost::none, false);
        const qint64 heldMs = held.elapsed();

        // The hit got through and the peer kept it waiting: the caller was let go at the short
        // limit, not at the connection's own (two minutes). The upper bound sits between the
        // two, far from both: a loaded machine only wakes the caller late.
        QCOMPARE(stalling.requests().size(), std::size_t(1));
        // 100 ms of slack below the limit allows for timer rounding.
        QVERIFY2(heldMs >= Analytics::syncHitTimeoutMs - 100,
                 qPrintable(QString::number(heldMs)));
        QVERIFY2(heldMs < 20 * Analytics::syncHitTimeoutMs, qPrintable(QString::number(heldMs)));
    }
    // The peer has closed its end, which ends the hit it held. The next one still goes through
    // the same pool; on the shared IO thread the held hit's end comes before the new one's
    // handshake can, so no download is left running when the context goes.
    mAnalytics = Analytics::create(mPool, trackingId, clientId, "Quill", "1",
                                   QStringList{collectorUrl("127.0.0.1")});
    // A synchronous hit after the stall shows that the shared pool still delivers.
    Analytics::addEvent(QStringLiteral("Install"), QStringLiteral("After"), QString(),
                        boost::none, false);
    QTRY_COMPARE_WITH_TIMEOUT(loggedHits().size(), 1, EventTimeout);
    QVERIFY2(loggedHits().at(0).contains("&ec=Install&ea=After"),
             qPrintable(loggedHits().at(0)));
}

// Runs with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestAnalyticsCollector)

#include "tst_analyticscollector.moc"
