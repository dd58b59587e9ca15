/*
 * Tests Progress, which tracks a value between begin and end and derives completeness in whole
 * percent, speed, elapsed time and remaining time. Fixture drives it with a ManualClock, so time
 * moves only when a step advances it. Values set from another thread are applied on the object's
 * own thread, in order. update republishes speed, elapsed and remaining time, and a timer does so
 * while running. start and stop return false when they change nothing.
 */
#include "base/progress.h"

#include <QtTest>

#include <thread>

using Base::ManualClock;
using Base::Progress;
using Base::PropertyChangedSignalArgs;

namespace {

// (milliseconds to advance, value to set) pairs.
using Steps = QVector<QPair<qint64, qint64>>;

struct Fixture
{
    // Begin is 0 and the third argument 2000, with the given end and speed step and the shared
    // manual clock.
    explicit Fixture(qint64 end = 100000, qint64 speedStep = 2000)
        : progress(0, end, 2000, speedStep, nullptr, clock)
    {
    }
    void run(const Steps &steps)
    {
        for (const auto &[ms, value] : steps) {
            clock->advance(ms);
            progress.setValue(value);
        }
    }

    // Declared before progress because members are built in declaration order, and progress's
    // constructor takes this clock.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Progress progress;
};

PropertyChangedSignalArgs argsAt(const QSignalSpy &spy, int index)
{
    // First argument of the index-th recorded emission, as property-change arguments.
    return spy.at(index).at(0).value<PropertyChangedSignalArgs>();
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void completeness_data();
    void completeness();
    void figures_data();
    void figures();
    void speedLapsesAfterIdle_data();
    void speedLapsesAfterIdle();
    void updatePublishesInOrder();
    void stopKeepsElapsedTime();
    void resetReturnsToStart();
    void timerRepublishesWhileRunning();
    void valuesFromWorkerThreadArriveInOrder();
    void valuesPendingAtDestructionAreDropped();
};

void TestProgress::completeness_data()
{
    QTest::addColumn<qint64>("begin");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty range") << 0LL << 0LL << 0LL << true << 0;
    QTest::newRow("below first percent") << 0LL << 100000LL << 999LL << true << 0;
    QTest::newRow("first percent") << 0LL << 100000LL << 1000LL << true << 1;
    QTest::newRow("end") << 0LL << 100000LL << 100000LL << true << 100;
    // Completeness truncates: 999 of 100000 is 0.999 percent, giving 0, and here (100 + 200) / 400
    // gives 75.
    QTest::newRow("offset range") << -200LL << 200LL << 100LL << true << 75;
    // Values outside begin to end are refused: the value stays at begin and no signal is sent.
    QTest::newRow("above end") << 0LL << 100000LL << 100001LL << false << 0;
    QTest::newRow("below begin") << 0LL << 100000LL << -1LL << false << 0;
}

void TestProgress::completeness()
{
    QFETCH(qint64, begin);
    QFETCH(qint64, end);
    QFETCH(qint64, value);
    QFETCH(bool, accepted);
    QFETCH(int, expected);

    Progress progress(begin, end, 2000, 2000);
    QSignalSpy spy(&progress, &Progress::completenessChanged);
    progress.setValue(value);

    QCOMPARE(progress.completeness(), expected);
    QCOMPARE(progress.value(), accepted ? value : begin);
    // Every accepted value sends completenessChanged once, even in the empty range where
    // completeness stays 0, and the old value is left invalid.
    QCOMPARE(spy.count(), accepted ? 1 : 0);
    if (accepted) {
        const auto args = argsAt(spy, 0);
        QCOMPARE(args.sender(), &progress);
        QCOMPARE(args.propertyName(), QStringLiteral("completeness"));
        QCOMPARE(args.newValue().toInt(), expected);
        QVERIFY(!args.oldValue().isValid());
    }
}

void TestProgress::figures_data()
{
    QTest::addColumn<qint64>("speedStep");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("remaining");

    const qint64 never = 1000000;
    // -1 means no remaining-time estimate: there is none with no elapsed time, or with the value
    // still at begin.
    QTest::newRow("no time elapsed") << 2000LL << Steps{{0, 5000}} << 0.0 << -1LL;
    QTest::newRow("value still at begin") << 2000LL << Steps{{30000, 0}} << 0.0 << -1LL;
    // The huge speed step keeps speed at 0, leaving the linear estimate: half done in 30000 ms
    // leaves 30000 ms.
    QTest::newRow("linear estimate") << never << Steps{{30000, 50000}} << 0.0 << 30000LL;
    // 1000 units a second over the last step: 8000 per second; linear 90000, by speed 60000.
    QTest::newRow("blended estimate") << 2000LL << Steps{{40000, 20000}, {20000, 40000}}
                                      << 8000.0 << 81000LL;
    // The expected remaining time is the linear figure 1000 × 98001 / 1999, about 49025, with
    // speed still 0.
    QTest::newRow("below speed step") << 2000LL << Steps{{1000, 1999}} << 0.0 << 49025LL;
    // The first value comes in the start's millisecond; speed waits for the next one.
    QTest::newRow("same millisecond") << 2000LL << Steps{{0, 2000}} << 0.0 << -1LL;
    // Remaining time here equals the linear figure 1000 × 96000 / 4000 = 24000.
    QTest::newRow("same millisecond, then later") << 2000LL << Steps{{0, 2000}, {1000, 4000}}
                                                  << 32000.0 << 24000LL;
}

void TestProgress::figures()
{
    QFETCH(qint64, speedStep);
    QFETCH(Steps, steps);
    QFETCH(double, speed);
    QFETCH(qint64, remaining);

    Fixture f(100000, speedStep);
    QVERIFY(f.progress.start());
    f.run(steps);

    QCOMPARE(f.progress.speed(), speed);
    QCOMPARE(f.progress.remainingTime(), remaining);
}

void TestProgress::speedLapsesAfterIdle_data()
{
    QTest::addColumn<qint64>("idle");
    QTest::addColumn<double>("speed");

    // Speed survives exactly 20000 ms without a new value and drops to 0 one millisecond later.
    QTest::newRow("20000 ms") << 20000LL << 16000.0;
    QTest::newRow("20001 ms") << 20001LL << 0.0;
}

void TestProgress::speedLapsesAfterIdle()
{
    QFETCH(qint64, idle);
    QFETCH(double, speed);

    Fixture f;
    f.progress.start();
    f.run({{1000, 2000}});
    QSignalSpy spy(&f.progress, &Progress::speedChanged);
    f.clock->advance(idle);

    f.progress.update();

    // update sends one speedChanged in both cases, whether or not the speed lapsed.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(argsAt(spy, 0).newValue().toDouble(), speed);
}

void TestProgress::updatePublishesInOrder()
{
    Fixture f(100000, 1000000);
    f.progress.start();
    f.run({{30000, 50000}});
    QVector<PropertyChangedSignalArgs> seen;
    auto record = [&](const PropertyChangedSignalArgs &args) { seen << args; };
    connect(&f.progress, &Progress::speedChanged, this, record);
    connect(&f.progress, &Progress::elapsedTimeChanged, this, record);
    connect(&f.progress, &Progress::remainingTimeChanged, this, record);

    f.progress.update();

    // update emits its three figures in a fixed order: speed, elapsed time, remaining time.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].propertyName(), QStringLiteral("speed"));
    QCOMPARE(seen[0].newValue().toDouble(), 0.0);
    QCOMPARE(seen[1].propertyName(), QStringLiteral("elapsedTime"));
    QCOMPARE(seen[1].newValue().toLongLong(), 30000LL);
    QCOMPARE(seen[2].propertyName(), QStringLiteral("remainingTime"));
    QCOMPARE(seen[2].newValue().toLongLong(), 30000LL);
}

void TestProgress::stopKeepsElapsedTime()
{
    Fixture f;
    // start and stop return false when the run is already in the state they would set.
    QVERIFY(!f.progress.stop());
    QVERIFY(f.progress.start());
    QVERIFY(!f.progress.start());
    f.run({{1000, 4000}});
    QCOMPARE(f.progress.speed(), 32000.0);

    QVERIFY(f.progress.stop());
    QVERIFY(!f.progress.stop());
    f.clock->advance(5000);
    // Stopped time does not count: the 5000 ms after stop add nothing, and a restart resumes from
    // 1000.
    QCOMPARE(f.progress.elapsedTime(), 1000LL);
    QCOMPARE(f.progress.speed(), 0.0);

    QVERIFY(f.progress.start());
    f.clock->advance(500);
    QCOMPARE(f.progress.elapsedTime(), 1500LL);
}

void TestProgress::resetReturnsToStart()
{
    Fixture f;
    f.progress.start();
    f.run({{1000, 4000}});

    f.progress.reset();

    QCOMPARE(f.progress.value(), 0LL);
    QCOMPARE(f.progress.elapsedTime(), 0LL);
    QCOMPARE(f.progress.remainingTime(), -1LL);
    // start succeeds, so reset left the progress stopped, and speed is back to 0.
    QVERIFY(f.progress.start());
    QCOMPARE(f.progress.speed(), 0.0);
}

void TestProgress::timerRepublishesWhileRunning()
{
    auto clock = std::make_shared<ManualClock>();
    // The manual clock never advances, so the signals counted here are republished figures, not
    // changed ones.
    Progress progress(0, 100, 5, 1, nullptr, clock);
    QSignalSpy spy(&progress, &Progress::elapsedTimeChanged);

    progress.start();
    // QTRY_VERIFY runs the event loop until the timer has published; after stop, 30 ms more of
    // waiting must publish nothing.
    QTRY_VERIFY(spy.count() > 0);
    progress.stop();
    const int published = spy.count();
    QTest::qWait(30);
    QCOMPARE(spy.count(), published);
}

void TestProgress::valuesFromWorkerThreadArriveInOrder()
{
    Fixture f(1000);
    QVector<qint64> seen;
    bool allOnOwnThread = true;
    // Records, for each completenessChanged, whether it ran on the progress object's thread and
    // the value seen then.
    connect(&f.progress, &Progress::completenessChanged, this, [&] {
        allOnOwnThread = allOnOwnThread && QThread::currentThread() == f.progress.thread();
        seen << f.progress.value();
    });
    f.progress.start();

    std::thread worker([&] {
        for (qint64 v = 1; v <= 1000; ++v)
            f.progress.setValue(v);
    });
    QTRY_VERIFY_WITH_TIMEOUT(f.progress.value() == 1000, 10000);
    worker.join();

    QVERIFY(allOnOwnThread);
    // One signal per value, 1000 in all, in rising order, and all on the progress object's thread.
    QCOMPARE(seen.size(), 1000);
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    QCOMPARE(f.progress.completeness(), 100);
}

void TestProgress::valuesPendingAtDestructionAreDropped()
{
    auto progress = std::make_unique<Progress>(0, 100, 2000, 1);
    std::thread worker([&] {
        for (qint64 v = 1; v <= 100; ++v)
            progress->setValue(v);
    });
    worker.join();
    // The worker has finished, yet the value is still 0: the values wait for this thread's event
    // loop.
    QCOMPARE(progress->value(), 0LL);
    QPointer<Progress> watch = progress.get();

    // The queued values are processed only after the object is destroyed; the QPointer confirms it
    // is gone.
    progress.reset();
    QCoreApplication::processEvents();

    QVERIFY(watch.isNull());
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
