/*
 * Tests the advertisement feed code. This covers the helpers in details that read version strings,
 * match comma lists, parse an XML feed into placement contexts filtered by app, system, version,
 * region and locale, and pick one advertisement by rate. It also covers the provider class, which
 * loads a feed through a fetch function and reports a state. Feeds come as strings or from a fake
 * fetch, so no network is used. parseAds builds the contexts that select and weightedChoice work
 * on, and provider wraps these behind get, load and start, which report through a callback.
 */
#include "feedback/adfeed.h"

#include "base/tests/helpers/hostilexml.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <sstream>

using namespace vantel::advertisement;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a feed that never reports
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

const std::string groupsFeed = R"(<ads>
 <region region="US, GB" locale="en">
  <app id="sonvex" os="ubuntu-64" min-version="3.0.0.0" max-version="3.9.0.0">
   <place id="main"/>
  </app>
  <app id="Sonvex"><place id="caseapp"/></app>
  <app id="sonvex" os="debian-64"><place id="otheros"/></app>
  <app id="sonvex" min-version="4.0.0.0"><place id="newer"/></app>
  <app><place id="anyapp"/></app>
 </region>
 <region region="de"><app><place id="german"/></app></region>
 <region locale="fr"><app><place id="french"/></app></region>
</ads>)";

// Parses for the app sonvex on ubuntu-64 in region US with locale en; only the version can be
// changed per call.
details::contexts parse(const std::string &feed, const std::string &version = "3.0.1.936")
{
    std::istringstream stream(feed);
    return details::parseAds(stream, "sonvex", "ubuntu-64", version, "US", "en");
}

QStringList namesOf(const details::contexts &contexts)
{
    QStringList names;
    for (const auto &context : contexts)
        names << QString::fromStdString(context->name);
    return names;
}

// Marks a null choice with a text that no feed here uses as an id, so QCOMPARE can show both cases
// as strings.
std::string idOf(const boost::shared_ptr<instance> &chosen)
{
    return chosen ? chosen->id() : "<none>";
}

} // namespace

class TestAdFeed : public QObject
{
    Q_OBJECT

private slots:
    void listContains_data();
    void listContains();
    void parseVersion_data();
    void parseVersion();
    void versionInRange_data();
    void versionInRange();
    void groupFilters_data();
    void groupFilters();
    void ratesArePlainDigits();
    void rateSumDoesNotWrap();
    void commentsAreNotChildren();
    void addressesOtherThanWebAreDropped();
    void adsWithoutUsableIdAreLeftOut_data();
    void adsWithoutUsableIdAreLeftOut();
    void selectTakesFirstFittingPlacement();
    void selectWithoutRatesGivesNothing();
    void weightedChoiceFollowsRand48();
    void ratesThreeToOne();
    void loadReportsOnce_data();
    void loadReportsOnce();
    void startReportsOnItsOwnThread();
};

void TestAdFeed::listContains_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    // Codes are split on commas, compared without regard to case and with spaces (but not tabs)
    // removed, and matched as whole codes only. A star, a list without codes or an empty value
    // matches anything.
    QTest::newRow("listed, lower-case value") << "US, GB" << "us" << true;
    QTest::newRow("listed, upper-case value") << "US, GB" << "GB" << true;
    QTest::newRow("not listed") << "US, GB" << "de" << false;
    QTest::newRow("star") << "*" << "fr" << true;
    QTest::newRow("star among codes") << "de,*" << "fr" << true;
    QTest::newRow("empty list") << "" << "fr" << true;
    QTest::newRow("only separators and blanks") << " , ," << "fr" << true;
    QTest::newRow("empty value") << "US" << "" << true;
    QTest::newRow("blanks inside a code") << "U S" << "us" << true;
    QTest::newRow("tab is not a blank") << "us\t,gb" << "us" << false;
    QTest::newRow("no prefix match") << "usa" << "us" << false;
}

void TestAdFeed::listContains()
{
    QFETCH(QString, list);
    QFETCH(QString, value);
    QFETCH(bool, expected);
    QCOMPARE(details::listContains(list.toStdString(), value.toStdString()), expected);
}

void TestAdFeed::parseVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint64>("value");
    const quint64 v3019 = (3ull << 48) | (0ull << 32) | (1ull << 16) | 936ull;
    QTest::newRow("points") << "3.0.1.936" << true << v3019;
    QTest::newRow("commas") << "3,0,1,936" << true << v3019;
    QTest::newRow("mixed") << "3.0,1.936" << true << v3019;
    QTest::newRow("three pieces") << "3.0.1" << false << quint64(0);
    QTest::newRow("five pieces") << "3.0.1.9.1" << false << quint64(0);
    QTest::newRow("above 16 bits") << "1.2.3.65536" << false << quint64(0);
    QTest::newRow("largest piece") << "65535.0.0.0" << true << (65535ull << 48);
    QTest::newRow("minus wraps") << "1.2.3.-1" << true << ((1ull << 48) | (2ull << 32) | (3ull << 16) | 65535ull);
    QTest::newRow("plus") << "0.0.0.+4" << true << quint64(4);
    QTest::newRow("empty piece") << "1..3.4" << false << quint64(0);
    QTest::newRow("letter") << "1.2.3.4a" << false << quint64(0);
    QTest::newRow("blank") << "1.2.3. 4" << false << quint64(0);
    QTest::newRow("empty") << "" << false << quint64(0);
}

void TestAdFeed::parseVersion()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint64, value);
    // 77 is a sentinel: on failure the test expects result to be left as it was.
    std::uint64_t result = 77;
    QCOMPARE(details::parseVersion(text.toStdString(), result), ok);
    QCOMPARE(quint64(result), ok ? value : quint64(77));
}

void TestAdFeed::versionInRange_data()
{
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("expected");
    // Bounds are inclusive, and an empty or unreadable bound leaves that side open; an unreadable
    // version is expected to pass.
    QTest::newRow("both ends, equal") << "3.0.0.0" << "3.0.0.0" << "3.0.0.0" << true;
    QTest::newRow("above a single point") << "3.0.0.0" << "3.0.0.0" << "3.0.0.1" << false;
    QTest::newRow("no bounds") << "" << "" << "1.0.0.0" << true;
    QTest::newRow("below minimum") << "2.0.0.0" << "" << "1.9.9.9" << false;
    QTest::newRow("above maximum") << "" << "2.0.0.0" << "2.0.0.1" << false;
    QTest::newRow("unreadable minimum is open") << "3.0.1" << "" << "1.0.0.0" << true;
    QTest::newRow("unreadable version passes") << "2.0.0.0" << "2.5.0.0" << "3.0.1" << true;
    // Versions are compared as one packed number, so 1.65535.0.0 is below 2.0.0.0.
    QTest::newRow("16-bit pieces compare as a whole") << "1.65535.0.0" << "" << "2.0.0.0" << true;
}

void TestAdFeed::versionInRange()
{
    QFETCH(QString, minimum);
    QFETCH(QString, maximum);
    QFETCH(QString, version);
    QFETCH(bool, expected);
    QCOMPARE(details::versionInRange(minimum.toStdString(), maximum.toStdString(),
                                     version.toStdString()),
             expected);
}

void TestAdFeed::groupFilters_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("os");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("US English")
        << "US" << "en" << "ubuntu-64" << "3.0.1.936" << QStringList{"main", "anyapp"};
    QTest::newRow("region and locale ignore case")
        << "gb" << "EN" << "ubuntu-64" << "3.0.1.936" << QStringList{"main", "anyapp"};
    // In region de with locale fr the last two regions pass, while the first fails on its region
    // list.
    QTest::newRow("French in Germany")
        << "de" << "fr" << "ubuntu-64" << "3.0.1.936" << QStringList{"german", "french"};
    QTest::newRow("other system")
        << "US" << "en" << "debian-64" << "3.0.1.936" << QStringList{"otheros", "anyapp"};
    // With an unreadable version, the newer app's minimum no longer excludes it.
    QTest::newRow("unreadable version passes every range")
        << "US" << "en" << "ubuntu-64" << "3.0.1" << QStringList{"main", "newer", "anyapp"};
    // An empty region passes every region list, so german is kept, while french still fails on its
    // locale.
    QTest::newRow("empty region passes every region list")
        << "" << "en" << "ubuntu-64" << "3.0.1.936" << QStringList{"main", "anyapp", "german"};
}

void TestAdFeed::groupFilters()
{
    QFETCH(QString, region);
    QFETCH(QString, locale);
    QFETCH(QString, os);
    QFETCH(QString, version);
    QFETCH(QStringList, expected);
    std::istringstream stream(groupsFeed);
    const details::contexts contexts = details::parseAds(
        stream, "sonvex", os.toStdString(), version.toStdString(), region.toStdString(),
        locale.toStdString());
    // Names come out in feed order, which the expected lists follow.
    QCOMPARE(namesOf(contexts), expected);
}

void TestAdFeed::ratesArePlainDigits()
{
    // The levels are written here as r, a and p instead of the names used in groupsFeed, and the
    // feed is still expected to parse.
    const details::contexts contexts = parse(R"(<ads><r><a><p id="rates">
        <ad id="fraction" rate="2.5"/><ad id="blank" rate=" 3"/><ad id="minus" rate="-1"/>
        <ad id="plus" rate="+1"/><ad id="seven" rate="7"/><ad id="above" rate="4294967296"/>
        <ad id="absent"/><ad id="largest" rate="4294967295"/></p></a></r></ads>)");
    QCOMPARE(contexts.size(), std::size_t(1));
    QList<quint32> rates;
    for (const auto &ad : contexts.front()->rotations)
        rates << ad->rate;
    // Only plain decimal digits within 32 bits give a rate; a fraction, a blank, a sign,
    // 4294967296 or a missing rate all read as 0.
    QCOMPARE(rates, (QList<quint32>{0, 0, 0, 0, 7, 0, 0, 4294967295u}));
}

void TestAdFeed::rateSumDoesNotWrap()
{
    // In 32 bits these rates add up to 0, which would hide both advertisements.
    provider ads(parse(R"(<ads><r><a><p>
        <ad id="big" rate="4294967295"/><ad id="small" rate="1"/></p></a></r></ads>)"));
    QVERIFY(ads.get(""));
}

void TestAdFeed::commentsAreNotChildren()
{
    // A comment at any level must be skipped and not taken as a region, group, placement or
    // advertisement, or the counts below would differ.
    const details::contexts contexts = parse(R"(<ads><!-- regions -->
        <r><!-- groups --><a>
        <!-- placements follow -->
        <p id="x"><!-- first --><ad id="c1" rate="1"><url>https://ads.test/c1</url></ad></p>
        </a></r></ads>)");
    QCOMPARE(namesOf(contexts), QStringList{"x"});
    QCOMPARE(contexts.front()->rotations.size(), std::size_t(1));
    QCOMPARE(idOf(details::select(contexts, "x")), std::string("c1"));
}

void TestAdFeed::addressesOtherThanWebAreDropped()
{
    // Only http and https addresses are kept, with the scheme read without regard to case. A
    // dropped address becomes empty while the rest of the advertisement, such as its UTF-8 text,
    // stays.
    const details::contexts contexts = parse(R"(<ads><r><a><p>
        <ad id="a" rate="1"><url>javascript:alert(1)</url><text>Täst</text>
        <bannerurl>file:///etc/passwd</bannerurl></ad>
        <ad id="b" rate="1"><url>HTTPS://ads.test/b</url><bannerurl>http://ads.test/b.png</bannerurl></ad>
        </p></a></r></ads>)");
    const auto &ads = contexts.front()->rotations;
    QCOMPARE(ads[0]->url, std::string());
    QCOMPARE(ads[0]->bannerUrl, std::string());
    QCOMPARE(ads[0]->text, std::string("Täst"));
    QCOMPARE(ads[1]->url, std::string("HTTPS://ads.test/b"));
    QCOMPARE(ads[1]->bannerUrl, std::string("http://ads.test/b.png"));
}

void TestAdFeed::adsWithoutUsableIdAreLeftOut_data()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<bool>("kept");
    // Shared tail of each row: a rate and both addresses, so only the id decides whether the
    // advertisement is kept.
    const QString banner = QStringLiteral(" rate='1'><url>https://ads.test/o</url>"
                                          "<bannerurl>https://ads.test/b.png</bannerurl></ad>");
    QTest::newRow("empty id") << "<ad id=''" + banner << false;
    QTest::newRow("no id") << "<ad" + banner << false;
    // An id of exactly adIdLimit characters is kept and one more character drops it; a single
    // blank still counts as an id.
    QTest::newRow("id of the longest") << "<ad id='" + QString(int(details::adIdLimit), 'i') + "'" + banner
                                       << true;
    QTest::newRow("id longer than that")
        << "<ad id='" + QString(int(details::adIdLimit) + 1, 'i') + "'" + banner << false;
    QTest::newRow("id of a blank") << "<ad id=' '" + banner << true;
}

// An advertisement the window could not show under its id is not read: the other of its
// placement is drawn every time.
void TestAdFeed::adsWithoutUsableIdAreLeftOut()
{
    QFETCH(QString, ad);
    QFETCH(bool, kept);
    const details::contexts contexts =
        parse("<ads><r><a><p>" + ad.toStdString() + "<ad id='other' rate='1'/></p></a></r></ads>");
    QCOMPARE(contexts.size(), std::size_t(1));
    QCOMPARE(contexts.front()->rotations.size(), std::size_t(kept ? 2 : 1));
    if (kept)
        return;
    provider ads(contexts);
    // With the dropped advertisement left out, all twenty draws return other.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(idOf(ads.get("")), std::string("other"));
}

void TestAdFeed::selectTakesFirstFittingPlacement()
{
    // A placement without an id fits any requested name, so when it comes first it wins even over
    // a placement named main.
    const details::contexts unnamedFirst = parse(R"(<ads><r><a>
        <p><ad id="any" rate="1"/></p><p id="main"><ad id="m" rate="1"/></p></a></r></ads>)");
    QCOMPARE(idOf(details::select(unnamedFirst, "main")), std::string("any"));
    QCOMPARE(idOf(details::select(unnamedFirst, "")), std::string("any"));

    // Here the named placement comes first; an id of "" counts as no id, so that placement fits
    // every name main does not.
    const details::contexts namedFirst = parse(R"(<ads><r><a>
        <p id="main"><ad id="m" rate="1"/></p><p id=""><ad id="any" rate="1"/></p></a></r></ads>)");
    QCOMPARE(idOf(details::select(namedFirst, "main")), std::string("m"));
    // select takes the first placement that fits: main fits only its own name, so other and the
    // empty request both reach the unnamed placement.
    QCOMPARE(idOf(details::select(namedFirst, "other")), std::string("any"));
    QCOMPARE(idOf(details::select(namedFirst, "")), std::string("any"));

    const boost::shared_ptr<instance> chosen = details::select(parse(R"(<ads><r><a><p>
        <ad id="w" rate="1"><text>Grüße</text></ad></p></a></r></ads>)"), "");
    QVERIFY(chosen);
    // wideText turns the UTF-8 text into a wide string; without a loaded banner, bannerData is
    // expected to be empty.
    QCOMPARE(chosen->wideText(), std::wstring(L"Grüße"));
    QVERIFY(chosen->bannerData().empty());
}

void TestAdFeed::selectWithoutRatesGivesNothing()
{
    const details::contexts contexts = parse(R"(<ads><r><a>
        <p id="zero"><ad id="z1" rate="0"/><ad id="z2" rate="2.5"/></p>
        <p id="empty"/>
        <p id="later"><ad id="l" rate="1"/></p></a></r></ads>)");
    // A placement whose rates are all 0 (2.5 reads as 0), a placement without advertisements, and
    // a name that no placement fits all give a null choice.
    QCOMPARE(idOf(details::select(contexts, "zero")), std::string("<none>"));
    QCOMPARE(idOf(details::select(contexts, "empty")), std::string("<none>"));
    QCOMPARE(idOf(details::select(contexts, "missing")), std::string("<none>"));
    QCOMPARE(idOf(details::select(contexts, "later")), std::string("l"));
}

void TestAdFeed::weightedChoiceFollowsRand48()
{
    // The C library's rand48 family is an independent account of the same generator.
    const std::vector<double> weights{0.5, 0.125, 0.25, 0.125};
    // Both generators start from one seed, so each call to weightedChoice is expected to use
    // exactly one output, keeping the two sequences in step for all 50 draws.
    boost::random::rand48 generator;
    generator.seed(20261212u);
    srand48(20261212L);
    for (int draw = 0; draw < 50; ++draw) {
        // lrand48 gives 31 bits, so dividing by 2^31 yields x in [0, 1).
        const double x = double(lrand48()) / 2147483648.0;
        int expected = 0;
        // Finds the index of the first weight whose running sum reaches x: with sums 0.5, 0.625,
        // 0.875 and 1.0, x = 0.6 gives 1. The weights are exact binary fractions, so the sums are
        // exact and the loop stops by index 3.
        for (double sum = weights[0]; sum < x; sum += weights[++expected]) {
        }
        QCOMPARE(details::weightedChoice(generator, weights), expected);
    }
}

void TestAdFeed::ratesThreeToOne()
{
    provider ads(parse(R"(<ads><r><a><p>
        <ad id="three" rate="3"/><ad id="one" rate="1"/></p></a></r></ads>)"));
    // A fixed seed makes the 10000 draws repeat from run to run.
    ads.seedForTesting(7u);
    int three = 0;
    int one = 0;
    for (int draw = 0; draw < 10000; ++draw) {
        const std::string id = idOf(ads.get(""));
        three += id == "three";
        one += id == "one";
    }
    QCOMPARE(three + one, 10000);
    const double share = three / 10000.0;
    // The share of three must lie within 3% of 0.75, that is between 0.7275 and 0.7725.
    QVERIFY2(qAbs(share - 0.75) <= 0.75 * 0.03, qPrintable(QString::number(share)));
}

void TestAdFeed::loadReportsOnce_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("state");
    // Each row names an answer of the fake fetch and the single state that load must report for
    // it.
    QTest::newRow("feed") << "feed" << int(provider::Loaded);
    QTest::newRow("no answer") << "fail" << int(provider::DownloadFailed);
    QTest::newRow("fetch throws") << "throw" << int(provider::DownloadFailed);
    QTest::newRow("above the feed limit") << "huge" << int(provider::DownloadFailed);
    QTest::newRow("not XML") << "text" << int(provider::ParseFailed);
    QTest::newRow("empty body") << "empty" << int(provider::ParseFailed);
    // deep n nests n elements inside the root, so deep 255 makes 256 levels, the most that is
    // expected to load.
    QTest::newRow("256 levels deep") << "deep 255" << int(provider::Loaded);
    QTest::newRow("257 levels deep") << "deep 256" << int(provider::ParseFailed);
    QTest::newRow("nested 25,000 deep") << "deep 25000" << int(provider::ParseFailed);
    // These rows put a document type declaration from XmlTesting in front of the feed; both are
    // expected to end as ParseFailed.
    QTest::newRow("document type") << "dtd" << int(provider::ParseFailed);
    QTest::newRow("entity bomb") << "bomb" << int(provider::ParseFailed);
    // attributes n puts n attributes on the root; 256 load and 257 fail.
    QTest::newRow("256 attributes") << "attributes 256" << int(provider::Loaded);
    QTest::newRow("257 attributes") << "attributes 257" << int(provider::ParseFailed);
    QTest::newRow("100,000 attributes") << "attributes 100000" << int(provider::ParseFailed);
}

void TestAdFeed::loadReportsOnce()
{
    QFETCH(QString, answer);
    QFETCH(int, state);
    const std::string kind = answer.toStdString();
    // Fake fetch: it fills body according to the row and returns true, or it returns false or
    // throws to stand for a failed download.
    const provider::fetch_function fetch = [kind](const std::string &, std::size_t,
                                                  std::string &body) {
        if (kind == "throw")
            throw std::runtime_error("no network");
        if (kind == "fail")
            return false;
        if (kind.rfind("deep ", 0) == 0) {
            // The count follows the five characters of the prefix deep and its blank.
            const int levels = std::stoi(kind.substr(5));
            std::string open;
            std::string close;
            for (int i = 0; i < levels; ++i) {
                open += "<n>";
                close += "</n>";
            }
            body = "<ads>" + open + close + "</ads>";
            return true;
        }
        if (kind == "dtd" || kind == "bomb") {
            const QByteArray dtd = kind == "dtd" ? XmlTesting::plainDtd() : XmlTesting::entityBombDtd();
            const QByteArray text = kind == "dtd" ? "&b;" : XmlTesting::entityReferences();
            body = (dtd + "<ads><r><a><p><ad id='x' rate='1'><text>" + text + "</text></ad></p></a></r></ads>")
                       .toStdString();
            return true;
        }
        if (kind.rfind("attributes ", 0) == 0) {
            // 11 is the length of the prefix attributes and its blank.
            body = "<ads" + XmlTesting::attributeFlood(std::stoi(kind.substr(11))).toStdString() + "/>";
            return true;
        }
        // The huge answer is one byte over feedLimit; the empty answer gives a body with no XML at
        // all.
        body = kind == "feed"  ? groupsFeed
               : kind == "huge" ? std::string(provider::feedLimit + 1, ' ')
               : kind == "text" ? std::string("not XML at all")
                                : std::string();
        return true;
    };
    QList<int> states;
    boost::shared_ptr<provider> loaded;
    // load is expected to call back exactly once before it returns, since states is checked right
    // after; a provider is handed over only with Loaded.
    provider::load(fetch, "https://127.0.0.1:9/ads.xml", "sonvex", "ubuntu-64", "3.0.1.936", "US",
                   "en", [&](provider::State s, boost::shared_ptr<provider> p) {
                       states << s;
                       loaded = p;
                   });
    QCOMPARE(states, QList<int>{state});
    QCOMPARE(bool(loaded), state == provider::Loaded);
}

void TestAdFeed::startReportsOnItsOwnThread()
{
    // These are atomics because the callback runs on another thread while the test polls.
    std::atomic<int> calls{0};
    std::atomic<bool> sameThread{false};
    const std::thread::id caller = std::this_thread::get_id();
    QVERIFY(provider::start(
        [](const std::string &, std::size_t, std::string &body) {
            body = "<ads/>";
            return true;
        },
        "https://127.0.0.1:9/ads.xml", "sonvex", "ubuntu-64", "3.0.1.936", "US", "en",
        [&](provider::State state, boost::shared_ptr<provider> loaded) {
            // sameThread is stored before calls is raised, so once calls reads 1 it holds the
            // callback's thread check.
            sameThread = std::this_thread::get_id() == caller;
            // The feed <ads/> loads without placements, so get gives nothing; only that outcome is
            // counted.
            if (state == provider::Loaded && loaded && !loaded->get(""))
                ++calls;
        }));
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, EventTimeout);
    QVERIFY(!sameThread);
    // Waiting a little longer checks that start reports only once.
    QTest::qWait(50);
    QCOMPARE(calls.load(), 1);
}

QTEST_GUILESS_MAIN(TestAdFeed)
#include "tst_adfeed.moc"
