#include "feedback/httpfetcher.h"

#include "fake_peer.h"
#include "feedback/advertisement.h"
#include "feedback/gamification.h"
#include "feedback/messagecenter.h"
#include "feedbacktesting.h"
#include "http/http_connection_settings.h"
#include "peerfolder.h"
#include "peers.h"

#include <zlib.h>

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <utility>

using namespace vantel::http;
using Feedback::HttpFetcher;
using vantel::advertisement::provider;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run and beyond the fetchers'
// time-outs: a request that never ends still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

const FeedbackTesting::PeerFolder served(QStringLiteral("feedback"));

std::string url(const QString &name)
{
    return served.url(name).toStdString();
}

// GET lines for `name` in the test nginx's access log.
int servedGets(const QString &name)
{
    QFile log(QString::fromStdString(testing::peers().docroot) + "/../nginx-access.log");
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray needle = ("\"GET " + served.relativePath() + "/" + name + " ").toUtf8();
    return log.readAll().count(needle);
}

// An address where nothing listens any more.
std::string closedPortUrl()
{
    return "https://127.0.0.1:" + std::to_string(testing::closedPort()) + "/feed.xml";
}

// `bytes` gzip-coded, as a server sends a body under "Content-Encoding: gzip".
QByteArray gzipped(const QByteArray &bytes)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        qFatal("deflateInit2 failed");
    QByteArray coded(int(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(coded.data());
    z.avail_out = uInt(coded.size());
    const int status = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        qFatal("deflate failed");
    coded.resize(int(z.total_out));
    return coded;
}

// A picture followed by text up to 3 MiB: a banner as long as it is read within 2 MiB.
QByteArray bannerPast2MiB()
{
    QByteArray bytes = QByteArray::fromStdString(FeedbackTesting::pngBytes(120, 40));
    for (int line = 0; bytes.size() < 3 * 1024 * 1024; ++line)
        bytes += "padding line " + QByteArray::number(line) + "\n";
    return bytes;
}

// A 200 answer carrying `body` under the extra header `fields`.
QByteArray okReply(const QByteArray &fields, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" + fields
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Passes every get on and counts the gets of one address (of any, when it is empty) and the
// gets that did not fetch, so that a test tells a download that did not come through from a
// service that took a good one wrongly.
class CountingFetcher : public Feedback::Fetcher
{
public:
    explicit CountingFetcher(std::shared_ptr<Feedback::Fetcher> inner,
                             std::string countedAddress = std::string())
        : mInner(std::move(inner))
        , mCounted(std::move(countedAddress))
    { }

    Feedback::FetchResult get(const std::string &address, std::size_t limit,
                              std::string &body) override
    {
        if (mCounted.empty() || address == mCounted)
            ++counted;
        const Feedback::FetchResult result =
            Feedback::fetchWithin(mInner.get(), address, limit, body);
        if (result != Feedback::FetchResult::Fetched)
            ++failed;
        return result;
    }

    std::atomic<int> counted{0};
    std::atomic<int> failed{0};

private:
    const std::shared_ptr<Feedback::Fetcher> mInner;
    const std::string mCounted;
};

} // namespace

class TestFeedbackNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void messagesOverHttps();
    void failedMessageDownloads_data();
    void failedMessageDownloads();
    void adFeedStates_data();
    void adFeedStates();
    void bannerFetchedOnce();
    void failedBanners_data();
    void failedBanners();
    void logoFetchedOnce();
    void teardownWhileRequestsStall();

private:
    std::unique_ptr<HttpApplicationContext> mContext;
    std::shared_ptr<HttpFetcher> mFetcher;
};

void TestFeedbackNetwork::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackNetwork"));
    Feedback::registerMetaTypes();
    FeedbackTesting::installTestLinks();
    served.serve("messages.xml", "<messages><message><id>A</id><content>a</content></message>"
                                "<message><id>B</id><content>b</content></message></messages>");
    served.serve("ads.xml", QByteArray("<ads><r><a><p><ad id='one' rate='1'><url>https://127.0.0.1:9/o</url>"
                                      "<bannerurl>") + url("banner.png").c_str() +
                               "</bannerurl></ad></p></a></r></ads>");
    served.serve("banner.png", QByteArray::fromStdString(FeedbackTesting::pngBytes(120, 40)));
    served.serve("achievements.xml", QByteArray("<list><a id='c' title='One' limit='1' logo='") +
                                        url("logo.png").c_str() + "'/></list>");
    served.serve("logo.png", QByteArray::fromStdString(FeedbackTesting::pngBytes(300, 150)));
    served.serve("not-xml.txt", "this is no feed");
}

void TestFeedbackNetwork::init()
{
    QSettings().clear();
    mContext = std::make_unique<HttpApplicationContext>();
    mContext->connectionSettings()->caFile = testing::peers().caFile;
    // Short, yet long enough for a TLS handshake under the sanitizers.
    mFetcher = std::make_shared<HttpFetcher>(*mContext, 5000);
}

void TestFeedbackNetwork::cleanup()
{
    FeedbackTesting::waitForFeedJobs(EventTimeout);
    mFetcher.reset();
    mContext.reset();
}

void TestFeedbackNetwork::messagesOverHttps()
{
    // The application's own time-outs: a handshake under a sanitizer on a loaded machine can
    // take longer than the fixture's. A download that fails all the same says so, rather than
    // showing as the failure's delay compared with the success's.
    const auto fetcher = std::make_shared<CountingFetcher>(std::make_shared<HttpFetcher>(*mContext));
    Feedback::MessageCenter center(fetcher, {QString::fromStdString(url("messages.xml")), "sonvex",
                                             "1.2.0.0", "ubuntu-64", 1});
    QSignalSpy received(&center, &Feedback::MessageCenter::messageReceived);
    center.reload();
    QTRY_VERIFY_WITH_TIMEOUT(center.pendingDelay() != -1, EventTimeout);
    QCOMPARE(fetcher->failed.load(), 0);
    QCOMPARE(center.pendingDelay(), Feedback::MessageCenter::retryDelayMs);
    center.reload();
    QTRY_VERIFY_WITH_TIMEOUT(center.pendingDelay() != -1, EventTimeout);
    QCOMPARE(fetcher->failed.load(), 0);
    QCOMPARE(center.pendingDelay(), Feedback::MessageCenter::idleDelayMs);
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(1).at(0).value<Feedback::Message>().id, QStringLiteral("B"));
}

void TestFeedbackNetwork::failedMessageDownloads_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("status 500")
        << QString::fromStdString(testing::peers().httpsUrl("/status/500"));
    QTest::newRow("closed port") << QString::fromStdString(closedPortUrl());
}

void TestFeedbackNetwork::failedMessageDownloads()
{
    QFETCH(QString, address);
    Feedback::MessageCenter center(mFetcher, {address, "sonvex", "1.2.0.0", "ubuntu-64", 1});
    QSignalSpy received(&center, &Feedback::MessageCenter::messageReceived);
    center.reload();
    QTRY_VERIFY_WITH_TIMEOUT(center.pendingDelay() != -1, EventTimeout);
    QCOMPARE(center.pendingDelay(), Feedback::MessageCenter::idleDelayMs);
    QCOMPARE(received.size(), 0);
    QCOMPARE(QSettings().allKeys(), QStringList());
}

void TestFeedbackNetwork::adFeedStates_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("state");
    QTest::newRow("feed") << QString::fromStdString(url("ads.xml")) << int(provider::Loaded);
    QTest::newRow("closed port") << QString::fromStdString(closedPortUrl()) << int(provider::DownloadFailed);
    QTest::newRow("not XML") << QString::fromStdString(url("not-xml.txt")) << int(provider::ParseFailed);
}

void TestFeedbackNetwork::adFeedStates()
{
    QFETCH(QString, address);
    QFETCH(int, state);
    auto states = std::make_shared<QList<int>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto mutex = std::make_shared<QMutex>();
    const std::shared_ptr<HttpFetcher> fetcher = mFetcher;
    provider::start(
        [fetcher](const std::string &u, std::size_t limit, std::string &body) {
            return Feedback::fetchBounded(fetcher.get(), u, limit, body);
        },
        address.toStdString(), "sonvex", "ubuntu-64", "3.0.1.936", "US", "en",
        [=](provider::State s, boost::shared_ptr<provider>) {
            QMutexLocker lock(mutex.get());
            *states << s;
            ++*calls;
        });
    QTRY_COMPARE_WITH_TIMEOUT(calls->load(), 1, EventTimeout);
    QTest::qWait(50);
    QMutexLocker lock(mutex.get());
    QCOMPARE(*states, QList<int>{state});
}

void TestFeedbackNetwork::bannerFetchedOnce()
{
    const int before = servedGets("banner.png");
    // Over the application's context, as the shell makes it.
    const QSharedPointer<Feedback::Advertisement> front = Feedback::Advertisement::create(
        *mContext, "sonvex", "3.0.1.936", QString::fromStdString(url("ads.xml")));
    QSignalSpy initialized(front.data(), &Feedback::Advertisement::initialized);
    QVERIFY(initialized.wait(EventTimeout));
    QSignalSpy retreived(front.data(), &Feedback::Advertisement::retreived);
    front->retreiveIgnoringRestrictions();
    QVERIFY(retreived.wait(EventTimeout));
    front->retreiveIgnoringRestrictions();
    QCOMPARE(retreived.size(), 2);
    QCOMPARE(retreived.at(1).at(0).value<Feedback::Ad>().banner.size(), QSize(120, 40));
    QTRY_COMPARE_WITH_TIMEOUT(servedGets("banner.png"), before + 1, EventTimeout);
}

void TestFeedbackNetwork::failedBanners_data()
{
    QTest::addColumn<QByteArray>("reply"); // empty: nothing listens
    QTest::addColumn<bool>("fetchedAgain");
    QTest::newRow("above 2 MiB")
        << "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3145728\r\n\r\n"
               + QByteArray(3 * 1024 * 1024, 'x')
        << false;
    // Under 2 MiB as sent, past it once decoded: the client ends it with EFAULT after a good open.
    QTest::newRow("gzip, above 2 MiB decoded")
        << okReply("Content-Encoding: gzip\r\n", gzipped(bannerPast2MiB())) << false;
    QTest::newRow("gzip, corrupt")
        << okReply("Content-Encoding: gzip\r\n",
                   gzipped(bannerPast2MiB()).left(10) + QByteArray(4096, '\xff'))
        << false;
    QTest::newRow("status 500")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n") << true;
    QTest::newRow("connection refused") << QByteArray() << true;
}

// A banner whose download failed is asked for again by the next request; bytes that cannot
// become a banner (too large, as sent or decoded, or in a coding that cannot be undone) are asked
// for once in a run, however often the advertisement is chosen, and show no picture.
void TestFeedbackNetwork::failedBanners()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, fetchedAgain);
    std::unique_ptr<testing::FakePeer> peer;
    if (!reply.isEmpty()) {
        peer = std::make_unique<testing::FakePeer>(std::vector<testing::PeerStep>{
            testing::readRequest(), testing::send(reply.toStdString()),
            testing::closeConnection()});
    }
    const unsigned short port = peer ? peer->port() : testing::closedPort();
    const std::string banner = "http://127.0.0.1:" + std::to_string(port) + "/banner.png";
    served.serve("failing-banner-ads.xml",
                 QByteArray("<ads><r><a><p><ad id='one' rate='1'><url>https://127.0.0.1:9/o</url>"
                            "<bannerurl>")
                     + banner.c_str() + "</bannerurl></ad></p></a></r></ads>");
    const auto fetcher = std::make_shared<CountingFetcher>(mFetcher, banner);
    const QSharedPointer<Feedback::Advertisement> front = Feedback::Advertisement::create(
        fetcher, "sonvex", "3.0.1.936", QString::fromStdString(url("failing-banner-ads.xml")));
    QSignalSpy initialized(front.data(), &Feedback::Advertisement::initialized);
    QVERIFY(initialized.wait(EventTimeout));
    QSignalSpy retreived(front.data(), &Feedback::Advertisement::retreived);
    const auto request = [&front] {
        front->retreiveIgnoringRestrictions();
        QVERIFY(FeedbackTesting::waitForFeedJobs(EventTimeout));
        QCoreApplication::processEvents();
    };
    request();
    QCOMPARE(fetcher->counted.load(), 1);
    const std::size_t connections = peer ? peer->connections() : 0;
    for (int i = 0; i < 2; ++i)
        request();
    QCOMPARE(fetcher->counted.load(), fetchedAgain ? 3 : 1);
    if (peer && fetchedAgain)
        QVERIFY(peer->connections() > connections);
    else if (peer)
        QCOMPARE(peer->connections(), connections);
    QCOMPARE(retreived.size(), 0);
}

void TestFeedbackNetwork::logoFetchedOnce()
{
    const int before = servedGets("logo.png");
    const QSharedPointer<Feedback::Gamification> service = Feedback::Gamification::create(
        mFetcher, "https://127.0.0.1:9/achievements",
        QString::fromStdString(url("achievements.xml")), {Base::Clock::steady(), 10});
    QTRY_VERIFY_WITH_TIMEOUT(service->isFeedLoaded(), EventTimeout);
    QSignalSpy unlocked(service.data(), &Feedback::Gamification::unlocked);
    service->increment("c");
    QVERIFY(unlocked.wait(EventTimeout));
    QCOMPARE(unlocked.at(0).at(2).value<Feedback::LogoData>().pixmap.height(), 75);
    QTRY_COMPARE_WITH_TIMEOUT(servedGets("logo.png"), before + 1, EventTimeout);
}

void TestFeedbackNetwork::teardownWhileRequestsStall()
{
    testing::FakePeer stalling({testing::readRequest(), testing::stall()});
    const QString address = QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(stalling.port());
    {
        auto center = std::make_unique<Feedback::MessageCenter>(
            mFetcher, Feedback::MessageCenter::Parameters{address, "sonvex", "1", "ubuntu-64", 1});
        center->reload();
        auto front = Feedback::Advertisement::create(mFetcher, "sonvex", "1", address);
        auto service = Feedback::Gamification::create(mFetcher, address, address);
        QTRY_VERIFY_WITH_TIMEOUT(stalling.connections() >= 3, EventTimeout);
    }
    // The services are gone; the fetcher and the context go next while the peer still stalls.
    mFetcher.reset();
    mContext.reset();
    QCoreApplication::processEvents();
    // The jobs end by their own short time-outs.
    QVERIFY(FeedbackTesting::waitForFeedJobs(EventTimeout));
}

QTEST_MAIN(TestFeedbackNetwork)
#include "tst_feedbacknetwork.moc"
