/*
 * Tests the update manager's state machine through the ManagerTesting hooks. Each test builds a
 * fresh Manager with makeManager, starts a check with beginCheck (silent or asked for) and hands
 * it a canned reply through respond or deliver. It then compares the signals SignalLog recorded,
 * the state, the offered patch and the values left in QSettings. init clears the settings, points
 * the application folder at a temporary directory and makes a new analytics sender before every
 * test, so no skipped version, setting or analytics hit carries from one test to the next.
 */
#include "softwareupdate/manager.h"

#include "base/platform.h"
#include "feedback/analytics.h"
#include "feedback/tests/feedbacktesting.h"
#include "http/http_application_context.h"
#include "managertesting.h"
#include "softwareupdate/applicationfolder.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>

using SoftwareUpdate::Manager;
using SoftwareUpdate::ManagerTesting;
using SoftwareUpdate::Patch;
using namespace ManagerTestingKit;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a check that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Version `version` for this platform with an lzma archive, then 1.0 (ours).
QByteArray feed(const QString &version = "2.0")
{
    // The first item carries the given version, release notes "notes <version>", and an enclosure
    // for the running platform with an lzma archive URL. The second item is 1.0, the version
    // makeManager claims, so it is never newer. For example, feed("2.1") makes 2.1 the only
    // candidate, with notes "notes 2.1".
    return QStringLiteral(
               "<rss><channel><item><title>Quill Sonvex %1</title>"
               "<link>https://127.0.0.1/page</link><description>notes %1</description>"
               "<sparkle:version>%1</sparkle:version>"
               "<enclosure sparkle:os=\"%2\" sparkle:urlLzma=\"https://127.0.0.1/u.7z\"/></item>"
               "<item><sparkle:version>1.0</sparkle:version></item></channel></rss>")
        .arg(version, Base::Platform::platform())
        .toUtf8();
}

// The manager's signals in the order they came, each with what a listener sees then.
struct SignalLog
{
    // Records every listed signal of the manager without a context object, so the connections stay
    // as long as the manager does.
    explicit SignalLog(Manager *manager)
    {
        // Takes the state and patch version at the moment of emission rather than afterwards, so a
        // test can check what a listener sees during the signal, such as NoUpdateState and an
        // empty version while updateFailed is emitted.
        const auto record = [this, manager](const QString &name) {
            names << name;
            states << manager->state();
            versions << manager->patch().version;
        };
        QObject::connect(manager, &Manager::autoUpdateAvailableChanged,
                         [=] { record("autoUpdateAvailableChanged"); });
        QObject::connect(manager, &Manager::autoUpdateEnabledChanged,
                         [=] { record("autoUpdateEnabledChanged"); });
        QObject::connect(manager, &Manager::betaAccessEnabledChanged,
                         [=] { record("betaAccessEnabledChanged"); });
        QObject::connect(manager, &Manager::stateChanged, [=] { record("stateChanged"); });
        QObject::connect(manager, &Manager::checkStarted, [=] { record("checkStarted"); });
        QObject::connect(manager, &Manager::updateNotAvailable,
                         [=] { record("updateNotAvailable"); });
        QObject::connect(manager, &Manager::updateAvailable, [=](const Patch &patch) {
            record("updateAvailable");
            offers << patch;
        });
        QObject::connect(manager, &Manager::updateFailed,
                         [=](Manager::Error error, const QString &description) {
                             record("updateFailed");
                             failures << qMakePair(error, description);
                         });
    }

    // names, states and versions gain one entry per signal in the same order, so index i in each
    // describes the same emission.
    QStringList names;
    QList<Manager::State> states;
    QStringList versions;
    // Only updateAvailable appends to offers and only updateFailed appends to failures, so these
    // lists are shorter than names.
    QList<Patch> offers;
    QList<QPair<Manager::Error, QString>> failures;
};

// The placeholder tells a key that was never stored apart from one stored as an empty string. For
// example, later() leaves skipVersion as "" and not "<absent>".
QString settingsText(const QString &key)
{
    return QSettings().value(key, QStringLiteral("<absent>")).toString();
}

} // namespace

class TestManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void setters_data();
    void setters();
    void nonSilentCheckOffers();
    void checkOnlyFromIdleOrOffer();
    void silentCheckHonoursSkippedVersion();
    void skipStoresVersionAndResets();
    void laterForgetsSkippedVersion();
    void versionBeyondTheIntegerRange_data();
    void versionBeyondTheIntegerRange();
    void failResetsBeforeSignalling();
    void networkFailure_data();
    void networkFailure();
    void pendingOfferSurvivesSilentRecheck();
    void skipDuringRecheck();
    void cancelEndsCheckWithCancelError();
    void feedIsReadOffTheGuiThread();
    void readingThatThrowsIsARefusal_data();
    void readingThatThrowsIsARefusal();
    void silentAutomaticOfferGoesToDownload();
    void downloadOnlyForAnArchiveOnOffer();
    void resetRemovesDataDirectory();
    void probeFileSurvivesCheck();
    void unwritableFolderGivesManualOffers();

private:
    // Every manager shares mContext, so initTestCase must have run first.
    std::unique_ptr<Manager> makeManager();

    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    // Replaced in init and dropped in cleanup, so each test starts with a fresh sender whose
    // queries and requests begin empty.
    QSharedPointer<Feedback::Analytics> mAnalytics;
    std::shared_ptr<FeedbackTesting::RecordingSender> mSender;
    // Lives for the whole run and stands in as the application folder; being writable, it lets
    // offers with an archive be non-manual.
    QTemporaryDir mAppFolder;
};

void TestManager::initTestCase()
{
    // QSettings() and AppDataLocation both derive from these names, so they must be set before any
    // settings are touched. That keeps the tests in their own store.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateManager"));
    QVERIFY(mAppFolder.isValid());
    mContext = std::make_unique<vantel::http::HttpApplicationContext>();
}

void TestManager::init()
{
    // Removes autoUpdate and skipVersion values that an earlier test stored.
    QSettings().clear();
    // Points at the writable temporary folder. unwritableFolderGivesManualOffers overrides this to
    // test manual offers.
    SoftwareUpdate::ApplicationFolder::setPath(mAppFolder.path());
    mSender = std::make_shared<FeedbackTesting::RecordingSender>();
    // A new sender per test keeps the analytics counts in failResetsBeforeSignalling and
    // networkFailure at zero when each test starts.
    mAnalytics = Feedback::Analytics::create(mSender, "UA-00000000-0", "client", "Quill Sonvex",
                                             "1.0", QStringList{"https://127.0.0.1:1/collect"});
}

void TestManager::cleanup()
{
    mAnalytics.reset();
    SoftwareUpdate::ApplicationFolder::setPath(QString());
}

std::unique_ptr<Manager> TestManager::makeManager()
{
    // The current version "1.0" matches the second feed item. The tests supply the replies through
    // ManagerTesting rather than reading them from this address.
    return std::make_unique<Manager>("quillsonvex", "Quill Sonvex", "1.0",
                                     "https://127.0.0.1:1/appcast.xml", *mContext, nullptr);
}

void TestManager::construction()
{
    // The manager reads the auto-update choice from settings when it is constructed; with the key
    // removed, it defaults to disabled.
    QSettings().setValue("SoftwareUpdate/autoUpdate", true);
    const auto manager = makeManager();
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    QVERIFY(manager->autoUpdateEnabled());
    QVERIFY(manager->autoUpdateAvailable());
    QVERIFY(!manager->betaAccessEnabled());
    QCOMPARE(manager->platform(), Base::Platform::platform());
    QCOMPARE(manager->patch(), Patch());
    // appId is readable as a Qt property, as the setters test also relies on for the other flags.
    QCOMPARE(manager->property("appId").toString(), QString("quillsonvex"));

    QSettings().remove("SoftwareUpdate/autoUpdate");
    QVERIFY(!makeManager()->autoUpdateEnabled());
}

void TestManager::setters_data()
{
    // stored says whether the property is written to SoftwareUpdate/autoUpdate; only
    // autoUpdateEnabled is.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("stored");

    QTest::newRow("autoUpdateAvailable") << QByteArray("autoUpdateAvailable")
                                         << "autoUpdateAvailableChanged" << false;
    QTest::newRow("autoUpdateEnabled") << QByteArray("autoUpdateEnabled")
                                       << "autoUpdateEnabledChanged" << true;
    QTest::newRow("betaAccessEnabled") << QByteArray("betaAccessEnabled")
                                       << "betaAccessEnabledChanged" << false;
}

void TestManager::setters()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, signal);
    QFETCH(bool, stored);

    const auto manager = makeManager();
    SignalLog log(manager.get());
    // Starts from whatever the manager has by default, so the test holds whichever way the default
    // goes.
    const bool initial = manager->property(property).toBool();

    // Setting the current value emits nothing and writes nothing. setProperty still returns true
    // because the property exists.
    QVERIFY(manager->setProperty(property, initial));
    QCOMPARE(log.names, QStringList());
    QCOMPARE(settingsText("SoftwareUpdate/autoUpdate"), QString("<absent>"));

    QVERIFY(manager->setProperty(property, !initial));
    QCOMPARE(manager->property(property).toBool(), !initial);
    QCOMPARE(log.names, QStringList{signal});
    // QVariant(bool).toString() yields "true" or "false", which is how the stored value reads back
    // through settingsText.
    QCOMPARE(settingsText("SoftwareUpdate/autoUpdate"),
             stored ? QVariant(!initial).toString() : QString("<absent>"));
}

void TestManager::nonSilentCheckOffers()
{
    const auto manager = makeManager();
    SignalLog log(manager.get());
    // A check the user asked for emits checkStarted after the first stateChanged; a silent one
    // does not.
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    QCOMPARE(manager->state(), Manager::CheckingState);
    ManagerTesting::respond(*manager, false, feedResponse(feed()));

    QCOMPARE(log.names, (QStringList{"stateChanged", "checkStarted", "stateChanged",
                                     "updateAvailable"}));
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);
    QCOMPARE(log.offers.size(), 1);
    QCOMPARE(log.offers[0], manager->patch());
    QCOMPARE(manager->patch().version, QString("2.0"));
    QCOMPARE(manager->patch().releaseNotes, QStringList{"notes 2.0"});

    // A reply with no check running is ignored, so the signal count stays at four.
    ManagerTesting::respond(*manager, false, feedResponse("<rss><channel/></rss>"));
    QCOMPARE(log.names.size(), 4);

    // A new check may start from UpdateAvailableState. An empty channel then clears the patch and
    // ends with updateNotAvailable.
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse("<rss><channel/></rss>"));
    QCOMPARE(log.names.mid(4), (QStringList{"stateChanged", "checkStarted", "stateChanged",
                                            "updateNotAvailable"}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    QCOMPARE(manager->patch(), Patch());
}

void TestManager::checkOnlyFromIdleOrOffer()
{
    const auto manager = makeManager();
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    SignalLog log(manager.get());
    // While a check runs, a second one is refused, without a signal or a change of state.
    QVERIFY(!ManagerTesting::beginCheck(*manager, false));
    QCOMPARE(log.names, QStringList());
    QCOMPARE(manager->state(), Manager::CheckingState);
}

void TestManager::silentCheckHonoursSkippedVersion()
{
    QSettings().setValue("SoftwareUpdate/skipVersion", "2.0");
    const auto manager = makeManager();
    SignalLog log(manager.get());
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    ManagerTesting::respond(*manager, true, feedResponse(feed()));
    // A silent check passes over the skipped 2.0 with only its two state changes. It emits neither
    // checkStarted nor updateNotAvailable.
    QCOMPARE(log.names, (QStringList{"stateChanged", "stateChanged"}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);

    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    // 2.1 is newer than the skipped 2.0, so it is offered even though a skip is stored.
    ManagerTesting::respond(*manager, true, feedResponse(feed("2.1")));
    QCOMPARE(manager->patch().version, QString("2.1"));
    QCOMPARE(log.names.last(), QString("updateAvailable"));
}

void TestManager::skipStoresVersionAndResets()
{
    const auto manager = makeManager();
    SignalLog log(manager.get());
    // With no offer there is nothing to skip, so no key is written.
    manager->skip();
    QCOMPARE(settingsText("SoftwareUpdate/skipVersion"), QString("<absent>"));

    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    log.names.clear();
    // Skipping an offer stores its version and returns to NoUpdateState with an empty patch,
    // emitting a single stateChanged.
    manager->skip();
    QCOMPARE(settingsText("SoftwareUpdate/skipVersion"), QString("2.0"));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    QCOMPARE(manager->patch(), Patch());
    QCOMPARE(log.names, QStringList{"stateChanged"});
}

void TestManager::laterForgetsSkippedVersion()
{
    QSettings().setValue("SoftwareUpdate/skipVersion", "2.0");
    const auto manager = makeManager();
    SignalLog log(manager.get());

    // A check the user asked for offers the skipped version; later forgets the skip.
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    // A check the user asked for ignores the stored skip and offers 2.0 anyway.
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);
    // later keeps the offer and state but stores an empty skipVersion rather than removing the
    // key.
    manager->later();
    QCOMPARE(settingsText("SoftwareUpdate/skipVersion"), QString());
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);
    QCOMPARE(manager->patch().version, QString("2.0"));

    log.names.clear();
    // With the skip cleared, a silent check offers 2.0 again.
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    ManagerTesting::respond(*manager, true, feedResponse(feed()));
    QCOMPARE(log.names, (QStringList{"stateChanged", "stateChanged", "updateAvailable"}));
    QCOMPARE(log.offers.last().version, QString("2.0"));
}

void TestManager::versionBeyondTheIntegerRange_data()
{
    QTest::addColumn<QString>("version");
    // Each row holds a version whose numeric parts fall outside int: very long, one past the
    // largest int, a minor part beyond int, or below the smallest int.
    QTest::newRow("10,000 digits") << QString(10000, '9');
    QTest::newRow("major one past the largest int") << "2147483648.0";
    QTest::newRow("minor beyond int") << "5.99999999999";
    QTest::newRow("below the smallest int") << "-2147483649";
}

// Such a version was offered as the largest there is; skipped, it hid every later one.
void TestManager::versionBeyondTheIntegerRange()
{
    QFETCH(QString, version);
    const auto manager = makeManager();
    SignalLog log(manager.get());

    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed(version)));
    // Such a version is not offered at all, so a check asked for ends with updateNotAvailable.
    QCOMPARE(log.names.last(), QString("updateNotAvailable"));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    manager->skip();
    // With nothing offered, skip writes no key.
    QCOMPARE(settingsText("SoftwareUpdate/skipVersion"), QString("<absent>"));

    // Stored by an earlier run: it hides nothing.
    QSettings().setValue("SoftwareUpdate/skipVersion", version);
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    ManagerTesting::respond(*manager, true, feedResponse(feed("99.0")));
    QCOMPARE(log.names.last(), QString("updateAvailable"));
    QCOMPARE(manager->patch().version, QString("99.0"));

    // What is skipped now is what was offered and compared.
    manager->skip();
    // skip stores the offered text exactly. The same version is then passed over, and 99.1, being
    // newer, is offered.
    QCOMPARE(settingsText("SoftwareUpdate/skipVersion"), QString("99.0"));
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    ManagerTesting::respond(*manager, true, feedResponse(feed("99.0")));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    ManagerTesting::respond(*manager, true, feedResponse(feed("99.1")));
    QCOMPARE(manager->patch().version, QString("99.1"));
}

void TestManager::failResetsBeforeSignalling()
{
    const auto manager = makeManager();
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    // The log starts after the first offer, so it holds only the silent recheck's signals.
    SignalLog log(manager.get());
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    // Truncated XML fails to parse. Unlike a network failure, a silent check still reports this
    // with updateFailed.
    ManagerTesting::respond(*manager, true, feedResponse("<rss><channel>"));

    QCOMPARE(log.names, (QStringList{"stateChanged", "stateChanged", "updateFailed"}));
    // The state and patch are already reset when updateFailed is emitted, so a listener never sees
    // the stale offer with a failure.
    QCOMPARE(log.states.last(), Manager::NoUpdateState);
    QCOMPARE(log.versions.last(), QString());
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{
                               {Manager::ParseError, "can't read xml data"}}));

    // One analytics hit is expected for the failure. Only the event category, action and label
    // parameters are compared, because the other parameters vary.
    const auto hits = mSender->queries();
    QCOMPARE(hits.size(), 1);
    QList<QPair<QString, QString>> event;
    for (const auto &item : hits[0]) {
        if (item.first == "ec" || item.first == "ea" || item.first == "el")
            event << item;
    }
    QCOMPARE(event, (QList<QPair<QString, QString>>{
                        {"ec", "Update"},
                        {"ea", "Failed"},
                        {"el", "SoftwareUpdate::Manager: failed, error: 2, description: can't "
                               "read xml data"}}));
}

void TestManager::networkFailure_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QStringList>("signalNames");
    QTest::addColumn<QString>("description");

    QTest::newRow("asked for") << false
                               << QStringList{"stateChanged", "checkStarted", "stateChanged",
                                              "updateFailed"}
                               << QString("code %1").arg(int(boost::asio::error::connection_refused));
    // A silent network failure emits no updateFailed and sends no analytics request.
    QTest::newRow("silent") << true << QStringList{"stateChanged", "stateChanged"} << QString();
}

void TestManager::networkFailure()
{
    QFETCH(bool, silent);
    QFETCH(QStringList, signalNames);
    QFETCH(QString, description);

    const auto manager = makeManager();
    SignalLog log(manager.get());
    QVERIFY(ManagerTesting::beginCheck(*manager, silent));
    ManagerTesting::respond(*manager, silent, refusedResponse());
    QCOMPARE(log.names, signalNames);
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    if (!silent) {
        QCOMPARE(log.failures.size(), 1);
        QCOMPARE(log.failures[0].first, Manager::NetworkError);
        QCOMPARE(log.failures[0].second, description);
    }
    // Only a failure in a check the user asked for reaches analytics.
    QCOMPARE(mSender->requests().size(), silent ? 0 : 1);
}

void TestManager::pendingOfferSurvivesSilentRecheck()
{
    const auto manager = makeManager();
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    const Patch offer = manager->patch();
    // The skip is stored after the offer so the test can check that later clears it while a check
    // is running.
    QSettings().setValue("SoftwareUpdate/skipVersion", "1.5");
    SignalLog log(manager.get());

    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    // Starting a recheck keeps the pending offer in place.
    QCOMPARE(manager->patch(), offer);
    manager->later();
    QCOMPARE(settingsText("SoftwareUpdate/skipVersion"), QString());

    // When a silent recheck fails on the network, the manager returns to the earlier offer. It
    // does not fail or send analytics.
    ManagerTesting::respond(*manager, true, refusedResponse());
    QCOMPARE(log.names, (QStringList{"stateChanged", "stateChanged"}));
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);
    QCOMPARE(manager->patch(), offer);
    QCOMPARE(mSender->requests().size(), 0);
}

void TestManager::skipDuringRecheck()
{
    const auto manager = makeManager();
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    // Skipping during a check stores the offered version and clears the patch at once.
    manager->skip();
    QCOMPARE(settingsText("SoftwareUpdate/skipVersion"), QString("2.0"));
    QCOMPARE(manager->patch(), Patch());

    // The running silent check already passes over what was skipped.
    SignalLog log(manager.get());
    // The running check's result is compared against the new skip, so 2.0 is not offered. The only
    // signal is the move from CheckingState to NoUpdateState.
    ManagerTesting::respond(*manager, true, feedResponse(feed()));
    QCOMPARE(log.names, QStringList{"stateChanged"});
    QCOMPARE(manager->state(), Manager::NoUpdateState);
}

void TestManager::cancelEndsCheckWithCancelError()
{
    const auto manager = makeManager();
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    SignalLog log(manager.get());
    // At once, not when the server answers.
    manager->cancel();
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{{Manager::CancelError, {}}}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);

    // The next check starts afresh.
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);
    const Patch offer = manager->patch();

    // A check on top of the offer ends back at the offer, which nothing failed.
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    log.names.clear();
    manager->cancel();
    QCOMPARE(log.names, QStringList{"stateChanged"});
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);
    QCOMPARE(manager->patch(), offer);
}

void TestManager::feedIsReadOffTheGuiThread()
{
    const auto manager = makeManager();
    // The reading waits for the test, which goes on turning the event loop meanwhile.
    QSemaphore proceed;
    // Atomic because the reader writes it from another thread while this thread reads it.
    std::atomic<bool> onGuiThread{true};
    QThread *const guiThread = QThread::currentThread();
    ManagerTesting::setAppcastReader(
        *manager, [&](const QByteArray &body, const SoftwareUpdate::AppcastRules &rules) {
            onGuiThread = QThread::currentThread() == guiThread;
            proceed.acquire();
            return SoftwareUpdate::readAppcast(body, rules);
        });
    SignalLog log(manager.get());
    int ticks = 0;
    // The ticks show that this thread keeps turning the event loop while the reader is held.
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);

    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    // Unlike respond, deliver returns while the reading is still under way, as the isReading check
    // below shows.
    ManagerTesting::deliver(*manager, false, feedResponse(feed()));
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, EventTimeout);
    QVERIFY(ManagerTesting::isReading(*manager));
    QCOMPARE(manager->state(), Manager::CheckingState);
    QVERIFY(!onGuiThread);

    // Cancelled while the feed is read: the check ends at once, and the reading's outcome,
    // brought back once the reading is done, is not offered.
    manager->cancel();
    // Cancelling detaches the manager from the reading at once, before the reader is released.
    QVERIFY(!ManagerTesting::isReading(*manager));
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{{Manager::CancelError, {}}}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    // Releasing the reader, waiting for the global pool and flushing posted events delivers the
    // reading's result. The result must be dropped, so no offer appears and the state stays
    // NoUpdateState.
    proceed.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(log.offers, QList<Patch>());
    QCOMPARE(manager->state(), Manager::NoUpdateState);
}

void TestManager::readingThatThrowsIsARefusal_data()
{
    QTest::addColumn<int>("thrown");
    // Row 0 throws a std::runtime_error and row 1 throws an int, covering both kinds of exception.
    QTest::newRow("a standard exception") << 0;
    QTest::newRow("anything else") << 1;
}

void TestManager::readingThatThrowsIsARefusal()
{
    QFETCH(int, thrown);
    const auto manager = makeManager();
    ManagerTesting::setAppcastReader(
        *manager, [thrown](const QByteArray &, const SoftwareUpdate::AppcastRules &) {
            if (thrown == 0)
                throw std::runtime_error("no");
            throw 42;
            // Unreachable, but it gives the lambda its deduced return type, since throw statements
            // do not deduce one.
            return SoftwareUpdate::AppcastOutcome();
        });
    SignalLog log(manager.get());
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    ManagerTesting::respond(*manager, true, feedResponse(feed()));
    // Either exception is reported as the same ParseError, and the check ends in NoUpdateState.
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{
                               {Manager::ParseError, "xml parse exception"}}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
}

void TestManager::silentAutomaticOfferGoesToDownload()
{
    const auto manager = makeManager();
    // With auto-update on, a silent offer skips updateAvailable and moves on to downloading.
    manager->setAutoUpdateEnabled(true);
    SignalLog log(manager.get());
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    ManagerTesting::respond(*manager, true, feedResponse(feed()));
    // No offer is shown: the download starts at once.
    QCOMPARE(log.names, (QStringList{"stateChanged", "stateChanged", "stateChanged"}));
    QCOMPARE(log.states.last(), Manager::DownloadingState);
    QCOMPARE(manager->patch().version, QString("2.0"));
    // Stops the download that the check started.
    manager->cancel();
}

void TestManager::downloadOnlyForAnArchiveOnOffer()
{
    const auto manager = makeManager();
    SignalLog log(manager.get());
    // With no offer, download does nothing and emits nothing.
    manager->download();
    QCOMPARE(log.names, QStringList());

    // An offer without an archive is fetched by hand, through its page.
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false,
                            feedResponse(feed().replace(" sparkle:urlLzma=\"https://127.0.0.1/u.7z\"", "")));
    QVERIFY(manager->patch().manual);
    log.names.clear();
    manager->download();
    QCOMPARE(log.names, QStringList());
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);

    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    const Patch offer = manager->patch();
    log.names.clear();
    // An offer with an archive moves to DownloadingState with one stateChanged and keeps the same
    // patch.
    manager->download();
    QCOMPARE(log.names, QStringList{"stateChanged"});
    QCOMPARE(manager->state(), Manager::DownloadingState);
    QCOMPARE(manager->patch(), offer);
    // A second download while one runs, and a check, change nothing.
    manager->download();
    QVERIFY(!ManagerTesting::beginCheck(*manager, false));
    QCOMPARE(log.names, QStringList{"stateChanged"});
}

void TestManager::resetRemovesDataDirectory()
{
    // A static path, available before any manager exists, so the test can plant leftovers first.
    const QString data = Manager::dataDirectory();
    QVERIFY(!data.isEmpty());
    QVERIFY(QDir().mkpath(data + "/quillsonvex"));
    QFile leftover(data + "/quillsonvex/file");
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    // Construction clears what an earlier run left.
    const auto manager = makeManager();
    // Constructing a manager removes the whole data directory, not only the application's
    // subfolder.
    QVERIFY(!QFileInfo::exists(data));
    // The directory lies under AppDataLocation for the names set in initTestCase.
    QVERIFY(QDir(data).absolutePath().startsWith(QDir(QStandardPaths::writableLocation(
                                                          QStandardPaths::AppDataLocation))
                                                     .absolutePath()));

    QVERIFY(QDir().mkpath(data));
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    // A check that fails to parse removes the data directory again.
    ManagerTesting::respond(*manager, false, feedResponse("not xml"));
    QVERIFY(!QFileInfo::exists(data));
}

void TestManager::probeFileSurvivesCheck()
{
    // Plants a file under the name the manager's write probe uses, to show that a check neither
    // deletes nor overwrites it.
    QFile probe(mAppFolder.filePath("check.write"));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write("mine");
    probe.close();

    const auto manager = makeManager();
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    // The folder still counts as writable while the file exists, so the offer is not manual.
    QVERIFY(!manager->patch().manual);
    QVERIFY(probe.open(QIODevice::ReadOnly));
    QCOMPARE(probe.readAll(), QByteArray("mine"));
}

void TestManager::unwritableFolderGivesManualOffers()
{
    // Root writes through folder permissions: a folder that does not exist cannot be
    // written by anyone.
    SoftwareUpdate::ApplicationFolder::setPath(mAppFolder.filePath("missing"));
    const auto manager = makeManager();
    QVERIFY(ManagerTesting::beginCheck(*manager, false));
    ManagerTesting::respond(*manager, false, feedResponse(feed()));
    // The offer becomes manual yet still carries the archive URL from the feed.
    QVERIFY(manager->patch().manual);
    QCOMPARE(manager->patch().archiveUrl, QString("https://127.0.0.1/u.7z"));
}

// Runs the tests under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestManager)
#include "tst_manager.moc"
