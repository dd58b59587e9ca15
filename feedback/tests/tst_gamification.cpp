/*
 * Tests Gamification, which loads an achievements XML feed from in-memory ServedFiles and keeps
 * per-id counters in QSettings under "Gamification/". It emits unlocked with an id, title, logo
 * and page when a counter reaches an entry's limit, and announcements are spaced out by a manual
 * clock. init serves the feed and many crafted logos for each test. makeService creates a service
 * and waits for its feed to load. cleanup releases held files and waits for background feed jobs.
 * The tests cover counting rules, spacing, bounds on logo decoding and peak memory, the
 * achievements page address, and limits on the feed's XML.
 */
#include "feedback/gamification.h"

#include "base/tests/helpers/hostilexml.h"
#include "bannershapes.h"
#include "feedbacktesting.h"

#include <QSettings>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using Feedback::Gamification;
using Feedback::LogoData;
using FeedbackTesting::ServedFiles;

namespace {

// Events a loaded machine may delay; the faults these tests catch never come at all.
constexpr int EventTimeoutMs = 120000;

const std::string feedUrl = "https://127.0.0.1:9/app/achievements.xml";
const std::string logo5 = "https://127.0.0.1:9/logos/5.png";
const std::string logo10 = "https://127.0.0.1:9/logos/10.png";
const std::string logoShare = "https://127.0.0.1:9/logos/share.png";
const std::string logoHuge = "https://127.0.0.1:9/logos/huge.png";
const std::string logoIcon = "https://127.0.0.1:9/logos/claims.ico";
const std::string logoScreen = "https://127.0.0.1:9/logos/screen.gif";
const std::string logoIconPng = "https://127.0.0.1:9/logos/holds-png.ico";
const std::string logoSvg = "https://127.0.0.1:9/logos/drawing.svg";
const std::string logoScans = "https://127.0.0.1:9/logos/scans.jpg";
const std::string logoLongData = "https://127.0.0.1:9/logos/long-data.png";
const std::string logoDeep = "https://127.0.0.1:9/logos/deep.png";
const std::string logoWide = "https://127.0.0.1:9/logos/wide.png";
const std::string logoCmyk = "https://127.0.0.1:9/logos/cmyk.jpg";
const std::string logoHidden = "https://127.0.0.1:9/logos/hidden.jpg";
const std::string logoBigScreen = "https://127.0.0.1:9/logos/big-screen.gif";
const std::string logoRunsOn = "https://127.0.0.1:9/logos/runs-on.png";
const std::string logoIconRunsOn = "https://127.0.0.1:9/logos/runs-on.ico";
const std::string logoRefined = "https://127.0.0.1:9/logos/refined.jpg";
const QString pageUrl = QStringLiteral("https://127.0.0.1:9/achievements");

// Three "convert" entries: limit 5, limit 10, and a second limit-10 entry that must lose to the
// first. "share" has a non-web url, "local" a file logo, and the last entry has no id.
const std::string feed =
    "<achievements>\n"
    " <a id=\"convert\" title=\"Five\" logo=\"https://127.0.0.1:9/logos/5.png\" limit=\"5\"/>\n"
    " <a id=\"convert\" title=\"Ten\" logo=\"https://127.0.0.1:9/logos/10.png\" url=\"https://127.0.0.1:9/ten\" limit=\"10\"/>\n"
    " <a id=\"convert\" title=\"Ten again\" logo=\"https://127.0.0.1:9/logos/5.png\" limit=\"10\"/>\n"
    " <a id=\"share\" title=\"Sharer\" logo=\"https://127.0.0.1:9/logos/share.png\" url=\"javascript:x\" limit=\"1\"/>\n"
    " <a id=\"huge\" title=\"Huge\" logo=\"https://127.0.0.1:9/logos/huge.png\" limit=\"1\"/>\n"
    " <a id=\"icon\" title=\"Icon\" logo=\"https://127.0.0.1:9/logos/claims.ico\" limit=\"1\"/>\n"
    " <a id=\"screen\" title=\"Screen\" logo=\"https://127.0.0.1:9/logos/screen.gif\" limit=\"1\"/>\n"
    " <a id=\"icon-png\" title=\"Icon PNG\" logo=\"https://127.0.0.1:9/logos/holds-png.ico\" limit=\"1\"/>\n"
    " <a id=\"svg\" title=\"SVG\" logo=\"https://127.0.0.1:9/logos/drawing.svg\" limit=\"1\"/>\n"
    " <a id=\"scans\" title=\"Scans\" logo=\"https://127.0.0.1:9/logos/scans.jpg\" limit=\"1\"/>\n"
    " <a id=\"long-data\" title=\"Long data\" logo=\"https://127.0.0.1:9/logos/long-data.png\" limit=\"1\"/>\n"
    " <a id=\"deep\" title=\"Deep\" logo=\"https://127.0.0.1:9/logos/deep.png\" limit=\"1\"/>\n"
    " <a id=\"wide\" title=\"Wide\" logo=\"https://127.0.0.1:9/logos/wide.png\" limit=\"1\"/>\n"
    " <a id=\"cmyk\" title=\"CMYK\" logo=\"https://127.0.0.1:9/logos/cmyk.jpg\" limit=\"1\"/>\n"
    " <a id=\"hidden\" title=\"Hidden\" logo=\"https://127.0.0.1:9/logos/hidden.jpg\" limit=\"1\"/>\n"
    " <a id=\"big-screen\" title=\"Big screen\" logo=\"https://127.0.0.1:9/logos/big-screen.gif\" limit=\"1\"/>\n"
    " <a id=\"runs-on\" title=\"Runs on\" logo=\"https://127.0.0.1:9/logos/runs-on.png\" limit=\"1\"/>\n"
    " <a id=\"icon-runs-on\" title=\"Icon runs on\" logo=\"https://127.0.0.1:9/logos/runs-on.ico\" limit=\"1\"/>\n"
    " <a id=\"refined\" title=\"Refined\" logo=\"https://127.0.0.1:9/logos/refined.jpg\" limit=\"1\"/>\n"
    " <a id=\"local\" title=\"Local\" logo=\"file:///etc/passwd\" limit=\"1\"/>\n"
    " <a title=\"Nameless\" limit=\"2\"/>\n"
    "</achievements>\n";

// One unlocked emission with its logo reduced to the pixmap's size, so rows can compare it
// directly.
struct Announcement
{
    QString id;
    QString title;
    QSize logoSize;
    QString page;
};

// Reads each recorded emission by position: id, title, LogoData, page.
QList<Announcement> announcements(const QSignalSpy &spy)
{
    QList<Announcement> result;
    for (const QList<QVariant> &arguments : spy)
        result << Announcement{arguments.at(0).toString(), arguments.at(1).toString(),
                               arguments.at(2).value<LogoData>().pixmap.size(),
                               arguments.at(3).toString()};
    return result;
}

QStringList titlesOf(const QSignalSpy &spy)
{
    QStringList titles;
    for (const Announcement &a : announcements(spy))
        titles << a.title;
    return titles;
}

// The ids listed in an achievements page address ("" when it lists none).
QString listedIds(const QString &page)
{
    // Without an "achievements" item this yields an empty string, and Base64 of that decodes to
    // "". Ids come back joined by '&', as in "convert&convert&share".
    const QString encoded =
        QUrlQuery(QUrl(page)).queryItemValue(QStringLiteral("achievements"), QUrl::FullyDecoded);
    return QString::fromLatin1(QByteArray::fromBase64(encoded.toLatin1()));
}

} // namespace

class TestGamification : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void incrementAnnouncesAtTheLimitOnce();
    void setAnnouncesEveryLimitInOrder();
    void setNeverLowers();
    void resetAnnouncesAgain();
    void repeatedEntriesKeepTheFirst();
    void logosOfEveryKind_data();
    void logosOfEveryKind();
    void achievementsUrl_data();
    void achievementsUrl();
    void incrementDuringFeedLoad();
    void failedFeedKnowsNothing();
    void destroyedWhileLogoLoads();
    void boundedFeeds_data();
    void boundedFeeds();

private:
    QSharedPointer<Gamification> makeService(const QString &page = pageUrl);

    // Replaced in every init and shared with each service, so request counts and held files belong
    // to one test only.
    std::shared_ptr<ServedFiles> mFiles;
    std::shared_ptr<Base::ManualClock> mClock;
};

void TestGamification::initTestCase()
{
    // QSettings() stores under these names, so init's clear() wipes only this test's counters.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackGamification"));
    FeedbackTesting::installTestLinks();
}

void TestGamification::init()
{
    // Every test starts with no counters, since counters persist in settings across service
    // instances.
    QSettings().clear();
    mFiles = std::make_shared<ServedFiles>();
    mFiles->serve(feedUrl, feed);
    // 300x150 becomes 150x75 in logosOfEveryKind: logos are scaled to 75 px high, keeping their
    // aspect.
    mFiles->serve(logo5, FeedbackTesting::pngBytes(300, 150));
    // 20x20 becomes 75x75 in repeatedEntriesKeepTheFirst.
    mFiles->serve(logo10, FeedbackTesting::pngBytes(20, 20));
    mFiles->serve(logoShare, "no picture");
    // One pixel taller than 4096, which the logosOfEveryKind row expects to be refused.
    mFiles->serve(logoHuge, FeedbackTesting::pngBytes(10, 4097));
    // Qt's icon reader would allocate the claimed 3 GB before reading the entry.
    mFiles->serve(logoIcon, BannerShapes::icon({64, 32}, 0xB9000676));
    // One pixel drawn on a screen taller than the limit, which Qt's reader would allocate.
    mFiles->serve(logoScreen, BannerShapes::gifWithScreen({100, 5000}, false));
    // The icon's directory says 16x16; Qt decodes the PNG it holds at the PNG's size.
    mFiles->serve(logoIconPng, BannerShapes::iconHolding(BannerShapes::blackPng({10, 4097})));
    mFiles->serve(logoSvg, BannerShapes::svg());
    mFiles->serve(logoScans, BannerShapes::jpegWithScans({300, 150}, 1000));
    // Made once: 64 MiB take a moment to compress.
    static const std::string longData = BannerShapes::blackPng({64, 64}, 64 << 20);
    mFiles->serve(logoLongData, longData);
    // Held whole, as 64-bit pixels with the copy scaling takes, it would be 256 MB.
    static const std::string deep = BannerShapes::deepPng({4096, 4096}, 6);
    mFiles->serve(logoDeep, deep);
    // 128 MiB once scaled, were it held whole.
    static const std::string wide = BannerShapes::pngDrawnIn({4096, 4096}, {0, 0, 4096, 4096});
    mFiles->serve(logoWide, wide);
    // A sequential frame of four components whose first scan holds one: 128 MiB of
    // coefficients.
    static const std::string cmyk =
        BannerShapes::jpegOf({{4096, 4096}, 4, false, false, true, true, 0});
    mFiles->serve(logoCmyk, cmyk);
    static const std::string hidden = BannerShapes::jpegWithHiddenScans(
        BannerShapes::jpegOf({{512, 256}, 3, true, false, true, false, 1}), 0x02, 1000);
    mFiles->serve(logoHidden, hidden);
    // Qt's reader holds the whole 64 MiB screen before anything can be scaled.
    mFiles->serve(logoBigScreen, BannerShapes::gifWithScreen({4096, 4096}, false));
    // 2,000 MiB of zeros past the rows, in 2 MB, and a stream that never ends: whole rows.
    static const std::string runsOn = BannerShapes::pngRunningPast(
        {1280, 480}, 2000, BannerShapes::PngTail::NeverEnds);
    mFiles->serve(logoRunsOn, runsOn);
    mFiles->serve(logoIconRunsOn,
                  BannerShapes::iconHolding(BannerShapes::pngRunningPast(
                      {256, 256}, 2000, BannerShapes::PngTail::NeverEnds)));
    // Each refinement scan visits all 254,464 blocks.
    static const std::string refined = BannerShapes::jpegRefinedAgain(
        {4096, 3968}, false, 98, BannerShapes::ScanCopy::TablesAndData);
    mFiles->serve(logoRefined, refined);
    // A fresh clock per test, so spacing left over from one test never holds back the next.
    mClock = std::make_shared<Base::ManualClock>();
    mClock->advance(1000000);
}

void TestGamification::cleanup()
{
    // Releasing first lets any held download finish, so the wait for feed jobs can end instead of
    // timing out.
    mFiles->release();
    FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
}

QSharedPointer<Gamification> TestGamification::makeService(const QString &page)
{
    QSharedPointer<Gamification> service = Gamification::create(
        mFiles, page, QString::fromStdString(feedUrl), Gamification::Timing{mClock, 10});
    // A null result makes the caller's QVERIFY(service) fail rather than work with a service whose
    // feed never loaded.
    if (!QTest::qWaitFor([&] { return service->isFeedLoaded(); }, EventTimeoutMs))
        return {};
    return service;
}

void TestGamification::incrementAnnouncesAtTheLimitOnce()
{
    const QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    // Counts 1 to 4 stay below the limit of 5. The fifth increment reaches it, and counts 6 and 7
    // reach nothing new.
    for (int i = 0; i < 4; ++i)
        service->increment("convert");
    QTest::qWait(50);
    QCOMPARE(unlocked.size(), 0);
    service->increment("convert");
    QVERIFY(unlocked.wait(EventTimeoutMs));
    // Moving past the spacing means a wrong second announcement would have shown up here rather
    // than been held back.
    mClock->advance(1000000);
    service->increment("convert");
    service->increment("convert");
    QTest::qWait(50);
    QCOMPARE(titlesOf(unlocked), QStringList{"Five"});
    const Announcement five = announcements(unlocked).at(0);
    QCOMPARE(five.id, QStringLiteral("convert"));
    // "Five" has no url of its own, so its page is the achievements page.
    QCOMPARE(five.page, service->achievementsUrl());
    // The count is stored even after its limit has been announced: five increments, then two more,
    // give 7.
    QCOMPARE(QSettings().value("Gamification/convert").toInt(), 7);
}

void TestGamification::setAnnouncesEveryLimitInOrder()
{
    const QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    // From 3 to 12 crosses the limits 5 and 10. The duplicate limit-10 entry adds nothing, so only
    // "Five" and then "Ten" appear.
    service->reset("convert", 3);
    service->set("convert", 12);
    QVERIFY(unlocked.wait(EventTimeoutMs));
    QCOMPARE(titlesOf(unlocked), QStringList{"Five"});

    // The next one waits until 61 whole seconds have passed since the last.
    mClock->advance(60999);
    QTest::qWait(60);
    QCOMPARE(unlocked.size(), 1);
    mClock->advance(1);
    QVERIFY(unlocked.wait(EventTimeoutMs));
    QCOMPARE(titlesOf(unlocked), (QStringList{"Five", "Ten"}));
}

void TestGamification::setNeverLowers()
{
    const QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    // reset sets the count without announcing anything. Setting the same value again, or a lower
    // one, crosses no limit and leaves 12 stored.
    service->reset("convert", 12);
    service->set("convert", 12);
    service->set("convert", 4);
    QTest::qWait(50);
    QCOMPARE(unlocked.size(), 0);
    QCOMPARE(QSettings().value("Gamification/convert").toInt(), 12);
}

void TestGamification::resetAnnouncesAgain()
{
    const QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    service->set("convert", 5);
    QVERIFY(unlocked.wait(EventTimeoutMs));
    // reset back to 0 announces nothing, but it re-arms the limit: five increments reach 5 again
    // once the spacing has passed.
    service->reset("convert", 0);
    QTest::qWait(30);
    QCOMPARE(unlocked.size(), 1);
    for (int i = 0; i < 5; ++i)
        service->increment("convert");
    mClock->advance(61000);
    QVERIFY(unlocked.wait(EventTimeoutMs));
    QCOMPARE(titlesOf(unlocked), (QStringList{"Five", "Five"}));
    // Both announcements share a single logo download.
    QCOMPARE(mFiles->requestsFor(logo5), 1);
}

void TestGamification::repeatedEntriesKeepTheFirst()
{
    const QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    // 9 plus one increment reaches 10; the first limit-10 entry is the one announced.
    service->reset("convert", 9);
    service->increment("convert");
    QVERIFY(unlocked.wait(EventTimeoutMs));
    const Announcement ten = announcements(unlocked).at(0);
    QCOMPARE(ten.title, QStringLiteral("Ten"));
    QCOMPARE(ten.logoSize, QSize(75, 75));
    // An entry's own url gets the redirect-locale item appended.
    QCOMPARE(ten.page, QStringLiteral("https://127.0.0.1:9/ten?redirect-locale=de"));
    QCOMPARE(mFiles->requestsFor(logo10), 1);
}

void TestGamification::logosOfEveryKind_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("logoSize");
    QTest::addColumn<int>("logoRequests");
    QTest::newRow("wide picture, 75 px high") << "convert" << QSize(150, 75) << 1;
    // A size of 0x0 means the announcement still comes, without a picture.
    QTest::newRow("not a picture") << "share" << QSize(0, 0) << 1;
    QTest::newRow("taller than 4096 px") << "huge" << QSize(0, 0) << 1;
    QTest::newRow("icon claiming more than it holds") << "icon" << QSize(0, 0) << 1;
    QTest::newRow("GIF whose screen is taller than 4096 px") << "screen" << QSize(0, 0) << 1;
    QTest::newRow("icon listing 16x16, holding a PNG taller than 4096 px")
        << "icon-png" << QSize(0, 0) << 1;
    QTest::newRow("SVG") << "svg" << QSize(0, 0) << 1;
    QTest::newRow("progressive JPEG of 1,000 more scans") << "scans" << QSize(0, 0) << 1;
    // Read a row at a time into the height shown: what follows the rows is never inflated,
    // and no 4096x4096 logo is held whole.
    QTest::newRow("64x64 PNG whose data inflates 64 MiB past its rows")
        << "long-data" << QSize(75, 75) << 1;
    QTest::newRow("16-bit RGBA 4096x4096 PNG") << "deep" << QSize(75, 75) << 1;
    QTest::newRow("8-bit RGBA 4096x4096 PNG") << "wide" << QSize(75, 75) << 1;
    QTest::newRow("4096x4096 CMYK JPEG of one component in its first scan")
        << "cmyk" << QSize(0, 0) << 1;
    QTest::newRow("progressive JPEG of 1,000 scans behind a marker in a restart interval")
        << "hidden" << QSize(0, 0) << 1;
    QTest::newRow("GIF of a 4096x4096 screen") << "big-screen" << QSize(0, 0) << 1;
    // Whole rows are shown, whatever follows them, and nothing after them is inflated; the
    // same for the PNG an icon holds.
    QTest::newRow("1280x480 PNG whose stream runs on past its rows and never ends")
        << "runs-on" << QSize(200, 75) << 1;
    QTest::newRow("icon holding a PNG whose stream runs on past its rows and never ends")
        << "icon-runs-on" << QSize(75, 75) << 1;
    QTest::newRow("4096x3968 JPEG of 98 refinement scans, a table before each")
        << "refined" << QSize(0, 0) << 1;
    // The file logo is never requested, so no request follows the feed's.
    QTest::newRow("not a web address, not fetched") << "local" << QSize(0, 0) << 0;
}

void TestGamification::logosOfEveryKind()
{
    QFETCH(QString, id);
    QFETCH(QSize, logoSize);
    QFETCH(int, logoRequests);
    const QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    // Peak checks run only where resetPeakMemory reports the high-water mark can be reset. VmRSS
    // and VmHWM are the resident and peak sizes from the process status; their difference is the
    // growth during the test.
    const bool peakKnown = FeedbackTesting::resetPeakMemory();
    const double before = FeedbackTesting::statusMegabytes("VmRSS:");
    // Twice up to the first limit: two announcements, one logo download.
    service->set(id, id == "convert" ? 5 : 1);
    service->reset(id, 0);
    service->set(id, id == "convert" ? 5 : 1);
    QVERIFY(unlocked.wait(EventTimeoutMs));
    mClock->advance(61000);
    // The second announcement waits for the 61 000 ms spacing, which the clock advance has just
    // covered.
    QTRY_COMPARE_WITH_TIMEOUT(unlocked.size(), 2, EventTimeoutMs);
    const double peak = FeedbackTesting::statusMegabytes("VmHWM:") - before;
    for (const Announcement &a : announcements(unlocked))
        QCOMPARE(a.logoSize, logoSize);
    // One request is the feed itself; the rest are logo downloads.
    QCOMPARE(mFiles->requestCount() - 1, logoRequests);
    // The decoder's limit and the logo, with room to spare; far below a 4096x4096 picture.
    if (peakKnown)
        QVERIFY2(peak < FeedbackTesting::peakBoundMegabytes(50),
                 qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
}

void TestGamification::achievementsUrl_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("counters");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("user");
    // Counters are written to settings before the service exists, so the address reflects stored
    // counts. At 4 no limit of 5 is reached.
    QTest::newRow("nothing reached") << pageUrl << QStringList{"convert=4"} << "" << "";
    QTest::newRow("one reached") << pageUrl << QStringList{"convert=5"} << "convert" << "";
    QTest::newRow("id listed per reached limit, keys ascending")
        << pageUrl << QStringList{"convert=10", "share=1"} << "convert&convert&share" << "";
    // The key becomes "Gamification/" with an empty id, which lists nothing even though the
    // nameless entry has a limit of 2.
    QTest::newRow("nameless entry") << pageUrl << QStringList{"=2"} << "" << "";
    QTest::newRow("page with a query")
        << pageUrl + "?user=7" << QStringList{"share=3"} << "share" << "7";
}

void TestGamification::achievementsUrl()
{
    QFETCH(QString, page);
    QFETCH(QStringList, counters);
    QFETCH(QString, listed);
    QFETCH(QString, user);
    for (const QString &counter : counters) {
        const QStringList parts = counter.split(QLatin1Char('='));
        // Each "id=count" pair becomes the settings key "Gamification/<id>".
        QSettings().setValue("Gamification/" + parts.at(0), parts.at(1).toInt());
    }
    const QSharedPointer<Gamification> service = makeService(page);
    QVERIFY(service);
    const QString url = service->achievementsUrl();
    const QUrlQuery query{QUrl(url)};
    QVERIFY2(url.startsWith(pageUrl), qPrintable(url));
    QCOMPARE(listedIds(url), listed);
    QCOMPARE(query.hasQueryItem("achievements"), !listed.isEmpty());
    QCOMPARE(query.queryItemValue("user"), user);
    QCOMPARE(query.queryItemValue("redirect-locale"), QStringLiteral("de"));
    // With nothing listed and no user, the only thing added is the locale item.
    if (listed.isEmpty() && user.isEmpty())
        QCOMPARE(url, pageUrl + "?redirect-locale=de");
}

void TestGamification::incrementDuringFeedLoad()
{
    // The feed is held, so the increment below arrives while the service is still loading.
    mFiles->hold(feedUrl);
    const QSharedPointer<Gamification> service = Gamification::create(
        mFiles, pageUrl, QString::fromStdString(feedUrl), Gamification::Timing{mClock, 10});
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    // Waiting for the request ensures the feed load has actually started before the increment.
    QTRY_COMPARE_WITH_TIMEOUT(mFiles->requestsFor(feedUrl), 1, EventTimeoutMs);
    // The increment is counted before the feed exists and is announced once the feed arrives.
    service->increment("share");
    QVERIFY(!service->isFeedLoaded());
    mFiles->release();
    QVERIFY(unlocked.wait(EventTimeoutMs));
    QCOMPARE(titlesOf(unlocked), QStringList{"Sharer"});
    // A non-web page address counts as absent: the achievements page stands in.
    QCOMPARE(announcements(unlocked).at(0).page, service->achievementsUrl());
    // Even after the spacing has passed, one count at limit 1 yields only one announcement.
    mClock->advance(61000);
    QTest::qWait(50);
    QCOMPARE(unlocked.size(), 1);
}

void TestGamification::failedFeedKnowsNothing()
{
    // An empty file set makes the feed fetch fail, yet makeService still sees the feed as loaded.
    // With no entries, a count of 20 unlocks and lists nothing.
    mFiles = std::make_shared<ServedFiles>();
    const QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    service->set("convert", 20);
    QTest::qWait(50);
    QCOMPARE(unlocked.size(), 0);
    QCOMPARE(service->achievementsUrl(), pageUrl + "?redirect-locale=de");
}

void TestGamification::destroyedWhileLogoLoads()
{
    QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    // Holding the logo keeps the announcement waiting on its download.
    mFiles->hold(logo5);
    QSignalSpy unlocked(service.data(), &Gamification::unlocked);
    service->set("convert", 5);
    QTRY_COMPARE_WITH_TIMEOUT(mFiles->requestsFor(logo5), 1, EventTimeoutMs);
    // Dropping the only shared pointer destroys the service, and instance() must then report none.
    service.reset();
    QCOMPARE(Gamification::instance(), nullptr);
    mFiles->release();
    // Letting the download finish, then flushing events, shows that a late logo does not emit from
    // a destroyed service.
    FeedbackTesting::waitForFeedJobs(EventTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(unlocked.size(), 0);
}

void TestGamification::boundedFeeds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("listed");
    // Builds a feed whose single entry has limit 0, the given attributes, and nesting levels of
    // empty <n> elements inside it.
    const auto entry = [](const QByteArray &attributes, int nesting) {
        return "<achievements><a id=\"deep\" limit=\"0\"" + attributes + ">"
               + QByteArray("<n>").repeated(nesting) + QByteArray("</n>").repeated(nesting)
               + "</a></achievements>";
    };

    // The root and the entry are two levels: the nesting inside the entry adds to them.
    QTest::newRow("256 levels deep is read") << entry({}, 254) << "deep";
    // 255 inner levels plus the root and the entry make 257, one past the 256 that are read.
    QTest::newRow("257 levels deep is refused") << entry({}, 255) << "";
    QTest::newRow("nested 25,000 deep is refused") << entry({}, 25000) << "";
    // A feed that declares a document type is not read at all, even without an entity bomb.
    QTest::newRow("document type is refused")
        << XmlTesting::plainDtd() + entry(" title=\"&b;\"", 0) << "";
    QTest::newRow("entity bomb is refused")
        << XmlTesting::entityBombDtd()
               + entry(" title=\"" + XmlTesting::entityReferences() + "\"", 0)
        << "";
    // "id", "limit" and 254 more.
    QTest::newRow("256 attributes on an entry are read")
        << entry(XmlTesting::attributeFlood(254), 0) << "deep";
    QTest::newRow("257 attributes on an entry are refused")
        << entry(XmlTesting::attributeFlood(255), 0) << "";
    QTest::newRow("100,000 attributes are refused")
        << entry(XmlTesting::attributeFlood(100000), 0) << "";
}

// An entry with limit 0 counts as reached at once, so the page lists it exactly when the feed
// was read.
void TestGamification::boundedFeeds()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, listed);
    // Replaces the feed served by init for this row only.
    mFiles->serve(feedUrl, body.toStdString());
    const QSharedPointer<Gamification> service = makeService();
    QVERIFY(service);
    QCOMPARE(listedIds(service->achievementsUrl()), listed);
}

QTEST_MAIN(TestGamification)
#include "tst_gamification.moc"
