/*
 * Tests an HTTP probe plugged into NetworkReachability against local peers: an nginx server with
 * fixed routes, a TLS port, a self-signed TLS port, a closed port, and a fake peer that reads one
 * request and then stalls. Each test builds a reachability object, records its signals with
 * SignalLog, starts a round with checkNow, and waits for the "updated" signal before judging
 * reachable() and the order of the signals. Some tests also read nginx's access log to see which
 * addresses were really requested. The context made in initTestCase serves every probe but the one
 * in stoppedContextEndsChecks, which stops a context of its own.
 */
#include "base/httpreachabilityprobe.h"

#include "base/networkreachability.h"

#include "fake_peer.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_stream.h"
#include "peers.h"

#include <QtTest>

#include <boost/property_tree/ptree.hpp>

#include <QUuid>

#include <atomic>
#include <memory>

using Base::HttpReachabilityProbe;
using Base::NetworkReachability;
using namespace std::chrono_literals;
namespace peers = vantel::http::testing;

namespace {

QString httpUrl(const QString &path)
{
    return QString::fromStdString(peers::peers().httpUrl(path.toStdString()));
}

QString nginxAccessLog()
{
    // The access log lies in the folder of the peers file; an empty string when it cannot be read,
    // so a contains check fails rather than the test stopping.
    QFile file(QFileInfo(QString::fromStdString(peers::peersFilePath())).dir().filePath(
        QStringLiteral("nginx-access.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString uniqueMarker()
{
    // A fresh marker in each query string tells this test's requests apart from every earlier one
    // in the shared access log.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Records the object's signals in order, and how many arrive after it is gone.
struct SignalLog
{
    explicit SignalLog(NetworkReachability *object, QObject *receiver)
    {
        // Each signal appends its own word, so the list keeps the order in which the signals
        // arrived: "changed" for reachableChanged, "updated" for reachableUpdated.
        QObject::connect(object, &NetworkReachability::reachableChanged, receiver,
                         [this] { events << QStringLiteral("changed"); });
        QObject::connect(object, &NetworkReachability::reachableUpdated, receiver,
                         [this] { events << QStringLiteral("updated"); });
    }
    // A round ends with "updated", so the tests wait on this count to know that a round is over.
    [[nodiscard]] int updates() const { return events.count(QStringLiteral("updated")); }

    QStringList events;
};

} // namespace

class HttpReachabilityProbeTest : public QObject
{
    Q_OBJECT

private:
    // Rounds repeat only on checkNow within a test; the probe's own time-out ends checks. The
    // process's first TLS connection parses the system's trust store, which takes seconds
    // under the sanitizers' malloc stacks: the time-out leaves room for it.
    QSharedPointer<NetworkReachability> create(const QStringList &addresses,
                                               std::chrono::milliseconds timeout = 8s)
    {
        return NetworkReachability::create(
            std::make_shared<HttpReachabilityProbe>(*mContext, timeout),
            Base::NetworkReachabilitySettings{addresses, 1h, 1h, 60s});
    }

    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;

private slots:
    void initTestCase()
    {
        mContext = std::make_unique<vantel::http::HttpApplicationContext>();
        // Trusting the peers' CA lets the TLS row reach nginx, while the self-signed port stays
        // untrusted and counts as unreachable.
        mContext->connectionSettings()->caFile = peers::peers().caFile;
    }

    void cleanupTestCase() { mContext.reset(); }

    void probeOneAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("reachable");
        const QString closed =
            QStringLiteral("http://127.0.0.1:%1/").arg(peers::closedPort());
        QTest::newRow("nginx 200") << httpUrl("/files/small.txt") << true;
        QTest::newRow("nginx over TLS 200")
            << QString::fromStdString(peers::peers().httpsUrl("/files/small.txt")) << true;
        QTest::newRow("302 chain ending at 200") << httpUrl("/redirect/3") << true;
        QTest::newRow("301 chain ending at 200") << httpUrl("/moved/3") << true;
        // In these rows only a final 200 counts as reachable: 204, 404, 503, a loop, a redirect to
        // a file, a refused connection and an unusable address all give false.
        QTest::newRow("bare 204") << httpUrl("/status/204") << false;
        QTest::newRow("redirect loop") << httpUrl("/redirect/loop") << false;
        QTest::newRow("redirect to a file") << httpUrl("/to-file") << false;
        QTest::newRow("nginx 404") << httpUrl("/status/404") << false;
        QTest::newRow("nginx 503") << httpUrl("/status/503") << false;
        QTest::newRow("closed port") << closed << false;
        QTest::newRow("untrusted certificate")
            << QStringLiteral("https://127.0.0.1:%1/files/small.txt")
                   .arg(peers::peers().httpsSelfSignedPort)
            << false;
        QTest::newRow("not http") << QStringLiteral("ftp://127.0.0.1/") << false;
        QTest::newRow("not an address") << QStringLiteral("no address at all") << false;
    }

    // A round that finds the network gone says so before it says it has ended; one that
    // finds it still there only says it has ended. Nothing is said before the first round.
    void probeOneAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, reachable);
        const auto object = create({address});
        SignalLog log(object.data(), this);
        // Lets any signal queued during creation arrive first, so the empty-log check also covers
        // those.
        QCoreApplication::processEvents();
        QVERIFY(object->reachable());
        QVERIFY(log.events.isEmpty());

        object->checkNow();
        // The 10 s wait is longer than the probe's 8 s default time-out, so even a round that
        // times out still ends inside it.
        QTRY_COMPARE_WITH_TIMEOUT(log.updates(), 1, 10000);
        QCOMPARE(object->reachable(), reachable);
        const QStringList expected = reachable ? QStringList{"updated"}
                                               : QStringList{"changed", "updated"};
        QCOMPARE(log.events, expected);
    }

    // The peer takes the request and never answers: the probe's time-out ends the check.
    void silentPeerTimesOut()
    {
        // The peer reads the request and never answers; the 300 ms time-out keeps the test short.
        peers::FakePeer peer({peers::readRequest(), peers::stall()});
        const auto object =
            create({QStringLiteral("http://127.0.0.1:%1/").arg(peer.port())}, 300ms);
        SignalLog log(object.data(), this);
        object->checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(log.updates(), 1, 10000);
        QVERIFY(!object->reachable());
        QCOMPARE(log.events, (QStringList{"changed", "updated"}));
    }

    void laterAddressOnlyAfterFailure()
    {
        const QString first = uniqueMarker();
        const QString second = uniqueMarker();
        const QString third = uniqueMarker();
        // With a 404 first, a 200 second and a 200 third, the round stops at the first success:
        // the log shows HEAD requests for the first two and none for the third.
        const auto object = create({httpUrl("/status/404?" + first),
                                    httpUrl("/files/small.txt?" + second),
                                    httpUrl("/files/small.txt?" + third)});
        SignalLog log(object.data(), this);
        object->checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(log.updates(), 1, 10000);
        QVERIFY(object->reachable());
        QCOMPARE(log.events, QStringList{"updated"});
        const QString accessLog = nginxAccessLog();
        QVERIFY(accessLog.contains("HEAD /status/404?" + first));
        QVERIFY(accessLog.contains("HEAD /files/small.txt?" + second));
        QVERIFY(!accessLog.contains(third));
    }

    void emptyListIsUnreachable()
    {
        // A round with no address at all still ends with "updated", and reports the network gone.
        const auto object = create({});
        SignalLog log(object.data(), this);
        object->checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(log.updates(), 1, 10000);
        QVERIFY(!object->reachable());
        QCOMPARE(log.events, (QStringList{"changed", "updated"}));
    }

    // Two requests in a row make two probes; the second finds nothing new.
    void twoChecksTwoProbes()
    {
        const QString marker = uniqueMarker();
        const auto object = create({httpUrl("/status/404?" + marker)});
        SignalLog log(object.data(), this);
        // Both checks are started before the first one ends; the second round finds the same
        // value, so it adds "updated" without a second "changed".
        object->checkNow();
        object->checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(log.updates(), 2, 10000);
        QVERIFY(!object->reachable());
        QCOMPARE(log.events, (QStringList{"changed", "updated", "updated"}));
        // nginx may write its log after the answer, so the count is polled until both requests are
        // there.
        QTRY_COMPARE_WITH_TIMEOUT(nginxAccessLog().count(marker), 2, 5000);
    }

    void silentPeerBlocksNothing_data()
    {
        QTest::addColumn<bool>("keepProbe");
        QTest::newRow("probe goes with the object") << false;
        QTest::newRow("probe outlives the object and times out") << true;
    }

    // While a check hangs on the silent peer, the GUI thread and the client's IO thread go
    // on; destroying the object does not wait for the check, and nothing is said afterwards.
    void silentPeerBlocksNothing()
    {
        QFETCH(bool, keepProbe);
        peers::FakePeer peer({peers::readRequest(), peers::stall()});
        // With keepProbe the test holds the probe past the object, with a 500 ms time-out; without
        // it the probe is released below and its 60 s time-out never comes during the test.
        auto probe = std::make_shared<HttpReachabilityProbe>(*mContext, keepProbe ? 500ms : 60s);
        auto object = NetworkReachability::create(
            probe, Base::NetworkReachabilitySettings{
                       {QStringLiteral("http://127.0.0.1:%1/").arg(peer.port())}, 1h, 1h, 60s});
        SignalLog log(object.data(), this);
        if (!keepProbe)
            probe.reset();
        object->checkNow();
        // Once the peer has the request, the check is hanging on it for the rest of the test.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), std::size_t(1), 10000);

        bool queuedRan = false;
        // A queued call that runs proves that the GUI thread's event loop is not blocked by the
        // hanging check.
        QMetaObject::invokeMethod(this, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(queuedRan, 5000);

        boost::property_tree::iptree options;
        options.put("host", peers::peers().host);
        // A separate stream on the same IO context fetches a file; a status of 200 proves that the
        // client's IO thread still serves. An error or a stream already gone stores 1, and a
        // missing result stores 2.
        const auto other = vantel::http::detail::HttpStream::create(mContext->ioContext(), options);
        auto otherStatus = std::make_shared<std::atomic<unsigned>>(0);
        other->open(peers::peers().host, std::to_string(peers::peers().httpPort),
                    "/files/small.txt",
                    [weak = boost::weak_ptr<vantel::http::detail::HttpStream>(other),
                     otherStatus](const boost::system::error_code &error) {
                        const auto stream = weak.lock();
                        otherStatus->store(error || !stream ? 1 : stream->result().value_or(2));
                    });
        QTRY_COMPARE_WITH_TIMEOUT(otherStatus->load(), 200u, 10000);
        other->closeSocket();

        // Still one request: the probe neither retried nor opened a second connection while the
        // other work went on.
        QCOMPARE(peer.requests().size(), std::size_t(1));
        QVERIFY(log.events.isEmpty());
        QElapsedTimer clock;
        clock.start();
        // Destroying the object returns at once, and no instance is left registered afterwards.
        object.reset();
        // Far below the probe's time-out without the kept probe: nothing waited for the peer.
        QVERIFY(keepProbe || clock.elapsed() < 30000);
        QVERIFY(!NetworkReachability::instance());
        // Waits past the kept probe's 500 ms time-out, so that a late answer would show up as an
        // event.
        QTest::qWait(1000);
        QVERIFY(log.events.isEmpty());
    }

    // The application's quit: a check hanging on the silent peer is closed at once, its
    // callback dropped unanswered as when the probe goes, and a later check answers false
    // without connecting.
    void stoppedContextEndsChecks()
    {
        peers::FakePeer peer({peers::readRequest(), peers::stall()});
        vantel::http::HttpApplicationContext context;
        HttpReachabilityProbe probe(context, 60s);
        const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(peer.port());
        // The callback holds the only other owner of `held`; once the callback is dropped the weak
        // pointer expires, which is how the test sees the callback discarded without being called.
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> outstanding = held;
        probe.check(address, [held](bool) {});
        held.reset();
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), std::size_t(1), 10000);

        // Stopping requests closes the hanging check at once, well within the 60 s time-out.
        context.stopRequests();
        QTRY_VERIFY_WITH_TIMEOUT(outstanding.expired(), 2000);
        int answer = -1;
        probe.check(address, [&answer](bool reachable) { answer = reachable ? 1 : 0; });
        // Compared right after the call: the answer came back before check returned.
        QCOMPARE(answer, 0);
        QTest::qWait(200);
        // Still one connection after 200 ms: the second check answered without connecting.
        QCOMPARE(peer.connections(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(HttpReachabilityProbeTest)
#include "tst_httpreachabilityprobe.moc"
