/*
 * Tests HeldFetcher, which wraps a ServedFiles fetcher and keeps every get waiting until release()
 * or refuse() decides. A get started on another thread must stay blocked without reaching the
 * served files. Once the decision comes, it either fetches the body or fails, and later gets
 * follow the same decision at once. The first decision stands, so a release after a refuse changes
 * nothing.
 */
#include "feedback/heldfetcher.h"

#include "feedbacktesting.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <memory>

using Feedback::HeldFetcher;

namespace {

// The same address is served by ServedFiles and fetched through the held fetcher, so requestCount
// shows whether a get got through.
const std::string feedUrl = "https://127.0.0.1:9/feed.xml";

} // namespace

class TestHeldFetcher : public QObject
{
    Q_OBJECT
private slots:
    void waitingGetFollowsTheDecision_data();
    void waitingGetFollowsTheDecision();
    void firstDecisionStands();
};

void TestHeldFetcher::waitingGetFollowsTheDecision_data()
{
    // One run per decision: release must let gets through and refuse must fail them.
    QTest::addColumn<bool>("released");
    QTest::newRow("released") << true;
    QTest::newRow("refused") << false;
}

// A get made while held reaches nothing until the decision, then goes through or fails; later
// gets follow the same decision at once.
void TestHeldFetcher::waitingGetFollowsTheDecision()
{
    QFETCH(bool, released);
    auto files = std::make_shared<FeedbackTesting::ServedFiles>();
    files->serve(feedUrl, "<messages/>");
    // Shared so that the async task keeps the fetcher alive while the test thread decides.
    auto held = std::make_shared<HeldFetcher>(files);

    // A standard thread and future, whose hand-over ThreadSanitizer sees.
    std::future<bool> waiting = std::async(std::launch::async, [held] {
        std::string body;
        return held->get(feedUrl, Feedback::feedSizeLimit, body) == Feedback::FetchResult::Fetched
            && body == "<messages/>";
    });
    // Gives the waiting get 100 ms; a get that ignored the hold would have finished or made a
    // request by now.
    QTest::qWait(100);
    // A zero-second wait only polls the future's state without blocking.
    QVERIFY(waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    QCOMPARE(files->requestCount(), 0);

    // Made while the other thread is blocked in get, so the decision itself must wake it.
    released ? held->release() : held->refuse();
    // get() joins the task: true only if the waiting get fetched the served body.
    QCOMPARE(waiting.get(), released);
    std::string body;
    QCOMPARE(held->get(feedUrl, Feedback::feedSizeLimit, body) == Feedback::FetchResult::Fetched,
             released);
    // Released: two requests, the waiting get's and the later one's. Refused: none reaches the
    // served files.
    QCOMPARE(files->requestCount(), released ? 2 : 0);
}

void TestHeldFetcher::firstDecisionStands()
{
    auto files = std::make_shared<FeedbackTesting::ServedFiles>();
    files->serve(feedUrl, "<messages/>");
    HeldFetcher held(files);
    // Refused first, so the later release must not let the get through.
    held.refuse();
    held.release();
    std::string body;
    QCOMPARE(held.get(feedUrl, Feedback::feedSizeLimit, body), Feedback::FetchResult::Failed);
    QCOMPARE(files->requestCount(), 0);
}

QTEST_GUILESS_MAIN(TestHeldFetcher)
#include "tst_heldfetcher.moc"
