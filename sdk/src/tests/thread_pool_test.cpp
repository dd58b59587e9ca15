/*
 * Exercises thread_pool in four ways. A throwing job must be logged once and passed to the error
 * handler while its thread moves on. Destruction must wait for the running job and destroy queued
 * ones without running them. Resizing must leave exactly the requested thread count, and
 * pool_size_leaving_one must map processor counts to thread counts. Thread counts are measured by
 * can_run_together, whose jobs wait on a shared latch with a timeout, so too few threads give
 * false rather than a hang.
 */
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>

#include "boost_log_capture.h"
#include "core/errors.h"
#include "task_latch.h"

namespace vantel {
namespace {

using testing::task_latch;

void post_job(thread_pool& pool, std::function<void()> job) { pool.post(std::move(job)); }

// Whether `count` jobs can all be running at once, i.e. the pool has at least `count`
// threads. Returns after every one of the jobs has ended.
bool can_run_together(thread_pool& pool, int count) {
    // A pool short of threads leaves the jobs waiting here; no job is ever needed after this.
    constexpr std::chrono::milliseconds kShortOfThreads{200};
    // Each job counts down on arrival, then waits up to 200 ms for the others. With count threads
    // available, every wait succeeds.
    auto all_running = std::make_shared<task_latch>(count);
    auto all_ended = std::make_shared<task_latch>(count);
    // The latches and the flag are shared through shared_ptr copies captured by each job, so every
    // job co-owns the state it touches.
    auto arrived = std::make_shared<std::atomic<bool>>(true);
    for (int i = 0; i < count; ++i) {
        post_job(pool, [=] {
            all_running->count_down();
            // Trace with one thread and count 2. Job one takes the latch from 2 to 1, times out,
            // clears arrived and ends. Job two then takes it to 0 and passes, but arrived is
            // already false, so the result is false.
            if (!all_running->wait_for(kShortOfThreads))
                *arrived = false;
            all_ended->count_down();
        });
    }
    // Waiting on all_ended means no job from this check is still queued when the next check posts
    // its own.
    return all_ended->wait() && *arrived;
}

using testing_support::captured_log;

// One parametrised failure: the job that throws, plus text that both the log record and the
// handler's diagnostic must contain.
struct throwing_job_case {
    const char* name;
    std::function<void()> fail;
    const char* expected_detail;  // part of the logged diagnostic text
};

// gtest finds this PrintTo by argument-dependent lookup and shows the case name instead of the
// struct's raw bytes.
void PrintTo(const throwing_job_case& c, std::ostream* os) { *os << c.name; }

class ThreadPoolThrowingJob : public ::testing::TestWithParam<throwing_job_case> {};

TEST_P(ThreadPoolThrowingJob, IsLoggedAndHandledAndTheThreadRunsTheNextJob) {
    const throwing_job_case& c = GetParam();
    captured_log log;
    std::vector<std::string> handled;  // written on the pool thread before the next job runs
    // The handler rethrows the boost::exception_ptr so that
    // current_exception_diagnostic_information can describe it. It runs on the single pool thread,
    // and the next job's latch orders that write before the assertions read handled.
    thread_pool pool(1, [&](boost::exception_ptr error) {
        try {
            boost::rethrow_exception(error);
        } catch (...) {
            handled.push_back(boost::current_exception_diagnostic_information());
        }
    });

    // With one thread, the second job runs only after the failing job and its handling, so its
    // latch proves the thread survived the throw.
    task_latch next_ran(1);
    post_job(pool, c.fail);
    post_job(pool, [&] { next_ran.count_down(); });
    ASSERT_TRUE(next_ran.wait());

    const std::string text = log.text();
    const std::string prefix = "error: Unexpected exception in working thread: ";
    // rfind from position 0 checks that the log starts with the prefix. The find from position 1
    // checks that no second record follows.
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_EQ(text.find(prefix, 1), std::string::npos) << "one record per failure: " << text;
    EXPECT_NE(text.find(c.expected_detail), std::string::npos) << text;
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_NE(handled[0].find(c.expected_detail), std::string::npos) << handled[0];
}

// The three cases cover a standard exception, an SDK exception thrown with BOOST_THROW_EXCEPTION,
// and a thrown int. For the int, only its type can appear in the diagnostic.
INSTANTIATE_TEST_SUITE_P(
    Failures, ThreadPoolThrowingJob,
    ::testing::Values(
        throwing_job_case{"std_error", [] { throw std::runtime_error("disk went away"); },
                          "disk went away"},
        throwing_job_case{"sdk_error",
                          [] { BOOST_THROW_EXCEPTION(errors::failure("muxer closed")); },
                          "muxer closed"},
        throwing_job_case{"not_an_exception_class", [] { throw 42; }, "exception type: int"}),
    [](const auto& info) { return std::string(info.param.name); });

// If either failure ended its thread, two jobs could no longer run at once, even with no handler
// installed.
TEST(ThreadPool, FailingJobWithoutHandlerKeepsEveryThread) {
    captured_log log;
    thread_pool pool(2, {});
    post_job(pool, [] { throw std::runtime_error("first"); });
    post_job(pool, [] { throw std::runtime_error("second"); });
    EXPECT_TRUE(can_run_together(pool, 2));
}

// The running job spins until the io_context reports stopped, which forces the destructor to stop
// it before joining. The second job is therefore still queued and must be destroyed without
// running.
TEST(ThreadPool, DestructionDropsQueuedJobsAndWaitsForRunningOnes) {
    auto pool = std::make_unique<thread_pool>(1, thread_pool::error_handler());
    task_latch running(1);
    std::atomic<bool> running_job_ended{false};
    std::atomic<bool> queued_job_ran{false};
    auto queued_job_state = std::make_shared<int>(0);

    boost::asio::io_context& io = pool->io_context();
    post_job(*pool, [&] {
        running.count_down();
        // Holds the only thread until the stop is under way, so the next job is still queued.
        while (!io.stopped())
            std::this_thread::yield();
        running_job_ended = true;
    });
    // Capturing queued_job_state gives the queued job a reference. A use count back at 1 after
    // reset shows the job's function object was destroyed.
    post_job(*pool, [&, queued_job_state] { queued_job_ran = true; });
    ASSERT_TRUE(running.wait());

    pool.reset();
    EXPECT_TRUE(running_job_ended);
    EXPECT_FALSE(queued_job_ran);
    EXPECT_EQ(queued_job_state.use_count(), 1) << "the queued job was not destroyed";
}

struct resize_case {
    const char* name;
    std::size_t initial;
    std::vector<std::size_t> resizes;
    int expected_threads;
};

void PrintTo(const resize_case& c, std::ostream* os) { *os << c.name; }

class ThreadPoolResize : public ::testing::TestWithParam<resize_case> {};

TEST_P(ThreadPoolResize, EndsWithTheRequestedThreads) {
    const resize_case& c = GetParam();
    thread_pool pool(c.initial, {});
    for (std::size_t threads : c.resizes)
        pool.resize(threads);
    // Every original thread finishes one job, where a marked one leaves.
    ASSERT_TRUE(can_run_together(pool, static_cast<int>(c.initial)));

    // expected_threads jobs fit at once but one more does not, which pins the pool at exactly that
    // size.
    EXPECT_TRUE(can_run_together(pool, c.expected_threads));
    EXPECT_FALSE(can_run_together(pool, c.expected_threads + 1));
}

// grow_back_before_leaving shrinks to 1 and then grows to 3 before any thread has run a job, and
// must still end with exactly 3 threads.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ThreadPoolResize,
    ::testing::Values(resize_case{"shrink", 3, {1}, 1},
                      resize_case{"grow_back_before_leaving", 3, {1, 3}, 3},
                      resize_case{"shrink_less_then_more", 3, {1, 2}, 2},
                      resize_case{"grow", 1, {3}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Traced: 8 processors give 7 and 3 give 2; 2, 1, 0 and -1 all give 1, so these inputs never yield
// an empty pool.
TEST(PoolSize, OneThreadPerProcessorBeyondTheFirst) {
    const std::pair<long, std::size_t> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 7}};
    for (const auto& [processors, threads] : cases)
        EXPECT_EQ(pool_size_leaving_one(processors), threads) << processors << " processors";
}

}  // namespace
}  // namespace vantel
