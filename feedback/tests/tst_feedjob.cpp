/*
 * Tests that Feedback::runFeedJob and Feedback::runPictureJob run work away from the calling
 * thread and hand its result, or the given fallback when the work throws, to a callback tied to an
 * owner QObject. results checks a single job per data row. droppedWithItsOwner checks that nothing
 * is delivered once the owner is gone. pictureResults chains a fetch into a decode.
 * decodeDoesNotHoldTheGlobalPool checks that a blocked decode does not keep Qt's global pool busy.
 * Every wait is bounded by EventTimeout.
 */
#include "feedback/feedjob.h"

#include <QtTest>

#include <memory>
#include <new>
#include <stdexcept>

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a job that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

} // namespace

class TestFeedJob : public QObject
{
    Q_OBJECT

private slots:
    void results_data();
    void results();
    void droppedWithItsOwner();
    void pictureResults_data();
    void pictureResults();
    void decodeDoesNotHoldTheGlobalPool();
};

void TestFeedJob::results_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("delivered");
    // Each row gives what the job does ("value" returns, the others throw) and the single result
    // the callback must receive.
    QTest::newRow("returns") << "value" << "value";
    // Both once came out of the future's result and ended the application.
    QTest::newRow("memory runs out") << "bad_alloc" << "refused";
    QTest::newRow("throws something else") << "runtime_error" << "refused";
}

void TestFeedJob::results()
{
    QFETCH(QString, outcome);
    QFETCH(QString, delivered);
    QObject owner;
    QStringList got;
    Feedback::runFeedJob(
        &owner,
        [outcome] {
            // Each exception type picks a row; otherwise the outcome string itself is returned, so
            // the "value" row delivers "value".
            if (outcome == QLatin1String("bad_alloc"))
                throw std::bad_alloc();
            if (outcome == QLatin1String("runtime_error"))
                throw std::runtime_error("parser failed");
            return outcome;
        },
        QStringLiteral("refused"), [&got](const QString &result) { got << result; });
    // Delivery arrives through this thread's event loop, so QTRY keeps processing events until
    // exactly one matching result has been collected.
    QTRY_COMPARE_WITH_TIMEOUT(got, QStringList{delivered}, EventTimeout);
}

void TestFeedJob::droppedWithItsOwner()
{
    auto owner = std::make_unique<QObject>();
    QSemaphore started;
    QSemaphore finish;
    bool called = false;
    Feedback::runFeedJob(
        owner.get(),
        [&] {
            // started tells the test the job is running; finish keeps it running until the owner
            // has been destroyed.
            started.release();
            finish.acquire();
            return 1;
        },
        0, [&called](int) { called = true; });
    started.acquire();
    // The owner dies while the job is still inside its body, before it has a result.
    owner.reset();
    finish.release();
    // The job ran in the global pool, so this returns only after it has finished. processEvents
    // then flushes any queued delivery, so !called shows the result was dropped rather than merely
    // late.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(EventTimeout));
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TestFeedJob::pictureResults_data()
{
    QTest::addColumn<QString>("fetchOutcome");
    QTest::addColumn<QString>("decodeOutcome");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("both return") << "bytes" << "picture" << "picture of bytes";
    QTest::newRow("fetch runs out of memory") << "bad_alloc" << "picture" << "refused";
    QTest::newRow("decode runs out of memory") << "bytes" << "bad_alloc" << "refused";
    QTest::newRow("decode throws something else") << "bytes" << "runtime_error" << "refused";
}

void TestFeedJob::pictureResults()
{
    QFETCH(QString, fetchOutcome);
    QFETCH(QString, decodeOutcome);
    QFETCH(QString, delivered);
    // Shared by fetch and decode: the kind picks an exception, or else the given value is
    // returned.
    const auto outcome = [](const QString &kind, const QString &value) {
        if (kind == QLatin1String("bad_alloc"))
            throw std::bad_alloc();
        if (kind == QLatin1String("runtime_error"))
            throw std::runtime_error("decoder failed");
        return value;
    };
    QObject owner;
    QStringList got;
    Feedback::runPictureJob(
        &owner, [&] { return outcome(fetchOutcome, fetchOutcome); },
        [&](const QString &bytes) {
            // The decode folds in what the fetch returned, so "picture of bytes" shows the decode
            // received the fetch's result. If either step throws, only the fallback arrives.
            return outcome(decodeOutcome, decodeOutcome + " of " + bytes);
        },
        QStringLiteral("refused"), [&got](const QString &result) { got << result; });
    QTRY_COMPARE_WITH_TIMEOUT(got, QStringList{delivered}, EventTimeout);
}

// A decode that cannot be stopped: the end of the process waits for Qt's global pool, which
// the fetch is done with, and not for the decode.
void TestFeedJob::decodeDoesNotHoldTheGlobalPool()
{
    QObject owner;
    QSemaphore decoding;
    QSemaphore finish;
    int got = 0;
    // The fetch returns 20 at once; the decode then blocks until finish is released.
    Feedback::runPictureJob(
        &owner, [] { return 20; },
        [&](int bytes) {
            decoding.release();
            finish.acquire();
            return bytes + 1;
        },
        0, [&got](int result) { got = result; });
    decoding.acquire();
    // If the decode ran in the global pool, this wait would last until the timeout and fail,
    // because the decode is still blocked here.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(EventTimeout));
    finish.release();
    // 20 from the fetch plus 1 from the decode gives 21, so the decode ran to the end and was
    // delivered.
    QTRY_COMPARE_WITH_TIMEOUT(got, 21, EventTimeout);
}

// GUI-less main: these jobs need only a core application and its event loop.
QTEST_GUILESS_MAIN(TestFeedJob)
#include "tst_feedjob.moc"
