/*
 * Tests LaunchStatistics, which counts each run in QSettings, sends the count and the platform and
 * screen as "Application" events through an Analytics instance, and opens a thanks page or a store
 * page. init clears the settings, resets the cached run count and creates a fresh Analytics over a
 * RecordingSender, so every test starts as a first run with nothing recorded. PageCatcher collects
 * the pages opened while it lives. The tests cover the run count buckets, when the thanks page
 * opens given the stored last version, that a run counted by count() is sent only by announce(),
 * and on which runs showOnRun schedules the store page.
 */
#include "feedback/launchstatistics.h"

#include "base/platform.h"
#include "feedback/analytics.h"
#include "feedback/applicationdirectories.h"
#include "feedbacktesting.h"

#include <QScreen>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace LaunchStatistics = Feedback::LaunchStatistics;
using Feedback::Analytics;
using FeedbackTesting::PageCatcher;
using FeedbackTesting::RecordingSender;
using Query = QList<QPair<QString, QString>>;

namespace {

// Settings keys LaunchStatistics keeps; the tests write them directly to act as earlier runs.
const QString runCountKey = QStringLiteral("Notification/runCount");
const QString lastVersionKey = QStringLiteral("Notification/lastVersion");
// The thanks link as installTestLinks makes it; compared whole, query included.
const QString thanksPageUrl =
    QStringLiteral("https://127.0.0.1:9/thanks-for-installing?source=sonvex&redirect-locale=de");

// The event fields of a recorded hit: action, label and value ("" when absent).
QStringList eventOf(const Query &query)
{
    // A field the hit lacks stays empty, so a hit without a value compares as "".
    QString action, label, value;
    // A category other than Application returns one marker entry instead, which fails any
    // comparison and shows the category. Example: ec=Application, ea=Run, el=First, ev=0 gives
    // {"Run", "First", "0"}.
    for (const auto &[key, text] : query) {
        if (key == "ea")
            action = text;
        else if (key == "el")
            label = text;
        else if (key == "ev")
            value = text;
        else if (key == "ec" && text != "Application")
            return {"wrong category: " + text};
    }
    return {action, label, value};
}

// A timer that only remembers what it was asked to do.
struct FakeTimer
{
    // -1 until a delay is asked for.
    int delay = -1;
    std::function<void()> expired;

    // The callback is only kept, and it runs when the test calls expired() itself, so no event
    // loop or real second passes. The lambda captures this, so the FakeTimer must outlive every
    // call to it.
    LaunchStatistics::StartTimer start()
    {
        return [this](int milliseconds, std::function<void()> callback) {
            delay = milliseconds;
            expired = std::move(callback);
        };
    }
};

} // namespace

class TestLaunchStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstRun();
    void buckets_data();
    void buckets();
    void withoutStatisticsNothingIsSent();
    void thanksPage_data();
    void thanksPage();
    void runCountFreezes();
    void countedRunIsAnnouncedLater();
    void showOnRun_data();
    void showOnRun();

private:
    std::shared_ptr<RecordingSender> mSender;
    QSharedPointer<Analytics> mAnalytics;
};

void TestLaunchStatistics::initTestCase()
{
    // The organisation and application names pick the QSettings store that the tests clear and
    // read.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackLaunch"));
    FeedbackTesting::installTestLinks();
}

void TestLaunchStatistics::init()
{
    // Removes the run count and the last version, so each test starts as a first install.
    QSettings().clear();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0.10"));
    // runCount() keeps the first value it reads (see runCountFreezes); resetting makes this test's
    // settings count.
    LaunchStatistics::resetRunCountForTesting();
    mSender = std::make_shared<RecordingSender>();
    // Events reported by LaunchStatistics reach mSender through this instance; once it is reset,
    // nothing is sent.
    mAnalytics = Analytics::create(mSender, "UA-00000000-0", "cid", "Quill", "3.0.10",
                                   QStringList{"https://127.0.0.1:8018/collect"});
}

void TestLaunchStatistics::cleanup()
{
    // Dropped so that no event of one test reaches the next test's sender.
    mAnalytics.reset();
}

void TestLaunchStatistics::firstRun()
{
    PageCatcher catcher;
    // The first argument allows the thanks page and the second allows statistics, as thanksPage
    // and withoutStatisticsNothingIsSent use them.
    LaunchStatistics::report(true, true);

    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // The expected order is the run bucket first, then platform, resolution and logical DPI. Only
    // the run event carries a value.
    const QList<QStringList> expected = {
        {"Run", "First", "0"},
        {"Platform", Base::Platform::platform() + "-" + Base::Platform::version(), ""},
        {"Resolution",
         QStringLiteral("%1x%2").arg(screen->geometry().width()).arg(screen->geometry().height()),
         ""},
        {"LogicalDPI", QString::number(screen->logicalDotsPerInch()), ""}};
    QList<QStringList> sent;
    for (const Query &query : mSender->queries())
        sent << eventOf(query);
    QCOMPARE(sent, expected);

    // No last version was stored, so the page opens exactly once.
    QCOMPARE(catcher.pages, QList<QUrl>{QUrl(thanksPageUrl)});
    // The count rises from 0 to 1.
    QCOMPARE(LaunchStatistics::runCount(), 1);
    QCOMPARE(QSettings().value(lastVersionKey).toString(), QStringLiteral("3.0.10"));
    // A first run also records this version with the application's directory.
    QCOMPARE(Feedback::ApplicationDirectories::load("FeedbackLaunch"),
             (QList<Feedback::ApplicationDirectories::Entry>{
                 {"3.0.10", QCoreApplication::applicationDirPath()}}));
}

void TestLaunchStatistics::buckets_data()
{
    // Each row gives the stored count before the run, the label and value sent, and the count
    // stored after. The label and value come from the count before this run: 9 gives "Less than
    // 10" and "9" and stores 10.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("newCount");
    // A negative or unreadable stored count is treated as 0, a first run, and stored as 1.
    QTest::newRow("-5 is a first run") << QVariant(-5) << "First" << "0" << 1;
    QTest::newRow("0") << QVariant(0) << "First" << "0" << 1;
    QTest::newRow("not a number") << QVariant("many") << "First" << "0" << 1;
    QTest::newRow("1") << QVariant(1) << "Less than 10" << "1" << 2;
    QTest::newRow("9") << QVariant(9) << "Less than 10" << "9" << 10;
    QTest::newRow("10") << QVariant(10) << "Less than 100" << "10" << 11;
    QTest::newRow("99") << QVariant(99) << "Less than 100" << "99" << 100;
    QTest::newRow("100") << QVariant(100) << "More than 100" << "100" << 101;
}

void TestLaunchStatistics::buckets()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(int, newCount);

    QSettings().setValue(runCountKey, stored);
    PageCatcher catcher;
    // The thanks page is not allowed, so no page may open whatever the stored count.
    LaunchStatistics::report(false, true);

    const QList<Query> queries = mSender->queries();
    QVERIFY(!queries.isEmpty());
    // The run event must be the first hit.
    QCOMPARE(eventOf(queries.first()), (QStringList{"Run", label, value}));
    QCOMPARE(QSettings().value(runCountKey).toInt(), newCount);
    QCOMPARE(LaunchStatistics::runCount(), newCount);
    QVERIFY(catcher.pages.isEmpty());
}

void TestLaunchStatistics::withoutStatisticsNothingIsSent()
{
    PageCatcher catcher;
    // Statistics are off, yet the run is counted and this version stored.
    LaunchStatistics::report(true, false);
    // Without an Analytics instance, even a report that allows statistics sends nothing.
    mAnalytics.reset();
    LaunchStatistics::report(true, true);

    QVERIFY(mSender->requests().isEmpty());
    // Both reports counted the run: 0 to 1 to 2.
    QCOMPARE(QSettings().value(runCountKey).toInt(), 2);
    // The first report stored this version, so only it opened the page.
    QCOMPARE(catcher.pages.size(), 1);
}

void TestLaunchStatistics::thanksPage_data()
{
    QTest::addColumn<QString>("lastVersion"); // null: never stored
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("opens");
    // The page opens only when it is allowed and this version is higher than the stored one, or
    // none is stored. Versions compare by number, so 3.0.10 is above 3.0.9 and 3.1 equals 3.1.0.
    QTest::newRow("first run") << QString() << "1.0" << true << true;
    QTest::newRow("first run after an update") << QString() << "1.0" << false << false;
    QTest::newRow("3.0.9 to 3.0.10") << "3.0.9" << "3.0.10" << true << true;
    QTest::newRow("3.0.9 to 3.0.10, not shown") << "3.0.9" << "3.0.10" << false << false;
    QTest::newRow("10.0 to 9.0") << "10.0" << "9.0" << true << false;
    QTest::newRow("same version") << "3.0.10" << "3.0.10" << true << false;
    QTest::newRow("3.1 to 3.1.0 is the same") << "3.1" << "3.1.0" << true << false;
}

void TestLaunchStatistics::thanksPage()
{
    QFETCH(QString, lastVersion);
    QFETCH(QString, version);
    QFETCH(bool, show);
    QFETCH(bool, opens);

    // A null lastVersion leaves the key unset, as on a first install.
    if (!lastVersion.isNull())
        QSettings().setValue(lastVersionKey, lastVersion);
    QCoreApplication::setApplicationVersion(version);
    PageCatcher catcher;
    LaunchStatistics::report(show, true);

    QCOMPARE(catcher.pages, opens ? QList<QUrl>{QUrl(thanksPageUrl)} : QList<QUrl>{});
    // The version is stored whether or not the page opened, a lower one too (10.0 to 9.0).
    QCOMPARE(QSettings().value(lastVersionKey).toString(), version);
}

void TestLaunchStatistics::runCountFreezes()
{
    // -3 reads as 0. The 7 written next is ignored, because the value read first is kept until the
    // reset.
    QSettings().setValue(runCountKey, -3);
    QCOMPARE(LaunchStatistics::runCount(), 0);
    QSettings().setValue(runCountKey, 7);
    QCOMPARE(LaunchStatistics::runCount(), 0);
    LaunchStatistics::resetRunCountForTesting();
    QCOMPARE(LaunchStatistics::runCount(), 7);
}

// A run is counted at once and announced only once it may reach the network.
void TestLaunchStatistics::countedRunIsAnnouncedLater()
{
    PageCatcher catcher;
    (void)LaunchStatistics::count();
    QVERIFY(mSender->queries().isEmpty());
    QVERIFY(catcher.pages.isEmpty());
    QCOMPARE(LaunchStatistics::runCount(), 1);

    // That run never announced (its agreement was rejected): the next run announces itself
    // and still thanks for installing.
    LaunchStatistics::resetRunCountForTesting();
    const LaunchStatistics::Launch next = LaunchStatistics::count();
    QVERIFY(mSender->queries().isEmpty());
    // announce sends the event for the run that count() made; the value 1 is the count before this
    // run.
    LaunchStatistics::announce(next, true, true);
    QVERIFY(!mSender->queries().isEmpty());
    QCOMPARE(eventOf(mSender->queries().first()), (QStringList{"Run", "Less than 10", "1"}));
    // The thanks page still opens, although this is the second counted run.
    QCOMPARE(catcher.pages, QList<QUrl>{QUrl(thanksPageUrl)});
    QCOMPARE(LaunchStatistics::runCount(), 2);
}

void TestLaunchStatistics::showOnRun_data()
{
    QTest::addColumn<int>("run");
    QTest::addColumn<bool>("opens");
    // The rows list the runs; no rule is derived. Runs 0 and 1 open nothing.
    for (int run : {2, 4, 10, 15, 20})
        QTest::addRow("run %d opens", run) << run << true;
    for (int run : {0, 1, 3, 5, 6, 11})
        QTest::addRow("run %d does not", run) << run << false;
}

void TestLaunchStatistics::showOnRun()
{
    QFETCH(int, run);
    QFETCH(bool, opens);

    // init reset the cached count, so showOnRun reads this value.
    QSettings().setValue(runCountKey, run);
    FakeTimer timer;
    // showOnRun hands the page to the timer instead of opening it at once.
    LaunchStatistics::showOnRun(timer.start());

    if (!opens) {
        QVERIFY(!timer.expired);
        return;
    }
    // The page is delayed by one second.
    QCOMPARE(timer.delay, 1000);
    QVERIFY(timer.expired);
    // Made after showOnRun, so it sees only the page that the timer's callback opens.
    PageCatcher catcher;
    timer.expired();
    // The store link ends with the run count as the ui_source suffix.
    QCOMPARE(catcher.pages,
             QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1:9/store?source=sonvex"
                                             "&redirect-locale=de&ui_source=show-on-run-%1")
                                  .arg(run))});
}

QTEST_MAIN(TestLaunchStatistics)
#include "tst_launchstatistics.moc"
