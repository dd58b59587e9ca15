/*
 * Tests the Manager's update check against feeds served by the local peers and by scripted fake
 * peers. Each test builds a Manager on one shared HTTP context and request pool, attaches a
 * SignalLog, calls check() and waits, with a bound, for the state to leave CheckingState. It then
 * compares the signals in order, the offered Patch and the final state. initTestCase builds the
 * context and pool once; init clears QSettings and gives each test new analytics with a recording
 * sender, so the hits each test counts are its own. ManagerTesting hooks replace the appcast
 * reader or shrink the network bounds where a test needs it.
 */
#include "softwareupdate/manager.h"

#include "base/platform.h"
#include "fake_peer.h"
#include "feedback/analytics.h"
#include "feedback/tests/feedbacktesting.h"
#include "http/http_application_context.h"
#include "http/http_requests_pool.h"
#include "peers.h"
#include "peerfolder.h"
#include "softwareupdate/tests/managertesting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

using SoftwareUpdate::Manager;
using SoftwareUpdate::Patch;
namespace peers = vantel::http::testing;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a check that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// A folder the local peers serve: serve() stores a file in it and returns the address the tests
// pass to the Manager as its appcast; cleanupTestCase removes it.
const FeedbackTesting::PeerFolder feeds(QStringLiteral("softwareupdate"));

// One-item feed for `version`; the enclosure's os is the platform this runs on, and
// offerFromTheFeed expects its archive URL, kind and digest in the offer.
QByteArray feed(const QString &version)
{
    return QStringLiteral(
               "<rss><channel><item><title>Quill Sonvex %1</title>"
               "<link>https://127.0.0.1/page</link><description>notes %1</description>"
               "<pubDate>Sat, 12 Dec 2026 10:00:00 +0000</pubDate>"
               "<sparkle:version>%1</sparkle:version>"
               "<enclosure sparkle:os=\"%2\" sparkle:urlLzma=\"https://127.0.0.1/u.7z\" "
               "sparkle:sha256Lzma=\"ab\"/></item></channel></rss>")
        .arg(version, Base::Platform::platform())
        .toUtf8();
}

// Records the Manager's four outcome signals: names keeps their order, while offers and failures
// keep their arguments for later comparison.
struct SignalLog
{
    explicit SignalLog(Manager *manager)
    {
        // Each connection uses `context` as its receiver, so it is dropped when the log is
        // destroyed and no lambda runs with a dangling `this`.
        QObject::connect(manager, &Manager::checkStarted, &context, [this] { names << "checkStarted"; });
        QObject::connect(manager, &Manager::updateNotAvailable, &context,
                         [this] { names << "updateNotAvailable"; });
        QObject::connect(manager, &Manager::updateAvailable, &context, [this](const Patch &patch) {
            names << "updateAvailable";
            offers << patch;
        });
        QObject::connect(manager, &Manager::updateFailed, &context,
                         [this](Manager::Error error, const QString &description) {
                             names << "updateFailed";
                             failures << qMakePair(error, description);
                         });
    }

    // Receiver object for the connections made in the constructor; destroying it disconnects them
    // all.
    QObject context;
    QStringList names;
    QList<Patch> offers;
    QList<QPair<Manager::Error, QString>> failures;
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void offerFromTheFeed();
    void malformedFeedFails();
    void missingFeedOnRequest();
    void closedPortOnSilentCheck();
    void cancelDuringStalledResponse();
    void checkOnlyFromIdleOrOffer();
    void destroyedWithRequestInFlight();
    void feedBeyondItsBoundIsNotReadWhole_data();
    void feedBeyondItsBoundIsNotReadWhole();
    void hostileFeedLeavesTheLoopTurning();
    void trickledFeedEndsAtTheDeadline_data();
    void trickledFeedEndsAtTheDeadline();

private:
    // Every Manager claims version 1.0, so a feed item of 2.0 is newer and one of 1.0 is not.
    std::unique_ptr<Manager> makeManager(const QString &appCast);
    // Waits, bounded, until the manager leaves CheckingState.
    bool waitForOutcome(Manager &manager);

    // Created once in initTestCase and shared by every Manager and the pool; it must outlive the
    // pool.
    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    QSharedPointer<vantel::http::HttpRequestsPool> mPool;
    // Replaced in init, so queries() and requests() only see hits sent during the current test.
    std::shared_ptr<FeedbackTesting::RecordingSender> mSender;
    QSharedPointer<Feedback::Analytics> mAnalytics;
};

// Registering Patch and Manager::Error lets queued signal connections carry them as arguments.
void TestUpdateCheck::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateCheck"));
    qRegisterMetaType<SoftwareUpdate::Patch>("SoftwareUpdate::Patch");
    qRegisterMetaType<Manager::Error>("SoftwareUpdate::Manager::Error");
    mContext = peers::makePeerContext();
    mPool = QSharedPointer<vantel::http::HttpRequestsPool>::create(*mContext, 4);
}

// Clearing settings keeps anything a previous test stored from changing this test's check.
void TestUpdateCheck::init()
{
    QSettings().clear();
    mSender = std::make_shared<FeedbackTesting::RecordingSender>();
    mAnalytics = Feedback::Analytics::create(mSender, "UA-00000000-0", "client", "Quill Sonvex",
                                             "1.0", QStringList{"https://127.0.0.1:1/collect"});
}

// Dropping the analytics after each test keeps it from outliving the sender that init replaces.
void TestUpdateCheck::cleanup()
{
    mAnalytics.reset();
}

void TestUpdateCheck::cleanupTestCase()
{
    // Removes the files the tests served, once, after the last test.
    feeds.remove();
    // The pool goes before the context it uses.
    mPool.reset();
    mContext.reset();
}

std::unique_ptr<Manager> TestUpdateCheck::makeManager(const QString &appCast)
{
    return std::make_unique<Manager>("quillsonvex", "Quill Sonvex", "1.0", appCast, *mContext,
                                     mPool);
}

// qWaitFor keeps processing events while polling, so the check can progress; it returns false at
// the timeout, which every caller turns into a failure through QVERIFY.
bool TestUpdateCheck::waitForOutcome(Manager &manager)
{
    return QTest::qWaitFor([&manager] { return manager.state() != Manager::CheckingState; },
                           EventTimeout);
}

// A feed of 2.0 against the Manager's 1.0 must give exactly checkStarted then updateAvailable, and
// the Patch carried by the signal must equal manager->patch().
void TestUpdateCheck::offerFromTheFeed()
{
    const auto manager = makeManager(feeds.serve("offer.xml", feed("2.0")));
    SignalLog log(manager.get());
    manager->check();
    QVERIFY(waitForOutcome(*manager));
    QCOMPARE(log.names, (QStringList{"checkStarted", "updateAvailable"}));
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);
    // value(0) yields a default Patch when nothing was offered, so the comparisons below fail
    // instead of indexing an empty list.
    const Patch &offer = log.offers.value(0);
    QCOMPARE(offer, manager->patch());
    QCOMPARE(offer.title, QString("Quill Sonvex 2.0"));
    QCOMPARE(offer.version, QString("2.0"));
    QCOMPARE(offer.releaseNotes, QStringList{"notes 2.0"});
    // The feed's "+0000" date must come out as that moment in UTC.
    QCOMPARE(offer.pubDate, QDateTime(QDate(2026, 12, 12), QTime(10, 0), Qt::UTC));
    QCOMPARE(offer.link, QString("https://127.0.0.1/page"));
    QCOMPARE(offer.archiveUrl, QString("https://127.0.0.1/u.7z"));
    // The kind comes from the enclosure's Lzma attributes, which carry both the URL and the
    // digest.
    QCOMPARE(offer.archiveKind, QStringLiteral("lzma"));
    QCOMPARE(offer.sha256, QString("ab"));
    QVERIFY(!offer.manual);
}

// An item cut off after its opening tag; even with check(true), which keeps a closed port quiet,
// the failure is signalled and sent as one analytics hit.
void TestUpdateCheck::malformedFeedFails()
{
    const auto manager = makeManager(feeds.serve("malformed.xml", "<rss><channel><item>"));
    SignalLog log(manager.get());
    manager->check(true);
    QVERIFY(waitForOutcome(*manager));
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{
                               {Manager::ParseError, "can't read xml data"}}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);

    const auto hits = mSender->queries();
    QCOMPARE(hits.size(), 1);
    QStringList event;
    // Keeps only the event's category, action and label fields, in the order the hit lists them.
    for (const auto &item : hits[0]) {
        if (item.first == "ec" || item.first == "ea" || item.first == "el")
            event << item.second;
    }
    QCOMPARE(event, (QStringList{"Update", "Failed",
                                 "SoftwareUpdate::Manager: failed, error: 2, description: can't "
                                 "read xml data"}));
}

// A path on the local peer with no file behind it: an asked-for check reports the server's 404 as
// a NetworkError.
void TestUpdateCheck::missingFeedOnRequest()
{
    const auto manager = makeManager(
        QString::fromStdString(peers::peers().httpsUrl("/softwareupdate-none/appcast.xml")));
    SignalLog log(manager.get());
    manager->check(false);
    QVERIFY(waitForOutcome(*manager));
    QCOMPARE(log.names, (QStringList{"checkStarted", "updateFailed"}));
    QCOMPARE(log.failures.value(0), qMakePair(Manager::NetworkError, QString("code 404")));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
}

// A silent check to a port nobody listens on ends without a single signal, not even checkStarted,
// and sends no analytics request.
void TestUpdateCheck::closedPortOnSilentCheck()
{
    const auto manager =
        makeManager(QStringLiteral("https://127.0.0.1:%1/appcast.xml").arg(peers::closedPort()));
    SignalLog log(manager.get());
    manager->check(true);
    QVERIFY(waitForOutcome(*manager));
    QCOMPARE(log.names, QStringList());
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    QCOMPARE(mSender->requests().size(), 0);
}

// The peer promises 100 bytes, sends five and stalls 700 ms; at 200 ms the check is still running,
// and cancel() ends it with CancelError and an empty description even though the check is silent.
void TestUpdateCheck::cancelDuringStalledResponse()
{
    peers::FakePeer peer({peers::readRequest(),
                          peers::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<rss>"),
                          peers::stall(std::chrono::milliseconds(700)), peers::closeConnection()});
    const auto manager =
        makeManager(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(peer.port()));
    SignalLog log(manager.get());
    manager->check(true);
    QTest::qWait(200);
    QCOMPARE(manager->state(), Manager::CheckingState);
    manager->cancel();
    QVERIFY(waitForOutcome(*manager));
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{{Manager::CancelError, {}}}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
}

// A second check while the first is in CheckingState must do nothing: it emits no signal and opens
// no second connection.
void TestUpdateCheck::checkOnlyFromIdleOrOffer()
{
    peers::FakePeer peer({peers::readRequest(), peers::stall(std::chrono::milliseconds(500)),
                          peers::closeConnection()});
    const auto manager =
        makeManager(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(peer.port()));
    manager->check(true);
    // Attached after the first check and compared before any event loop runs, so only what the
    // second call emits at once can land in the log.
    SignalLog log(manager.get());
    manager->check(false);
    QCOMPARE(log.names, QStringList());
    QVERIFY(waitForOutcome(*manager));
    // One connection in all: the second check never reached the network.
    QCOMPARE(peer.connections(), std::size_t(1));
}

// Destroys the Manager once the peer holds its request; the answer comes 300 ms later, and the
// test passes if nothing then crashes and no second request appears.
void TestUpdateCheck::destroyedWithRequestInFlight()
{
    peers::FakePeer peer({peers::readRequest(), peers::stall(std::chrono::milliseconds(300)),
                          peers::send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n<rss/>"),
                          peers::closeConnection()});
    auto manager =
        makeManager(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(peer.port()));
    manager->check(false);
    // Destroying the Manager before the request is out would test nothing in flight.
    QVERIFY(QTest::qWaitFor([&peer] { return !peer.requests().empty(); }, EventTimeout));
    manager.reset();
    // The response arrives after the stall and must find nothing to call.
    QTest::qWait(800);
    QCOMPARE(peer.requests().size(), std::size_t(1));
}

void TestUpdateCheck::feedBeyondItsBoundIsNotReadWhole_data()
{
    QTest::addColumn<QByteArray>("head");

    // 5 << 20 is 5,242,880 bytes, five times the 1 MiB bound the comment below names.
    const QByteArray fiveMiB = QByteArray::number(5 << 20);
    // Three ways to frame the same announced body: a Content-Length, a body that ends when the
    // connection closes, and a single chunk whose hex size announces 5 MiB.
    QTest::newRow("5 MiB with its length")
        << "HTTP/1.1 200 OK\r\nContent-Length: " + fiveMiB + "\r\n\r\n";
    QTest::newRow("5 MiB without a length")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    QTest::newRow("5 MiB in chunks")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            + QByteArray::number(5 << 20, 16) + "\r\n";
}

// The peer sends 2 MiB of the feed, then nothing until the test ends: a check that read on
// past 1 MiB would wait for its deadline and fail as a network error instead of refusing the
// feed, however long either takes.
void TestUpdateCheck::feedBeyondItsBoundIsNotReadWhole()
{
    QFETCH(QByteArray, head);
    // Five bytes of "<rss>" plus (2 << 20) - 5 spaces make exactly 2,097,152 bytes after the head.
    const std::string twoMiB = "<rss>" + std::string((2 << 20) - 5, ' ');
    // stall() with no length keeps the connection open and silent until the peer is destroyed.
    peers::FakePeer peer({peers::readRequest(), peers::send(head.toStdString() + twoMiB),
                          peers::stall()});
    const auto manager =
        makeManager(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(peer.port()));
    SignalLog log(manager.get());
    manager->check(false);
    QVERIFY(
        QTest::qWaitFor([&] { return manager->state() != Manager::CheckingState; }, EventTimeout));
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{
                               {Manager::ParseError, "can't read xml data"}}));
}

// One element with many attributes: read on the GUI thread, 100,000 of them (989 KB) held the
// window for most of a minute, and the time grows with their square. 30,000 take seconds, on
// a thread other than the GUI thread: the event loop goes on turning all the while, however
// long the read takes.
void TestUpdateCheck::hostileFeedLeavesTheLoopTurning()
{
    // Each attribute is " aN=\"\"" with N from 0 to 29,999, so no name repeats.
    QByteArray attributes;
    for (int i = 0; i < 30000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    // Puts the many-attribute element just before the version, inside the one item.
    const QByteArray hostile =
        feed("2.0").replace("<sparkle:version>", "<sparkle:conditionalVersion sparkle:beta=\"\""
                                                   + attributes + "/><sparkle:version>");
    // Under 1 MiB, so the size bound from feedBeyondItsBoundIsNotReadWhole cannot be what refuses
    // this feed.
    QVERIFY(hostile.size() < 1024 * 1024);
    const auto manager = makeManager(feeds.serve("hostile.xml", hostile));
    // The element injected above carries sparkle:beta, so beta access is turned on for this check.
    manager->setBetaAccessEnabled(true);
    SignalLog log(manager.get());
    QThread *const guiThread = QThread::currentThread();
    std::atomic<int> readsOnGuiThread{0};
    std::atomic<int> reads{0};
    // Wraps the real readAppcast to count its calls and the threads they run on; the counters are
    // atomics because the reader may run on another thread.
    SoftwareUpdate::ManagerTesting::setAppcastReader(
        *manager, [&](const QByteArray &body, const SoftwareUpdate::AppcastRules &rules) {
            ++reads;
            if (QThread::currentThread() == guiThread)
                ++readsOnGuiThread;
            return SoftwareUpdate::readAppcast(body, rules);
        });

    manager->check(false);
    QVERIFY(
        QTest::qWaitFor([&] { return manager->state() != Manager::CheckingState; }, EventTimeout));
    // Exactly one read, and none on the thread that runs the test's event loop.
    QCOMPARE(reads.load(), 1);
    QCOMPARE(readsOnGuiThread.load(), 0);
    // An element with that many attributes is refused before Qt's reader sees the feed.
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{
                               {Manager::ParseError, "can't read xml data"}}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
}

void TestUpdateCheck::trickledFeedEndsAtTheDeadline_data()
{
    QTest::addColumn<bool>("silent");
    // The same trickle runs once for an asked-for check and once for a silent one.
    QTest::newRow("asked for") << false;
    QTest::newRow("silent") << true;
}

// A byte every 50 ms for two minutes: never silent long enough for the read time-out, so only
// the check's own deadline (a second here) ends it, as any failed check ends. A silent check
// says nothing: when it ended tells.
void TestUpdateCheck::trickledFeedEndsAtTheDeadline()
{
    QFETCH(bool, silent);
    // The head promises 100,000 bytes; the loop then sends 2,400 single bytes 50 ms apart, about
    // 120 s in all and far short of the promise.
    std::vector<peers::PeerStep> script{
        peers::readRequest(), peers::send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")};
    for (int i = 0; i < 2400; ++i) {
        script.push_back(peers::send(" "));
        script.push_back(peers::stall(std::chrono::milliseconds(50)));
    }
    peers::FakePeer peer(script);
    const auto manager =
        makeManager(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(peer.port()));
    // Shrinks the check's deadline to a second, as the comment above says; the trickle's 20 bytes
    // a second stay below the 1024 given here.
    SoftwareUpdate::ManagerTesting::setNetworkBounds(*manager, std::chrono::seconds(1), 1024,
                                                     std::chrono::minutes(1));
    SignalLog log(manager.get());
    QElapsedTimer clock;
    clock.start();
    manager->check(silent);
    QVERIFY(
        QTest::qWaitFor([&] { return manager->state() != Manager::CheckingState; }, EventTimeout));
    // Far from both a loaded machine's lateness past the deadline and the feed's two minutes.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    // A silent check ends without a signal; an asked-for one reports a NetworkError with the code
    // compared below.
    if (silent)
        QCOMPARE(log.names, QStringList());
    else
        QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{
                                   {Manager::NetworkError, "code 110"}}));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
