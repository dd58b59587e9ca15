/*
 * Drives the advertisement front end against files served in memory and a manual clock. It checks
 * when ads are rationed, how banners are downloaded, cached and rejected, and what happens when
 * the feed fails or the front goes away. Each test starts from cleared settings, a fresh
 * ServedFiles that already serves a 120×40 PNG at bannerUrl, a clock at 1,000,000 ms, and run
 * count 3. makeFront serves a one-ad feed and waits for initialized before returning the front.
 * Tests then count retreived emissions with a QSignalSpy and banner downloads with requestsFor.
 */
#include "feedback/advertisement.h"

#include "feedback/launchstatistics.h"
#include "feedback/message.h"
#include "feedbacktesting.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Feedback::Ad;
using Feedback::Advertisement;
using FeedbackTesting::ServedFiles;

namespace {

// Events a loaded machine may delay; the faults these tests catch never come at all.
constexpr int EventTimeoutMs = 120000;

const std::string feedUrl = "https://127.0.0.1:9/app/advertisement/sonvex.xml";
const std::string bannerUrl = "https://127.0.0.1:9/banners/one.png";

// Builds a feed of one ad, id 'one' at rate 1, with the banner address spliced in unescaped; the
// non-ASCII text lets bannerIsFetchedOnce check that it arrives intact.
std::string feedWithBanner(const std::string &banner)
{
    return "<ads><r><a><p><ad id='one' rate='1'><url>https://127.0.0.1:9/offer</url>"
           "<text>Grüße</text><bannerurl>" + banner + "</bannerurl></ad></p></a></r></ads>";
}

// Reads the first argument of the index-th emission as an Ad, which works only because
// initTestCase registers the types through registerMetaTypes.
Ad adAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<Ad>();
}

} // namespace

class TestAdvertisement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rationing_data();
    void rationing();
    void disabledRequestsDoNotStamp();
    void requestBeforeFeedStamps();
    void bannerIsFetchedOnce();
    void failedBannerIsFetchedAgain();
    void badBanners_data();
    void badBanners();
    void requestsWhileBannerLoadsEachFetchIt();
    void onlyTheLastBannersAreKept();
    void bannerlessAdIsNeverEmitted();
    void failedFeedGivesNoAds();
    void destroyedWhileBannerLoads();
    void instanceFollowsOwner();

private:
    // A front whose feed has one advertisement with `banner`, once the feed has loaded.
    QSharedPointer<Advertisement> makeFront(const std::string &banner = bannerUrl);
    void setRun(int run);

    // Serves the feed and banners in memory: hold makes a download wait until release, and
    // requestsFor counts the downloads of one address.
    std::shared_ptr<ServedFiles> mFiles;
    // Shared with every front a test makes, so advance moves the time rationing sees; it counts
    // milliseconds, which is why rationing multiplies its seconds by 1000.
    std::shared_ptr<Base::ManualClock> mClock;
};

void TestAdvertisement::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackAdvertisement"));
    // Without this registration QSignalSpy could not record Ad arguments and adAt could not read
    // them back.
    Feedback::registerMetaTypes();
}

void TestAdvertisement::init()
{
    // Clears what earlier tests stored, including the run count that setRun writes.
    QSettings().clear();
    mFiles = std::make_shared<ServedFiles>();
    mClock = std::make_shared<Base::ManualClock>();
    mClock->advance(1000000);
    mFiles->serve(bannerUrl, FeedbackTesting::pngBytes(120, 40));
    // By the rationing rows, run 3 with a visible front is the first case in which a plain
    // retreive can emit; requestBeforeFeedStamps and disabledRequestsDoNotStamp depend on it.
    setRun(3);
}

void TestAdvertisement::cleanup()
{
    // Lets any download a test left on hold finish, so that waitForFeedJobs can drain the jobs
    // before the next test replaces mFiles.
    mFiles->release();
    FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
}

void TestAdvertisement::setRun(int run)
{
    QSettings().setValue(QStringLiteral("Notification/runCount"), run);
    // Drops the run count LaunchStatistics holds, so that the value just written is read again.
    Feedback::LaunchStatistics::resetRunCountForTesting();
}

QSharedPointer<Advertisement> TestAdvertisement::makeFront(const std::string &banner)
{
    mFiles->serve(feedUrl, feedWithBanner(banner));
    QSharedPointer<Advertisement> front = Advertisement::create(
        mFiles, "sonvex", "3.0.1.936", QString::fromStdString(feedUrl), mClock);
    // The spy is attached only after create returns, so initialized must come from a later event;
    // on timeout the null pointer makes the caller's QVERIFY fail.
    QSignalSpy initialized(front.data(), &Advertisement::initialized);
    if (!initialized.wait(EventTimeoutMs))
        return {};
    return front;
}

void TestAdvertisement::rationing_data()
{
    // Steps "seconds:emitted", each advancing the clock and then asking once.
    QTest::addColumn<int>("run");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("steps");
    QTest::newRow("run 1") << 1 << true << "0:0 200:0";
    QTest::newRow("run 2") << 2 << true << "0:0 200:0";
    // The refused request at 30 s does not restart the wait: 1 s later, 31 s after the last
    // emission, the request passes.
    QTest::newRow("run 3 visible: 30 s refused, 31 s passes") << 3 << true << "0:1 30:0 1:1 31:1";
    QTest::newRow("run 3 hidden") << 3 << false << "0:0 500:0";
    QTest::newRow("run 9 hidden") << 9 << false << "0:0 500:0";
    // Hidden fronts from run 10 need more than 180 s between emissions, while runs 3 and 9 hidden
    // emit nothing at all.
    QTest::newRow("run 10 hidden: 180 s refused, 181 s passes") << 10 << false << "0:1 180:0 1:1";
    QTest::newRow("run 10 visible") << 10 << true << "0:1 31:1";
}

void TestAdvertisement::rationing()
{
    QFETCH(int, run);
    QFETCH(bool, visible);
    QFETCH(QString, steps);
    const QSharedPointer<Advertisement> front = makeFront();
    QVERIFY(front);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    // Fill the banner cache first, so that every passing request answers at once.
    front->retreiveIgnoringRestrictions();
    QVERIFY(retreived.wait(EventTimeoutMs));
    // The first step of each row asks at this same clock time, so a "0:1" there shows that the
    // unrestricted request set no rationing time of its own.
    retreived.clear();

    // Run and visibility are changed after loading, so they are read when retreive decides, not
    // when the front is made.
    setRun(run);
    front->setVisible(visible);
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QStringList parts = step.split(QLatin1Char(':'));
        // Steps are in seconds; the clock counts milliseconds.
        mClock->advance(parts.at(0).toLongLong() * 1000);
        front->retreive();
        // No wait is needed here, because with the banner cached a passing request emits before
        // retreive returns.
        QVERIFY2(retreived.size() == parts.at(1).toInt(), qPrintable(step));
        retreived.clear();
    }
}

void TestAdvertisement::disabledRequestsDoNotStamp()
{
    const QSharedPointer<Advertisement> front = makeFront();
    QVERIFY(front);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    QSignalSpy enabledChanged(front.data(), &Advertisement::adEnabledChanged);
    front->setEnabled(false);
    // Setting the same state again must not emit adEnabledChanged a second time.
    front->setEnabled(false);
    QCOMPARE(enabledChanged.size(), 1);

    // Refused because disabled; had it set the rationing time, the request after re-enabling at
    // the same clock time would be refused too.
    front->retreive();
    // Unrestricted requests still fill the cache but emit nothing.
    front->retreiveIgnoringRestrictions();
    // Waits for the download, then for the job and a short pause, so that a late emission would
    // still be counted.
    QTRY_COMPARE_WITH_TIMEOUT(mFiles->requestsFor(bannerUrl), 1, EventTimeoutMs);
    FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
    QTest::qWait(20);
    QCOMPARE(retreived.size(), 0);

    front->setEnabled(true);
    front->retreive();
    // Emitted at once from the cache filled while disabled, with no second download.
    QCOMPARE(retreived.size(), 1);
    QCOMPARE(mFiles->requestsFor(bannerUrl), 1);
}

void TestAdvertisement::requestBeforeFeedStamps()
{
    mFiles->serve(feedUrl, feedWithBanner(bannerUrl));
    // Holding the feed makes the next retreive arrive before the front is initialized.
    mFiles->hold(feedUrl);
    const QSharedPointer<Advertisement> front = Advertisement::create(
        mFiles, "sonvex", "3.0.1.936", QString::fromStdString(feedUrl), mClock);
    QSignalSpy initialized(front.data(), &Advertisement::initialized);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    // Nothing can be shown yet, but this early request still sets the rationing time.
    front->retreive();
    mFiles->release();
    QVERIFY(initialized.wait(EventTimeoutMs));

    // 10 s after the early request is inside the 30 s interval, so nothing is emitted and no
    // banner is fetched.
    mClock->advance(10000);
    front->retreive();
    FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
    QTest::qWait(20);
    QCOMPARE(retreived.size(), 0);
    QCOMPARE(mFiles->requestsFor(bannerUrl), 0);

    // Brings the total to 31 s after the early request, which passes.
    mClock->advance(21000);
    front->retreive();
    QVERIFY(retreived.wait(EventTimeoutMs));
}

void TestAdvertisement::bannerIsFetchedOnce()
{
    const QSharedPointer<Advertisement> front = makeFront();
    QVERIFY(front);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);

    front->retreiveIgnoringRestrictions();
    // The first request emits only when the banner download ends, not during the call.
    QCOMPARE(retreived.size(), 0);
    QVERIFY(retreived.wait(EventTimeoutMs));
    front->retreiveIgnoringRestrictions();
    // The second request answers from the cache within the call, without another download.
    QCOMPARE(retreived.size(), 2);
    QCOMPARE(mFiles->requestsFor(bannerUrl), 1);

    for (int i = 0; i < 2; ++i) {
        const Ad ad = adAt(retreived, i);
        QVERIFY(ad.valid);
        QCOMPARE(ad.id, QStringLiteral("one"));
        QCOMPARE(ad.url, QStringLiteral("https://127.0.0.1:9/offer"));
        QCOMPARE(ad.text, QStringLiteral("Grüße"));
        QCOMPARE(ad.banner.size(), QSize(120, 40));
    }
}

// Nothing is remembered of a failed download: each accepted request tries again, and once the
// banner is there it is shown.
void TestAdvertisement::failedBannerIsFetchedAgain()
{
    const std::string missing = "https://127.0.0.1:9/banners/missing.png";
    const QSharedPointer<Advertisement> front = makeFront(missing);
    QVERIFY(front);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        front->retreiveIgnoringRestrictions();
        // Each attempt downloads again, so the count rises with the attempt number.
        QTRY_COMPARE_WITH_TIMEOUT(mFiles->requestsFor(missing), attempt, EventTimeoutMs);
        FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
        QTest::qWait(20);
        QCOMPARE(retreived.size(), 0);
    }

    // Once served, the third download succeeds and the fourth request comes from the cache,
    // leaving three downloads in all.
    mFiles->serve(missing, FeedbackTesting::pngBytes(120, 40));
    front->retreiveIgnoringRestrictions();
    QVERIFY(retreived.wait(EventTimeoutMs));
    QCOMPARE(adAt(retreived, 0).banner.size(), QSize(120, 40));
    front->retreiveIgnoringRestrictions();
    QCOMPARE(retreived.size(), 2);
    QCOMPARE(mFiles->requestsFor(missing), 3);
}

void TestAdvertisement::badBanners_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a picture") << QByteArray("plain text, no picture");
    // One pixel wider than the 4096 px the row name gives as the limit.
    QTest::newRow("wider than 4096 px")
        << QByteArray::fromStdString(FeedbackTesting::pngBytes(4097, 1));
    // One byte over pictureSizeLimit.
    QTest::newRow("above 2 MiB") << QByteArray(int(Feedback::pictureSizeLimit) + 1, 'x');
}

// An advertisement whose picture cannot be shown is not offered at all: the window would show
// an empty box in its place. Such bytes never become a picture, so they are remembered and the
// banner costs one download per run, not one per request.
void TestAdvertisement::badBanners()
{
    QFETCH(QByteArray, bytes);
    mFiles->serve(bannerUrl, bytes.toStdString());
    const QSharedPointer<Advertisement> front = makeFront();
    QVERIFY(front);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    // Three requests, each allowed to finish, must cause one download in all.
    for (int request = 0; request < 3; ++request) {
        front->retreiveIgnoringRestrictions();
        FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
        QTest::qWait(20);
    }
    QCOMPARE(retreived.size(), 0);
    QCOMPARE(mFiles->requestsFor(bannerUrl), 1);
}

// A request that misses the cache downloads, also while an earlier download of the same banner
// runs; each emits when its download ends, and the cache answers from then on.
void TestAdvertisement::requestsWhileBannerLoadsEachFetchIt()
{
    const QSharedPointer<Advertisement> front = makeFront();
    QVERIFY(front);
    mFiles->hold(bannerUrl);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    front->retreiveIgnoringRestrictions();
    front->retreiveIgnoringRestrictions();
    // Both requests download, since neither finds the banner cached while the first one is held.
    QTRY_COMPARE_WITH_TIMEOUT(mFiles->requestsFor(bannerUrl), 2, EventTimeoutMs);
    QCOMPARE(retreived.size(), 0);
    mFiles->release();
    QTRY_COMPARE_WITH_TIMEOUT(retreived.size(), 2, EventTimeoutMs);
    front->retreiveIgnoringRestrictions();
    // The third request is answered within the call from the cache.
    QCOMPARE(retreived.size(), 3);
    QCOMPARE(mFiles->requestsFor(bannerUrl), 2);
}

// Each banner seen stays in memory only while it is among the last few used; an older one is
// fetched again when it comes round.
void TestAdvertisement::onlyTheLastBannersAreKept()
{
    // Two more places than bannersKept, each with its own banner, so banner 0 has been pushed out
    // by the time it is asked again.
    const int count = Advertisement::bannersKept + 2;
    std::string places;
    for (int i = 0; i < count; ++i) {
        const std::string banner = "https://127.0.0.1:9/banners/" + std::to_string(i) + ".png";
        places += "<p id='" + std::to_string(i) + "'><ad id='" + std::to_string(i)
            + "' rate='1'><url>https://127.0.0.1:9/offer</url><text>Offer</text><bannerurl>"
            + banner + "</bannerurl></ad></p>";
        mFiles->serve(banner, FeedbackTesting::pngBytes(120, 40));
    }
    mFiles->serve(feedUrl, "<ads><r><a>" + places + "</a></r></ads>");
    const QSharedPointer<Advertisement> front = Advertisement::create(
        mFiles, "sonvex", "3.0.1.936", QString::fromStdString(feedUrl), mClock);
    QSignalSpy initialized(front.data(), &Advertisement::initialized);
    QVERIFY(initialized.wait(EventTimeoutMs));
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    // The argument to retreiveIgnoringRestrictions picks the place by its id attribute. wait
    // returns false when the signal was already emitted inside the call, as for a cached banner,
    // so an emission already in the spy also counts.
    const auto ask = [&](int place) {
        front->retreiveIgnoringRestrictions(QString::number(place));
        return retreived.wait(EventTimeoutMs) || retreived.size() > 0;
    };
    for (int i = 0; i < count; ++i) {
        QVERIFY(ask(i));
        retreived.clear();
    }
    const auto requests = [this](int place) {
        return mFiles->requestsFor("https://127.0.0.1:9/banners/" + std::to_string(place) + ".png");
    };
    // The banner asked last is still kept, so it comes without a download.
    front->retreiveIgnoringRestrictions(QString::number(count - 1));
    QCOMPARE(retreived.size(), 1); // from memory, at once
    QCOMPARE(requests(count - 1), 1);
    retreived.clear();
    // Banner 0 is the oldest and was dropped, so asking for it again downloads it a second time.
    QVERIFY(ask(0));
    QCOMPARE(requests(0), 2);
}

void TestAdvertisement::bannerlessAdIsNeverEmitted()
{
    // An ftp banner address is never downloaded, and the ad that is left without a banner is never
    // emitted.
    const QSharedPointer<Advertisement> front = makeFront("ftp://127.0.0.1:9/banner.png");
    QVERIFY(front);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    front->retreiveIgnoringRestrictions();
    FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
    QTest::qWait(20);
    QCOMPARE(retreived.size(), 0);
    QCOMPARE(mFiles->requestCount(), 1); // the feed only
}

void TestAdvertisement::failedFeedGivesNoAds()
{
    // init serves only the banner, so the feed download fails.
    const QSharedPointer<Advertisement> front = Advertisement::create(
        mFiles, "sonvex", "3.0.1.936", QString::fromStdString(feedUrl), mClock);
    QSignalSpy initialized(front.data(), &Advertisement::initialized);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    QTRY_COMPARE_WITH_TIMEOUT(mFiles->requestsFor(feedUrl), 1, EventTimeoutMs);
    // Gives the failed feed time to be handled before asking.
    QTest::qWait(50);
    front->retreiveIgnoringRestrictions();
    QCOMPARE(initialized.size(), 0);
    QCOMPARE(retreived.size(), 0);
}

void TestAdvertisement::destroyedWhileBannerLoads()
{
    QSharedPointer<Advertisement> front = makeFront();
    QVERIFY(front);
    mFiles->hold(bannerUrl);
    QSignalSpy retreived(front.data(), &Advertisement::retreived);
    front->retreiveIgnoringRestrictions();
    QTRY_COMPARE_WITH_TIMEOUT(mFiles->requestsFor(bannerUrl), 1, EventTimeoutMs);
    // The front is gone before its held download is released.
    front.reset();
    mFiles->release();
    FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
    // Delivers any queued emission, which must not reach the spy.
    QCoreApplication::processEvents();
    QCOMPARE(retreived.size(), 0);
}

void TestAdvertisement::instanceFollowsOwner()
{
    QSharedPointer<Advertisement> front = Advertisement::create(
        mFiles, "sonvex", "3.0.1.936", QString::fromStdString(feedUrl), mClock);
    // instance is the front while its owning pointer lives, and null once that pointer is reset.
    QCOMPARE(Advertisement::instance(), front.data());
    front.reset();
    QCOMPARE(Advertisement::instance(), nullptr);
}

QTEST_MAIN(TestAdvertisement)
#include "tst_advertisement.moc"
