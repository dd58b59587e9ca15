/*
 * Tests Base::Dispatch: executableInContextThread wraps a callable so that calls from any thread
 * are queued and run later, in order, on the thread of a context object, and dropped once that
 * object is gone. bind wraps a member function the same way, and runInPool and runDetached run
 * work off the calling thread. Each test calls from a worker or the pool, lets events run with
 * processEvents or a QTRY macro so the queued calls arrive, and then checks what the callable saw
 * and which thread it ran on.
 */
#include "base/dispatch.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Base::Dispatch::executableInContextThread;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a call that never arrives
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

class Receiver : public QObject
{
    Q_OBJECT
public:
    // Virtual, so a call bound through a Receiver pointer still reaches an override.
    virtual void take(int value) { values << value; }
    QVector<int> values;
};

class DerivedReceiver : public Receiver
{
    Q_OBJECT
public:
    // Negates, so the recorded values show which override ran.
    void take(int value) override { Receiver::take(-value); }
};

} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void workerCallsRunOnContextThreadInOrder();
    void callInContextThreadIsDeferred();
    void contextDeletedBeforeCall();
    void contextDeletedBeforeDelivery();
    void contextDeletedWhileWorkerCalls();
    void bindCallsVirtualMember();
    void poolWorkReadsItsCapturesOffTheCallingThread_data();
    void poolWorkReadsItsCapturesOffTheCallingThread();
};

void TestDispatch::workerCallsRunOnContextThreadInOrder()
{
    QObject context;
    QVector<int> values;
    QVector<std::string> texts;
    bool allOnContextThread = true;
    std::function<void(int, const std::string &)> callback = executableInContextThread(
        &context, [&](int value, const std::string &text) {
            // Records whether every call ran on the context's thread.
            allOnContextThread = allOnContextThread && QThread::currentThread() == context.thread();
            values << value;
            texts << text;
        });

    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            // Gone right after the call: the callback must hold its own copy.
            auto text = std::make_unique<std::string>(std::to_string(i));
            callback(i, *text);
        }
    });
    worker.join();
    // QTRY processes events while it waits, which delivers the queued calls.
    QTRY_COMPARE_WITH_TIMEOUT(values.size(), 200, EventTimeout);

    QVERIFY(allOnContextThread);
    for (int i = 0; i < 200; ++i) {
        QCOMPARE(values[i], i);
        QCOMPARE(texts[i], std::to_string(i));
    }
}

void TestDispatch::callInContextThreadIsDeferred()
{
    QObject context;
    int calls = 0;
    auto callback = executableInContextThread(&context, [&] { ++calls; });

    // Even from the context's own thread the call is queued: nothing runs until processEvents.
    callback();
    QCOMPARE(calls, 0);

    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

void TestDispatch::contextDeletedBeforeCall()
{
    auto context = std::make_unique<QObject>();
    int calls = 0;
    auto callback = executableInContextThread(context.get(),
                                              [&](const std::shared_ptr<int> &) { ++calls; });
    // The context is gone before the call: the call never runs, and its copy of the argument is
    // released, leaving use_count at 1.
    context.reset();
    auto argument = std::make_shared<int>(1);

    std::thread([&] { callback(argument); }).join();
    QCoreApplication::processEvents();

    QCOMPARE(calls, 0);
    QCOMPARE(argument.use_count(), 1L);
}

void TestDispatch::contextDeletedBeforeDelivery()
{
    auto context = std::make_unique<QObject>();
    int calls = 0;
    auto callback = executableInContextThread(context.get(),
                                              [&](const std::shared_ptr<int> &) { ++calls; });
    auto argument = std::make_shared<int>(1);
    std::thread([&] { callback(argument); }).join();
    // The queued call holds a copy of the shared pointer until it is delivered.
    QCOMPARE(argument.use_count(), 2L);

    context.reset();
    QCoreApplication::processEvents();

    QCOMPARE(calls, 0);
    // Deleting the context drops the queued call and releases its copy.
    QCOMPARE(argument.use_count(), 1L);
}

void TestDispatch::contextDeletedWhileWorkerCalls()
{
    auto context = std::make_unique<QObject>();
    std::atomic<bool> deleted{false};
    std::atomic<int> callsAfterDelete{0};
    auto callback = executableInContextThread(context.get(), [&](std::vector<int> payload) {
        // Counts a call that runs after deletion or gets a payload other than the 64 elements
        // sent; either must never happen.
        if (deleted.load() || payload.size() != 64)
            ++callsAfterDelete;
    });
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};

    std::thread worker([&] {
        while (!stop.load()) {
            callback(std::vector<int>(64, 1));
            started = true;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(started.load(), EventTimeout);
    // Delivers some calls while the context is still alive.
    QCoreApplication::processEvents();
    context.reset();
    deleted = true;
    // 20 ms in which the worker keeps calling after the context is deleted.
    QTest::qWait(20);
    stop = true;
    worker.join();
    QCoreApplication::processEvents();

    QCOMPARE(callsAfterDelete.load(), 0);
}

void TestDispatch::bindCallsVirtualMember()
{
    DerivedReceiver receiver;
    // Bound through a Receiver pointer, the calls reach DerivedReceiver's override and record -1,
    // -2.
    auto callback = Base::Dispatch::bind(&Receiver::take, static_cast<Receiver *>(&receiver));

    std::thread([&] {
        callback(1);
        callback(2);
    }).join();

    QTRY_COMPARE_WITH_TIMEOUT(receiver.values, (QVector<int>{-1, -2}), EventTimeout);
}

void TestDispatch::poolWorkReadsItsCapturesOffTheCallingThread_data()
{
    QTest::addColumn<bool>("detached");
    QTest::newRow("Qt's global pool") << false;
    QTest::newRow("the detached pool") << true;
}

// Each task reads plain data its poster wrote just before, on a pool thread, and reports back
// through the context: every task's data arrives whole (and, under ThreadSanitizer, unraced).
void TestDispatch::poolWorkReadsItsCapturesOffTheCallingThread()
{
    QFETCH(bool, detached);
    QObject context;
    QVector<int> sums;
    bool allOffContextThread = true;
    auto report = executableInContextThread(&context, [&](int sum, bool offContextThread) {
        sums << sum;
        allOffContextThread = allOffContextThread && offContextThread;
    });
    QSet<int> expected;
    for (int task = 0; task < 50; ++task) {
        auto numbers = std::make_shared<std::vector<int>>();
        for (int i = 0; i <= task; ++i)
            numbers->push_back(i);
        // Task n sums 0 to n, n(n+1)/2, so task 3 gives 6; the 50 sums are distinct, so the set
        // holds one per task.
        expected << task * (task + 1) / 2;
        // Captures the shared vector and the report by value, so the task outlives this iteration.
        auto work = [numbers, report, thread = context.thread()] {
            int sum = 0;
            for (const int n : *numbers)
                sum += n;
            report(sum, QThread::currentThread() != thread);
        };
        if (detached)
            Base::Dispatch::runDetached(work);
        else
            Base::Dispatch::runInPool(work);
    }

    QTRY_COMPARE_WITH_TIMEOUT(sums.size(), expected.size(), EventTimeout);
    // The pool gives no order, so the sums are compared as a set.
    QCOMPARE(QSet<int>(sums.cbegin(), sums.cend()), expected);
    QVERIFY(allOffContextThread);
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
