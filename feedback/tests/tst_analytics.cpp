/*
 * Checks the analytics hits handed to a RecordingSender, which keeps each request instead of
 * sending it. The checks cover the query text and its percent encoding, the headers, the random z
 * value, which collectors receive a hit, opting out, and the process-wide client id.
 * Analytics::create makes the instance that the static addEvent and addScreenView reach; hits are
 * recorded while its returned pointer lives and dropped once it is reset. init clears the settings
 * and the cached client id, so each test starts with analytics enabled and no id. The last test
 * runs a separate probe program twice to see that two processes agree on one client id.
 */
#include "feedback/analytics.h"

#include "feedback/hitquery.h"
#include "feedbacktesting.h"

#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <thread>

using Feedback::Analytics;
using FeedbackTesting::RecordingSender;

namespace {

const QString trackingId = QStringLiteral("UA-00000000-0");
const QString clientId = QStringLiteral("35009a79-1a05-49d7-b876-2b884d0f825b");
const QString collector = QStringLiteral("https://127.0.0.1:8018/collect");
const QString secondCollector = QStringLiteral("https://127.0.0.1:8019/collect");

// The query text of a recorded hit, split into everything before "&z=" and z itself.
std::pair<QString, int> splitCacheBuster(const QString &url, const QString &prefix)
{
    const QString query = url.mid(prefix.size());
    const int at = query.lastIndexOf(QStringLiteral("&z="));
    if (!url.startsWith(prefix) || at < 0)
        return {QStringLiteral("<malformed: %1>").arg(url), 0};
    bool ok = false;
    const int z = query.mid(at + 3).toInt(&ok);
    return {ok ? query.left(at) : QStringLiteral("<bad z: %1>").arg(url), z};
}

} // namespace

class TestAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void eventHit_data();
    void eventHit();
    void screenViewHit();
    void metaObjectCallers();
    void cacheBuster_data();
    void cacheBuster();
    void threadsDrawDifferentCacheBusters();
    void eventsFromWorkerThreads();
    void backends_data();
    void backends();
    void optOutSendsNothing();
    void storedOptOutHoldsFromStart();
    void releasedObjectSendsNothing();
    void synchronousHitCarriesShortLimit();
    void clientIdIsMadeOnceAndStored();
    void storedClientIdIsKept();
    void twoProcessesShareOneClientId();
};

void TestAnalytics::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackAnalytics"));
}

void TestAnalytics::init()
{
    QSettings().clear();
    Analytics::resetSharedClientIdForTesting();
}

void TestAnalytics::eventHit_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("label");
    QTest::addColumn<boost::optional<int>>("value");
    QTest::addColumn<QString>("tail");

    const boost::optional<int> none;
    // An empty label or an absent value leaves el or ev out entirely.
    QTest::newRow("no label, no value") << "Application" << "Run" << "" << none
                                        << "&ec=Application&ea=Run";
    QTest::newRow("label encoded") << "Application" << "Run" << "a b&c" << none
                                   << "&ec=Application&ea=Run&el=a%20b%26c";
    // An optional holding 0 still writes ev=0; only boost::none drops it.
    QTest::newRow("value 0 is present") << "Update" << "Failed" << "" << boost::make_optional(0)
                                        << "&ec=Update&ea=Failed&ev=0";
    QTest::newRow("negative value") << "Update" << "Failed" << "x" << boost::make_optional(-3)
                                    << "&ec=Update&ea=Failed&el=x&ev=-3";
    // Empty category and action still produce ec= and ea=.
    QTest::newRow("empty category and action") << "" << "" << "" << none << "&ec=&ea=";
    QTest::newRow("query characters and UTF-8")
        << "a=b" << "c#d" << "%1 é+" << none << "&ec=a%3Db&ea=c%23d&el=%251%20%C3%A9%2B";
}

void TestAnalytics::eventHit()
{
    QFETCH(QString, category);
    QFETCH(QString, action);
    QFETCH(QString, label);
    QFETCH(boost::optional<int>, value);
    QFETCH(QString, tail);

    auto sender = std::make_shared<RecordingSender>();
    // The returned pointer must stay alive for the static addEvent to reach this instance, as
    // releasedObjectSendsNothing shows.
    const auto analytics = Analytics::create(sender, trackingId, clientId,
                                             QStringLiteral("Quill Sonvex"),
                                             QStringLiteral("1.0/beta"), QStringList{collector});
    Analytics::addEvent(category, action, label, value);

    const QList<Feedback::HitRequest> requests = sender->requests();
    QCOMPARE(requests.size(), 1);
    const auto [query, z] = splitCacheBuster(requests[0].url, collector + "?");
    // The fields come in this fixed order, with the tail after av and z last.
    QCOMPARE(query, "v=1&tid=UA-00000000-0&cid=" + clientId
                        + "&t=event&an=Quill%20Sonvex&av=1.0%2Fbeta" + tail);
    // z must stay within ±65535, the range that cacheBuster_data pins down.
    QVERIFY(z >= -65535 && z <= 65535);
    QCOMPARE(requests[0].headers, (QList<QPair<QByteArray, QByteArray>>{
                                      {"User-Agent", "vantel-analytics"},
                                      {"Cache-Control", "no-cache, no-store"}}));
    // Hits are asynchronous unless the caller asks otherwise.
    QVERIFY(requests[0].async);
}

void TestAnalytics::screenViewHit()
{
    const Feedback::HitQuery::Identity identity{QStringLiteral("UA-1&x"), QStringLiteral("c d"),
                                                QStringLiteral("Quill"), QStringLiteral("2")};
    // The identity fields are encoded too, and the given z is appended last unchanged.
    QCOMPARE(Feedback::HitQuery::screenView(identity, QStringLiteral("Main window"), -7),
             QStringLiteral("v=1&tid=UA-1%26x&cid=c%20d&t=screenview&an=Quill&av=2"
                            "&cd=Main%20window&z=-7"));
}

void TestAnalytics::metaObjectCallers()
{
    auto sender = std::make_shared<RecordingSender>();
    const auto analytics = Analytics::create(sender, trackingId, clientId, "Quill", "1.0",
                                             QStringList{collector});
    // Callers without the header reach the senders by name, value type included.
    QVERIFY(QMetaObject::invokeMethod(analytics.data(), "addEvent", Q_ARG(QString, "c"),
                                      Q_ARG(QString, "a")));
    // invokeMethod succeeds only if a method with exactly these argument types is registered, so
    // the two-argument form and the form with a value each need their own signature.
    QVERIFY(QMetaObject::invokeMethod(analytics.data(), "addEvent", Q_ARG(QString, "c"),
                                      Q_ARG(QString, "a"), Q_ARG(QString, "l"),
                                      Q_ARG(boost::optional<int>, 5)));
    QVERIFY(QMetaObject::invokeMethod(analytics.data(), "addScreenView", Q_ARG(QString, "s")));
    // Q_ARG with boost::optional<int> works only once that type is known to the meta-type system.
    QVERIFY(QMetaType::type("boost::optional<int>") != QMetaType::UnknownType);

    const QList<Feedback::HitRequest> requests = sender->requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(splitCacheBuster(requests[0].url, collector + "?").first.endsWith("&ec=c&ea=a"));
    QVERIFY(splitCacheBuster(requests[1].url, collector + "?").first.endsWith("&ec=c&ea=a&el=l&ev=5"));
    QVERIFY(splitCacheBuster(requests[2].url, collector + "?").first.endsWith("&t=screenview&an=Quill&av=1.0&cd=s"));
}

void TestAnalytics::cacheBuster_data()
{
    // The expected values match this rule: shift r1 left by 16 bits, OR in r2, read the 32 bits as
    // signed and take the remainder by 65536, keeping the sign. For example, 0x8000 and 1 give
    // 0x80000001 and a remainder of -65535. The shift drops the top bits of 0x7fffffff, so with 5
    // it gives 0xffff0005 and -65531.
    QTest::addColumn<quint32>("r1");
    QTest::addColumn<quint32>("r2");
    QTest::addColumn<int>("z");
    QTest::newRow("zero") << 0u << 0u << 0;
    QTest::newRow("low half only") << 0u << 65535u << 65535;
    QTest::newRow("r2 high bits overlap r1") << 0u << 0x12345678u << 0x5678;
    QTest::newRow("largest positive") << 0x7fffu << 0xffffu << 65535;
    QTest::newRow("sign bit, remainder 0") << 0x8000u << 0u << 0;
    QTest::newRow("most negative remainder") << 0x8000u << 1u << -65535;
    QTest::newRow("minus one") << 0xffffu << 0xffffu << -1;
    QTest::newRow("r1 high bits dropped") << 0x7fffffffu << 5u << -65531;
}

void TestAnalytics::cacheBuster()
{
    QFETCH(quint32, r1);
    QFETCH(quint32, r2);
    QFETCH(int, z);
    QCOMPARE(Feedback::HitQuery::cacheBuster(r1, r2), z);
}

void TestAnalytics::threadsDrawDifferentCacheBusters()
{
    // Per-thread generators left unseeded would repeat one sequence on every worker.
    const auto draw = [](QList<int> *out) {
        for (int i = 0; i < 16; ++i)
            *out << Feedback::HitQuery::drawCacheBuster();
    };
    QList<int> first;
    QList<int> second;
    std::thread a(draw, &first);
    std::thread b(draw, &second);
    a.join();
    b.join();
    // Two independently seeded sequences of 16 draws would hardly ever agree in full.
    QVERIFY(first != second);
    for (int z : first + second)
        QVERIFY(z >= -65535 && z <= 65535);
}

void TestAnalytics::eventsFromWorkerThreads()
{
    auto sender = std::make_shared<RecordingSender>();
    auto analytics = Analytics::create(sender, trackingId, clientId, "Quill", "1.0",
                                       QStringList{collector});
    // Each worker sends eight events, with values 0 to 7, through the static entry point.
    const auto send = [](const QString &action) {
        for (int i = 0; i < 8; ++i)
            Analytics::addEvent(QStringLiteral("Update"), action, QString(), i);
    };
    std::thread a(send, QStringLiteral("A"));
    std::thread b(send, QStringLiteral("B"));
    a.join();
    b.join();

    QStringList seen;
    // Each recorded query is read as key and value pairs, and only the action and the value are
    // kept.
    for (const auto &query : sender->queries()) {
        QString action, value;
        for (const auto &[key, text] : query) {
            if (key == "ea")
                action = text;
            else if (key == "ev")
                value = text;
        }
        seen << action + value;
    }
    // The two threads interleave in no fixed order, so the list is sorted before comparing.
    seen.sort();
    QCOMPARE(seen, (QStringList{"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7",
                                "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7"}));
}

void TestAnalytics::backends_data()
{
    QTest::addColumn<int>("backends");
    QTest::addColumn<QStringList>("collectors");
    // Enabled backends map to their collectors in a fixed order, the maker's first; no backend
    // means no collector.
    QTest::newRow("maker") << int(Analytics::VantelBackend)
                           << QStringList{Analytics::vantelCollectorUrl};
    QTest::newRow("both, maker first")
        << int(Analytics::VantelBackend | Analytics::GoogleBackend)
        << QStringList{Analytics::vantelCollectorUrl, Analytics::googleCollectorUrl};
    QTest::newRow("none") << 0 << QStringList{};
}

void TestAnalytics::backends()
{
    QFETCH(int, backends);
    QFETCH(QStringList, collectors);

    // Every collector must use HTTPS.
    for (const QString &url : collectors)
        QVERIFY2(url.startsWith("https://"), qPrintable(url));
    // The maker's addresses stay under the reserved domain until the real ones are known.
    if (backends & Analytics::VantelBackend) {
        const QString host = QUrl(Analytics::vantelCollectorUrl).host();
        QVERIFY2(host.endsWith(".example"), qPrintable(host));
    }

    auto sender = std::make_shared<RecordingSender>();
    const auto analytics = Analytics::create(sender, trackingId, clientId, "Quill", "1.0",
                                             Analytics::Backends(backends));
    Analytics::addEvent(QStringLiteral("Application"), QStringLiteral("Run"));

    const QList<Feedback::HitRequest> requests = sender->requests();
    QCOMPARE(requests.size(), collectors.size());
    // One hit goes to every collector with the same query and the same z, so one draw serves them
    // all.
    for (int i = 0; i < requests.size(); ++i) {
        const auto [query, z] = splitCacheBuster(requests[i].url, collectors[i] + "?");
        const auto [firstQuery, firstZ] = splitCacheBuster(requests[0].url, collectors[0] + "?");
        QCOMPARE(query, firstQuery);
        QCOMPARE(z, firstZ);
    }
}

void TestAnalytics::optOutSendsNothing()
{
    auto sender = std::make_shared<RecordingSender>();
    const auto analytics = Analytics::create(sender, trackingId, clientId, "Quill", "1.0",
                                             QStringList{collector});
    QVERIFY(Analytics::isEnabled());

    // Opting out is stored under Analytics/enabled and stops events and screen views alike.
    Analytics::setEnabled(false);
    QCOMPARE(QSettings().value("Analytics/enabled").toBool(), false);
    Analytics::addEvent(QStringLiteral("Application"), QStringLiteral("Run"));
    Analytics::addScreenView(QStringLiteral("Main"));
    QVERIFY(sender->requests().isEmpty());

    // Opting back in resumes sending at once.
    Analytics::setEnabled(true);
    Analytics::addScreenView(QStringLiteral("Main"));
    QCOMPARE(sender->requests().size(), 1);
}

void TestAnalytics::storedOptOutHoldsFromStart()
{
    // The stored opt-out is read when the instance is made, before any call to setEnabled.
    QSettings().setValue("Analytics/enabled", false);
    auto sender = std::make_shared<RecordingSender>();
    const auto analytics = Analytics::create(sender, trackingId, clientId, "Quill", "1.0",
                                             QStringList{collector});
    Analytics::addEvent(QStringLiteral("Application"), QStringLiteral("Run"));
    QVERIFY(sender->requests().isEmpty());
}

void TestAnalytics::releasedObjectSendsNothing()
{
    auto sender = std::make_shared<RecordingSender>();
    auto first = Analytics::create(sender, trackingId, clientId, "first", "1.0",
                                   QStringList{collector});
    auto second = Analytics::create(sender, trackingId, clientId, "second", "1.0",
                                    QStringList{collector});
    // The later instance replaces the earlier one.
    QCOMPARE(Analytics::instance(), second.data());

    second.reset();
    // Resetting the current instance leaves none, even though first is still alive, so nothing
    // falls back to it.
    QCOMPARE(Analytics::instance(), nullptr);
    Analytics::addEvent(QStringLiteral("Application"), QStringLiteral("Run"));
    Analytics::addScreenView(QStringLiteral("Main"));
    QVERIFY(sender->requests().isEmpty());
}

void TestAnalytics::synchronousHitCarriesShortLimit()
{
    auto sender = std::make_shared<RecordingSender>();
    const auto analytics = Analytics::create(sender, trackingId, clientId, "Quill", "1.0",
                                             QStringList{collector});
    // A fifth argument of false asks for a synchronous hit, which must carry a timeout above 0 and
    // no more than 3000 ms.
    Analytics::addEvent(QStringLiteral("Update"), QStringLiteral("Install"), QString(),
                        boost::none, false);
    Analytics::addEvent(QStringLiteral("Update"), QStringLiteral("Check"));

    const QList<Feedback::HitRequest> requests = sender->requests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(!requests[0].async);
    QVERIFY(requests[0].timeoutMs > 0 && requests[0].timeoutMs <= 3000);
    QVERIFY(requests[1].async);
}

void TestAnalytics::clientIdIsMadeOnceAndStored()
{
    // An empty stored id counts as none, so a new one is made.
    QSettings().setValue(QStringLiteral("Analytics/clientId"), QString());
    const QString id = Analytics::sharedClientId();
    // A new id is a lowercase UUID without braces, 36 characters long, which the last test also
    // checks.
    QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                 .match(id)
                 .hasMatch(),
             qPrintable(id));
    QCOMPARE(QSettings().value(QStringLiteral("Analytics/clientId")).toString(), id);

    // Frozen for the process: a later change of the setting is not seen.
    QSettings().setValue(QStringLiteral("Analytics/clientId"), QStringLiteral("changed"));
    QCOMPARE(Analytics::sharedClientId(), id);
}

void TestAnalytics::storedClientIdIsKept()
{
    QSettings().setValue(QStringLiteral("Analytics/clientId"), QStringLiteral("{not a uuid}"));
    // A stored id is used as it is, even when it is not a UUID.
    QCOMPARE(Analytics::sharedClientId(), QStringLiteral("{not a uuid}"));
}

void TestAnalytics::twoProcessesShareOneClientId()
{
    const QString probe = qEnvironmentVariable("FEEDBACK_CLIENTID_PROBE");
    // The probe program is found through this environment variable, and the test fails when it is
    // not set to an existing file.
    QVERIFY2(QFileInfo::exists(probe), "FEEDBACK_CLIENTID_PROBE names the probe program");

    QTemporaryDir dir;
    const QString startFile = dir.filePath("start");
    QProcess first;
    QProcess second;
    // Both probes get the path of a start file that is created only once both processes are
    // running.
    first.start(probe, {startFile});
    second.start(probe, {startFile});
    // Limits far above a loaded machine's start of a ThreadSanitizer build, which took more
    // than 10 s for the single-instance tests' helpers.
    constexpr int waitMs = 120000;
    QVERIFY(first.waitForStarted(waitMs));
    QVERIFY(second.waitForStarted(waitMs));
    QVERIFY(QFile(startFile).open(QIODevice::WriteOnly));
    QVERIFY(first.waitForFinished(waitMs));
    QVERIFY(second.waitForFinished(waitMs));

    const QString firstId = QString::fromLocal8Bit(first.readAllStandardOutput()).trimmed();
    const QString secondId = QString::fromLocal8Bit(second.readAllStandardOutput()).trimmed();
    // Each probe prints one id, and the two ids must match each other and the value stored under
    // the probe's own settings.
    QCOMPARE(firstId.size(), 36);
    QCOMPARE(secondId, firstId);

    const QSettings shared(QStringLiteral("QuillsoftTest"), QStringLiteral("FeedbackProbe"));
    QCOMPARE(shared.value(QStringLiteral("Analytics/clientId")).toString(), firstId);
}

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_analytics.moc"
