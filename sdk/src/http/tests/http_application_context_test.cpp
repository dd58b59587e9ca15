/*
 * Checks HttpApplicationContext: its default headers and user agent, what its copies share, and
 * the IO thread it runs. Copies and assignments share one io_context, thread and bandwidth meter,
 * but each gets connection settings of its own. Work reaches the thread through runOnIoThread,
 * which posts it and waits for it. CaptureOutput holds standard output and error, so the tests can
 * read the thread's exception report and the handler-count line printed when the last holder goes.
 * Each test restores the streams before checking what was captured.
 */
#include "http/http_application_context.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "capture_output.h"
#include "http/http_bandwidth.h"
#include "http/http_connection_settings.h"

namespace vantel {
namespace http {
namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a handler that never runs
// still fails the test instead of hanging it.
constexpr auto kEventWait = std::chrono::seconds(120);

using testing::CaptureOutput;
using testing::countOf;

const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/33.0.1750.117 Safari/537.36";

// Runs `work` on the IO thread and waits for it (bounded).
void runOnIoThread(HttpApplicationContext& context, std::function<void()> work) {
    // The promise turns the post into a synchronous call: the caller goes on only after the work
    // ran on the IO thread, so values the work wrote are visible to it afterwards.
    std::promise<void> done;
    boost::asio::post(context.ioContext(), [&] {
        work();
        done.set_value();
    });
    // ASSERT inside a void helper returns from the helper only, and the calling test keeps running
    // with the failure recorded.
    ASSERT_EQ(done.get_future().wait_for(kEventWait), std::future_status::ready);
}

TEST(HttpApplicationContext, UserAgentIsOneDefaultHeaderSetInPlace) {
    HttpApplicationContext context;
    EXPECT_EQ(context.userAgent(), "");
    context.setUserAgent(kUserAgent);
    EXPECT_EQ(context.defaultHeaders(), (HttpHeaders{{"User-Agent", kUserAgent}}));
    EXPECT_EQ(context.userAgent(), kUserAgent);

    // setUserAgent finds an existing User-Agent header without regard to case and replaces its
    // value in place. The name keeps its spelling and its position, and no second header is added.
    context.setDefaultHeaders({{"user-agent", "old"}, {"Accept", "*/*"}});
    context.setUserAgent("new");
    EXPECT_EQ(context.defaultHeaders(), (HttpHeaders{{"user-agent", "new"}, {"Accept", "*/*"}}));
}

TEST(HttpApplicationContext, CopiesShareTheIoThreadAndMeterButNotSettings) {
    HttpApplicationContext context;
    context.connectionSettings()->readTimeout = 5;
    context.setUserAgent("agent");
    HttpApplicationContext copy(context);
    EXPECT_EQ(&copy.ioContext(), &context.ioContext());
    EXPECT_EQ(copy.bandwidth(), context.bandwidth());
    EXPECT_NE(copy.connectionSettings(), context.connectionSettings());
    EXPECT_EQ(copy.connectionSettings()->readTimeout, 5);
    EXPECT_EQ(copy.userAgent(), "agent");

    copy.connectionSettings()->readTimeout = 7;
    EXPECT_EQ(context.connectionSettings()->readTimeout, 5);

    // Both contexts report the same thread id, and it differs from the test's own thread: one IO
    // thread serves every copy.
    std::thread::id ioThread;
    runOnIoThread(copy, [&] { ioThread = std::this_thread::get_id(); });
    std::thread::id sourceThread;
    runOnIoThread(context, [&] { sourceThread = std::this_thread::get_id(); });
    EXPECT_EQ(ioThread, sourceThread);
    EXPECT_NE(ioThread, std::this_thread::get_id());

    HttpApplicationContext assigned;
    assigned = context;
    EXPECT_EQ(&assigned.ioContext(), &context.ioContext());
    EXPECT_NE(assigned.connectionSettings(), context.connectionSettings());
}

TEST(IoThread, AnExceptionIsReportedOnceAndTheNextHandlerRuns) {
    CaptureOutput capture;
    std::atomic<int> callbacks{0};
    {
        // The callback receives each exception that escapes a handler on the IO thread. Counting
        // its calls checks that the failure is reported once.
        HttpApplicationContext context([&](const boost::exception_ptr& error) {
            EXPECT_TRUE(error);
            ++callbacks;
        });
        // The throwing handler is posted first, so nextRan proves the thread went on running
        // handlers after the exception.
        boost::asio::post(context.ioContext(), [] { throw std::runtime_error("handler failed"); });
        bool nextRan = false;
        runOnIoThread(context, [&] { nextRan = true; });
        EXPECT_TRUE(nextRan);
    }
    // The context was destroyed at the end of the block above, so its handler-count line is
    // already printed when the streams are restored.
    capture.restore();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(countOf(capture.err(), "IO thread exception: "), 1u) << capture.err();
    EXPECT_NE(capture.err().find("handler failed"), std::string::npos) << capture.err();
    EXPECT_EQ(countOf(capture.out(), "IO thread: "), 1u) << capture.out();
    EXPECT_EQ(countOf(capture.out(), " handlers were executed\n"), 1u) << capture.out();
}

TEST(IoThread, DestroyingTheLastCopyPrintsTheHandlerCountOnce) {
    CaptureOutput capture;
    {
        HttpApplicationContext context;
        {
            HttpApplicationContext copy(context);
            runOnIoThread(copy, [] {});
        }
        // Destroying a copy while the original still exists prints nothing. The count line comes
        // only when context, the last holder, goes at the end of the outer block.
        EXPECT_EQ(countOf(capture.out(), "IO thread: "), 0u);
        runOnIoThread(context, [] {});
    }
    capture.restore();
    EXPECT_EQ(countOf(capture.out(), "IO thread: "), 1u) << capture.out();
    EXPECT_EQ(capture.err(), "");
}

TEST(IoThread, ReleasingTheLastHolderOnItselfIsReportedNotFatal) {
    CaptureOutput capture;
    std::promise<std::string> reported;
    // The callback rethrows in order to classify what reached it: a std::logic_error passes its
    // message on, and anything else becomes "other exception".
    auto context = std::make_shared<HttpApplicationContext>([&](const boost::exception_ptr& error) {
        try {
            boost::rethrow_exception(error);
        } catch (const std::logic_error& e) {
            reported.set_value(e.what());
        } catch (...) {
            reported.set_value("other exception");
        }
    });
    std::promise<void> go;
    auto goFuture = go.get_future().share();
    // The handler owns a copy of the shared_ptr and waits on go until the test has dropped its own
    // pointer, so its reset releases the last holder on the IO thread itself.
    boost::asio::post(context->ioContext(), [holder = context, goFuture]() mutable {
        goFuture.wait();
        holder.reset();  // the last holder goes on the IO thread
    });
    // The test's pointer is reset before go is set, so the handler's copy is the only one left
    // when it runs.
    context.reset();
    go.set_value();

    auto reportedFuture = reported.get_future();
    ASSERT_EQ(reportedFuture.wait_for(kEventWait), std::future_status::ready);
    EXPECT_NE(reportedFuture.get().find("released on the IO thread"), std::string::npos);
    // The thread ends by itself after the handler: its count line appears.
    for (int i = 0; i < 200 && countOf(capture.out(), "IO thread: ") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // The loop above polls up to 200 times 25 ms, 5 seconds in all, because the thread ends on its
    // own after the handler and the test has nothing to join. The streams are restored only after
    // that wait.
    capture.restore();
    EXPECT_EQ(countOf(capture.out(), "IO thread: "), 1u) << capture.out();
    EXPECT_EQ(countOf(capture.err(), "released on its own thread"), 1u) << capture.err();
}

}  // namespace
}  // namespace http
}  // namespace vantel
