// Qt Test's watchdog under the bound that every Qt Test program of the suite gets from CTest.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// Threads that keep the test's one core busy at the test's own priority.
constexpr int BusyThreads = 4;
constexpr int ShortRows = 1000;
constexpr qint64 RowWorkNs = 2'000'000;

// The whole process on one core of those it may use, so that the busy threads take that core
// from the watchdog's thread as a loaded machine takes every core from it, without loading
// the machine.
void keepToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        qFatal("sched_getaffinity: %s", strerror(errno));
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            qFatal("sched_setaffinity: %s", strerror(errno));
        return;
    }
}

} // namespace

class WatchdogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Many short functions on a busy core, where the watchdog sleeps through the ends of many of
    // them: the program must end by itself, every row passed.
    void manyShortRowsOnABusyCore_data();
    void manyShortRowsOnABusyCore();
    // Run only by the test that expects the watchdog to name it.
    void hangs();

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mBusy;
};

void WatchdogTest::initTestCase()
{
    for (int i = 0; i < BusyThreads; ++i) {
        mBusy.emplace_back([this] {
            while (!mStop.load(std::memory_order_relaxed)) {
            }
        });
    }
}

void WatchdogTest::cleanupTestCase()
{
    mStop = true;
    for (auto &thread : mBusy)
        thread.join();
}

void WatchdogTest::manyShortRowsOnABusyCore_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < ShortRows; ++row)
        QTest::addRow("%d", row) << row;
}

void WatchdogTest::manyShortRowsOnABusyCore()
{
    QFETCH(int, row);
    QElapsedTimer working;
    working.start();
    volatile int sum = 0;
    while (working.nsecsElapsed() < RowWorkNs)
        sum = sum + row;
}

void WatchdogTest::hangs()
{
    if (qEnvironmentVariableIsEmpty("SONVEX_WATCHDOG_HANG"))
        QSKIP("hangs only where a hang is expected");
    mStop = true;
    QSemaphore never;
    never.acquire();
}

int main(int argc, char *argv[])
{
    keepToOneCore();
    QCoreApplication app(argc, argv);
    WatchdogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_watchdog.moc"
