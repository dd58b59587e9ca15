/*
 * Drives NetworkReachability with a scripted probe whose behaviour depends on each address's
 * prefix, and SignalLog records the signals in arrival order. settingsFor uses hour-long delays,
 * so rounds start only through checkNow unless a test shortens the delays. A round ends with
 * reachableUpdated, preceded by reachableChanged when the value flips. The tests pin the asking
 * order, time-outs, late and repeated answers, and the shared instance that the QML singleton
 * exposes.
 */
#include "base/networkreachability.h"

#include "base/qmlmodule.h"

#include "tests/boost_log_capture.h"

#include <QtTest>

#include <QQmlComponent>
#include <QQmlEngine>

#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

using Base::NetworkReachability;
using Base::NetworkReachabilitySettings;
using namespace std::chrono_literals;

namespace {

// Answers each address as its name says: "ok", "fail", "throw", "thread-ok" (answers from
// another thread), "silent" (keeps the answer until told), or "twice" (fails, then answers
// success as well).
class ScriptedProbe : public Base::ReachabilityProbe
{
public:
    // Answer threads call done callbacks, so they are joined before the probe goes away.
    ~ScriptedProbe() override
    {
        for (std::thread &thread : mThreads)
            thread.join();
    }

    // Each address is recorded before any answer, so tests see the asking order even when the
    // check throws or is held.
    void check(const QString &address, Done done) override
    {
        mAsked << address;
        if (address.startsWith(QLatin1String("ok")))
            done(true);
        else if (address.startsWith(QLatin1String("fail")))
            done(false);
        else if (address.startsWith(QLatin1String("throw")))
            throw std::runtime_error("no route");
        else if (address.startsWith(QLatin1String("thread-ok")))
            mThreads.emplace_back([done] { done(true); });
        else if (address.startsWith(QLatin1String("twice"))) {
            // The second answer for the same check, which the roundAnswers row expects to be
            // ignored.
            done(false);
            done(true);
        } else
            mHeld.push_back(std::move(done));
    }

    // Answers every held check from another thread, as a client would after its time-out.
    void releaseHeld(bool answer)
    {
        // Each held callback answers on its own thread, joined in the destructor; clearing mHeld
        // keeps a callback from answering twice.
        for (Done &done : mHeld)
            mThreads.emplace_back([done, answer] { done(answer); });
        mHeld.clear();
    }

    QStringList mAsked;
    std::vector<Done> mHeld;
    std::vector<std::thread> mThreads;
};

// Signals in the order they came.
class SignalLog : public QObject
{
public:
    // The connections use this log as context, so they end when the log does; in
    // destroyedWhileACheckIsHeld the log outlives the object and must record nothing.
    explicit SignalLog(NetworkReachability *object)
    {
        connect(object, &NetworkReachability::reachableChanged, this,
                [this] { mEvents << QStringLiteral("changed"); });
        connect(object, &NetworkReachability::reachableUpdated, this,
                [this] { mEvents << QStringLiteral("updated"); });
    }

    // Waits until `count` rounds have ended.
    bool waitForRounds(int count)
    {
        // Spins the event loop for up to 10 s in 10 ms steps; the count is checked again because
        // the loop reports no result.
        QTRY_LOOP_IMPL(mEvents.count(QStringLiteral("updated")) >= count, 10000, 10);
        return mEvents.count(QStringLiteral("updated")) >= count;
    }

    QStringList mEvents;
};

// Hour-long delays keep rounds from starting on their own within a test, and the 200 ms time-out
// ends silent checks quickly.
NetworkReachabilitySettings settingsFor(const QStringList &addresses)
{
    NetworkReachabilitySettings settings;
    settings.addresses = addresses;
    settings.reachableDelay = 1h;
    settings.unreachableDelay = 1h;
    settings.checkTimeout = 200ms;
    return settings;
}

} // namespace

class TestNetworkReachability : public QObject
{
    Q_OBJECT

private slots:
    void createdReachableAndSilent();
    void roundAnswers_data();
    void roundAnswers();
    void unchangedAnswerOnlyUpdates();
    void eachCheckNowIsOneRound();
    void roundsRepeatAtTheirPace();
    void destroyedWhileACheckIsHeld();
    void qmlSingletonWithoutSharedInstanceIsInert();
    void qmlSingletonIsTheSharedInstance();
};

// A new object counts as reachable and registers itself as the shared instance until destroyed. It
// neither asks the probe nor signals before a round is requested.
void TestNetworkReachability::createdReachableAndSilent()
{
    auto probe = std::make_shared<ScriptedProbe>();
    auto object = NetworkReachability::create(probe, settingsFor({"fail"}));
    SignalLog log(object.data());
    QCOMPARE(NetworkReachability::instance(), object.data());
    QVERIFY(object->reachable());
    QTest::qWait(50);
    QVERIFY(log.mEvents.isEmpty());
    QVERIFY(probe->mAsked.isEmpty());

    object.reset();
    QCOMPARE(NetworkReachability::instance(), nullptr);
}

// Addresses are asked in order until one answers success. Failing, throwing and timed-out checks
// move on to the next address, and an empty list ends unreachable.
void TestNetworkReachability::roundAnswers_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("answering") << QStringList{"ok"} << true << QStringList{"ok"};
    QTest::newRow("failing") << QStringList{"fail"} << false << QStringList{"fail"};
    QTest::newRow("failing first, answering second")
        << QStringList{"fail", "ok"} << true << QStringList{"fail", "ok"};
    QTest::newRow("second not asked after an answer")
        << QStringList{"ok", "fail"} << true << QStringList{"ok"};
    QTest::newRow("throwing counts as failing")
        << QStringList{"throw", "ok"} << true << QStringList{"throw", "ok"};
    QTest::newRow("throwing only") << QStringList{"throw"} << false << QStringList{"throw"};
    QTest::newRow("answer from another thread")
        << QStringList{"thread-ok"} << true << QStringList{"thread-ok"};
    QTest::newRow("silent check times out")
        << QStringList{"silent", "fail"} << false << QStringList{"silent", "fail"};
    QTest::newRow("second answer of one check ignored")
        << QStringList{"twice", "fail"} << false << QStringList{"twice", "fail"};
    QTest::newRow("no addresses") << QStringList() << false << QStringList();
}

void TestNetworkReachability::roundAnswers()
{
    QFETCH(QStringList, addresses);
    QFETCH(bool, reachable);
    QFETCH(QStringList, asked);

    auto probe = std::make_shared<ScriptedProbe>();
    auto object = NetworkReachability::create(probe, settingsFor(addresses));
    SignalLog log(object.data());
    object->checkNow();
    QVERIFY(probe->mAsked.isEmpty()); // never inside the call
    QVERIFY(log.waitForRounds(1));
    QTest::qWait(20); // no late second round or signal

    QCOMPARE(object->reachable(), reachable);
    QCOMPARE(probe->mAsked, asked);
    // The object starts reachable, so only a false result is a change, and it brings
    // reachableChanged before reachableUpdated.
    const QStringList expected = reachable ? QStringList{"updated"}
                                           : QStringList{"changed", "updated"};
    QCOMPARE(log.mEvents, expected);
}

// A second round with the same result emits only reachableUpdated.
void TestNetworkReachability::unchangedAnswerOnlyUpdates()
{
    auto probe = std::make_shared<ScriptedProbe>();
    auto object = NetworkReachability::create(probe, settingsFor({"fail"}));
    SignalLog log(object.data());
    object->checkNow();
    QVERIFY(log.waitForRounds(1));
    object->checkNow();
    QVERIFY(log.waitForRounds(2));
    QCOMPARE(log.mEvents, (QStringList{"changed", "updated", "updated"}));
    QVERIFY(!object->reachable());
}

// Two checkNow calls in a row are two rounds, not one merged round. Each asks the silent address
// and ends unreachable after its 200 ms time-out.
void TestNetworkReachability::eachCheckNowIsOneRound()
{
    auto probe = std::make_shared<ScriptedProbe>();
    auto object = NetworkReachability::create(probe, settingsFor({"silent"}));
    SignalLog log(object.data());
    object->checkNow();
    object->checkNow();
    QVERIFY(log.waitForRounds(2)); // each round ends by the check's time-out
    QTest::qWait(50);
    QCOMPARE(probe->mAsked, (QStringList{"silent", "silent"}));
    QCOMPARE(log.mEvents.count(QStringLiteral("updated")), 2);
    // Answers after the time-outs change nothing.
    probe->releaseHeld(true);
    QTest::qWait(50);
    QVERIFY(!object->reachable());
    QCOMPARE(log.mEvents.count(QStringLiteral("updated")), 2);
}

// The object starts reachable, so the 30 ms delay starts the first round; the 60 ms unreachable
// delay paces later ones. Each round asks the probe once, and only the first flips the value.
void TestNetworkReachability::roundsRepeatAtTheirPace()
{
    auto probe = std::make_shared<ScriptedProbe>();
    NetworkReachabilitySettings settings = settingsFor({"fail"});
    settings.reachableDelay = 30ms; // the first round comes by itself
    settings.unreachableDelay = 60ms;
    auto object = NetworkReachability::create(probe, settings);
    SignalLog log(object.data());
    QVERIFY(log.waitForRounds(3));
    QCOMPARE(probe->mAsked.size(), log.mEvents.count(QStringLiteral("updated")));
    QCOMPARE(log.mEvents.count(QStringLiteral("changed")), 1);
}

// The hour-long time-out keeps the check out when the object is destroyed, and the answer released
// afterwards from another thread must emit nothing.
void TestNetworkReachability::destroyedWhileACheckIsHeld()
{
    auto probe = std::make_shared<ScriptedProbe>();
    NetworkReachabilitySettings settings = settingsFor({"silent"});
    settings.checkTimeout = 1h;
    auto object = NetworkReachability::create(probe, settings);
    auto log = std::make_unique<SignalLog>(object.data());
    object->checkNow();
    QTRY_COMPARE(probe->mHeld.size(), size_t(1));

    // The thread keeps running queued calls while the check is out.
    bool ran = false;
    QTimer::singleShot(0, this, [&ran] { ran = true; });
    QTRY_VERIFY(ran);

    // QPointer confirms that the reset really deleted the object rather than leaving another
    // owner.
    QPointer<NetworkReachability> watch(object.data());
    object.reset();
    QVERIFY(watch.isNull());
    probe->releaseHeld(true);
    QTest::qWait(50);
    QVERIFY(log->mEvents.isEmpty());
}

// Without a shared instance, QML still gets a NetworkReachability, but a separate, reachable one
// that never becomes the shared instance, and a warning is logged.
void TestNetworkReachability::qmlSingletonWithoutSharedInstanceIsInert()
{
    Base::Qml::registerModule();
    QCOMPARE(NetworkReachability::instance(), nullptr);
    QQmlEngine engine;
    Base::Qml::loadOnlyFromResources(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport vantel.base 1.0\n"
                      "QtObject { property QtObject inert: NetworkReachability }\n",
                      QUrl(QStringLiteral("qrc:/inert.qml")));
    // Captures log output during creation so the warning text can be checked.
    vantel::testing_support::captured_log log;
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QVERIFY(
        QString::fromStdString(log.text())
            .contains(QLatin1String(
                "warning: NetworkReachability used in QML before the application created it\n")));
    auto *inert = qobject_cast<NetworkReachability *>(root->property("inert").value<QObject *>());
    QVERIFY(inert);
    // It never becomes the shared instance.
    QCOMPARE(NetworkReachability::instance(), nullptr);
    QVERIFY(inert->reachable());
}

// With a shared instance, each engine gets that same object, and destroying the engines leaves it
// alive.
void TestNetworkReachability::qmlSingletonIsTheSharedInstance()
{
    Base::Qml::registerModule();
    // With no addresses and no checkNow, no round runs, so the object stays reachable.
    auto object = NetworkReachability::create(std::make_shared<ScriptedProbe>(), settingsFor({}));
    const QByteArray text = "import QtQml 2.15\nimport vantel.base 1.0\n"
                            "QtObject { property QtObject shared: NetworkReachability;"
                            " property bool up: NetworkReachability.reachable }\n";
    // Two engines in turn show that the first engine's teardown leaves the instance usable for the
    // next.
    for (int engineRound = 0; engineRound < 2; ++engineRound) {
        QQmlEngine engine;
        Base::Qml::loadOnlyFromResources(engine);
        QQmlComponent component(&engine);
        component.setData(text, QUrl(QStringLiteral("qrc:/singleton.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("shared").value<QObject *>(), object.data());
        QVERIFY(root->property("up").toBool());
    }
    // Both engines are gone; the instance is not theirs to delete.
    QCOMPARE(NetworkReachability::instance(), object.data());
    QVERIFY(object->reachable());
}

QTEST_MAIN(TestNetworkReachability)
#include "tst_networkreachability.moc"
