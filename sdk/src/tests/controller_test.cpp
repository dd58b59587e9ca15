/*
 * Exercises Controller, a handle on a shared Controller::Impl control block. A task thread takes
 * pause and resume requests from the block, marks itself running, checks for cancellation and
 * finally calls finish. scripted_task plays that task thread and uses one mutex and condition
 * variable shared with the test. The test hands out poll steps one at a time or lets the loop run
 * freely, so each request the task sees is decided by the test. The remaining tests cover waits on
 * blocks that were never started or have already finished, a handle with no block, cancel_async
 * and the time limits of wait_for.
 */
#include "core/controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>

#include "task_latch.h"

namespace vantel {
namespace {

using testing::task_latch;

// A task loop like the converter's: it polls its control block once per block of work and
// makes a final report before it marks itself finished. The test hands out the polls one by
// one, or lets the loop run freely, so every step is decided by the test, not by timing.
class scripted_task {
public:
    // set_running is called on the task thread before started_ is set, so once the constructor
    // returns the block already counts as running and the handle's waits block.
    explicit scripted_task(boost::shared_ptr<Controller::Impl> block)
        : block_(std::move(block)), thread_([this] { run(); }) {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return started_; });
    }

    // Cancel comes first and free running second: the woken loop then sees the cancel at its next
    // check and leaves, so join cannot hang.
    ~scripted_task() {
        block_->cancel();
        run_freely();
        thread_.join();
    }

    // One poll on the task thread; returns the requests it took.
    std::string poll() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++polls_granted_;
        condition_.notify_all();
        // finished_ is part of the condition so that a poll granted after the loop has left
        // returns instead of waiting forever.
        condition_.wait(lock, [this] { return polls_done_ == polls_granted_ || finished_; });
        return last_seen_;
    }

    void run_freely() {
        std::lock_guard<std::mutex> lock(mutex_);
        free_ = true;
        condition_.notify_all();
    }

    std::string final_report() {
        std::lock_guard<std::mutex> lock(mutex_);
        return final_report_;
    }

private:
    void run() {
        block_->set_running();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            started_ = true;
            condition_.notify_all();
        }
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            // The loop moves only when it is granted a poll or is set to run freely. The lock is
            // released before the block is touched, so the block's calls never run under mutex_.
            condition_.wait(lock, [this] { return free_ || polls_done_ < polls_granted_; });
            lock.unlock();
            // In free running the loop spins here until a cancel arrives.
            if (block_->is_canceled())
                break;
            std::string seen;
            if (block_->take_pause_request())
                seen += "pause;";
            if (block_->take_resume_request())
                seen += "resume;";
            // The result and the completed count are published together under the lock, which is
            // what wakes the matching poll().
            lock.lock();
            last_seen_ = seen;
            ++polls_done_;
            condition_.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The report is written before finish(), so anyone woken by the finish
            // (cancel_and_wait, the cancel_async callback) already reads "canceled".
            final_report_ = "canceled";
            finished_ = true;
            condition_.notify_all();
        }
        block_->finish();
    }

    boost::shared_ptr<Controller::Impl> block_;
    std::mutex mutex_;
    std::condition_variable condition_;
    bool started_ = false;
    bool free_ = false;
    bool finished_ = false;
    // poll() raises polls_granted_ and waits until the task has brought polls_done_ up to the same
    // value.
    int polls_granted_ = 0;
    int polls_done_ = 0;
    std::string last_seen_;
    std::string final_report_;
    std::thread thread_;  // last: starts once every other member exists
};

TEST(Controller, TaskSeesPauseOnceThenResumeAndCancelWaitsForFinish) {
    const auto block = Controller::create_impl();
    const auto handle = Controller::create(block);
    scripted_task task(block);

    // Two pause requests fold into one: the first poll takes "pause;" and the second finds nothing
    // left.
    handle->request_pause();
    handle->request_pause();
    EXPECT_EQ(task.poll(), "pause;");
    EXPECT_EQ(task.poll(), "");
    handle->request_resume();
    EXPECT_EQ(task.poll(), "resume;");
    EXPECT_FALSE(handle->is_canceled());
    EXPECT_FALSE(handle->impl()->is_finished());

    // Without free running the loop would stay parked waiting for a poll grant, never see the
    // cancel, and cancel_and_wait would not return.
    task.run_freely();
    handle->cancel_and_wait();
    EXPECT_EQ(task.final_report(), "canceled");
    EXPECT_TRUE(handle->impl()->is_finished());
    EXPECT_TRUE(handle->is_canceled());
}

// A resume is kept even though no pause came before it, and taking it clears it, so the second
// take is false.
TEST(Controller, ResumeRequestedWhileNotPausedStaysStored) {
    const auto block = Controller::create_impl();
    Controller handle(block);
    handle.request_resume();
    EXPECT_FALSE(block->take_pause_request());
    EXPECT_TRUE(block->take_resume_request());
    EXPECT_FALSE(block->take_resume_request());
}

// set_running is never called, so every wait returns at once and cancel_and_wait leaves the block
// both canceled and finished.
TEST(Controller, WaitsReturnAtOnceForTaskNotStarted) {
    Controller handle(Controller::create_impl());
    handle.wait();
    EXPECT_TRUE(handle.wait_for(0));
    handle.cancel_and_wait();
    EXPECT_TRUE(handle.is_canceled());
    EXPECT_TRUE(handle.impl()->is_finished());
}

TEST(Controller, HandleWithoutBlock) {
    Controller handle(nullptr);
    EXPECT_FALSE(handle.is_canceled());
    // With no block there is nothing to wait on, and wait_for reports that as std::system_error.
    EXPECT_THROW((void)handle.wait_for(1000), std::system_error);
}

TEST(Controller, CancelAsyncCallsBackAfterFinish) {
    const auto block = Controller::create_impl();
    scripted_task task(block);
    task_latch called(1);
    std::string report_seen;
    // The Controller here is a temporary that is gone at the end of the statement. The callback
    // still runs once the task has finished, and it sees the final report.
    Controller(block).cancel_async([&] {
        report_seen = task.final_report();
        called.count_down();
    });
    task.run_freely();
    ASSERT_TRUE(called.wait());
    EXPECT_EQ(report_seen, "canceled");
}

struct wait_for_case {
    const char* name;
    bool start;
    bool finish_before;            // the task finished before the wait began
    int finish_after_ms;           // < 0: the task finishes only after the wait returned
    // The limit passed to wait_for, in microseconds.
    std::int64_t limit_us;
    bool expected;
};

void PrintTo(const wait_for_case& c, std::ostream* os) { *os << c.name; }

class ControllerWaitFor : public ::testing::TestWithParam<wait_for_case> {};

TEST_P(ControllerWaitFor, ReportsWhetherTheTaskStoppedWithinTheLimit) {
    const wait_for_case& c = GetParam();
    const auto block = Controller::create_impl();
    if (c.start)
        block->set_running();
    if (c.finish_before)
        block->finish();

    std::thread finisher;
    if (c.finish_after_ms >= 0)
        finisher = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.finish_after_ms));
            block->finish();
        });

    const auto begin = std::chrono::steady_clock::now();
    const bool stopped = Controller(block).wait_for(c.limit_us);
    const auto waited = std::chrono::steady_clock::now() - begin;

    EXPECT_EQ(stopped, c.expected);
    // A false result must not come early: at least the full limit has to pass.
    if (!c.expected) {
        EXPECT_GE(waited, std::chrono::microseconds(c.limit_us));
    }
    // Either way the block ends up finished before it is released.
    if (finisher.joinable())
        finisher.join();
    else
        block->finish();
}

// For example, finishes_within_limit finishes 50 ms in, well under its 5 s limit, so it gives
// true. zero_limit_while_running never finishes and gives false at once. not_started gives true
// even though nothing ever finishes it.
INSTANTIATE_TEST_SUITE_P(
    Limits, ControllerWaitFor,
    ::testing::Values(
        wait_for_case{"finishes_within_limit", true, false, 50, 5'000'000, true},
        wait_for_case{"limit_reached_first", true, false, -1, 1'000, false},
        wait_for_case{"zero_limit_while_running", true, false, -1, 0, false},
        wait_for_case{"not_started", false, false, -1, 1'000, true},
        wait_for_case{"already_finished", true, true, -1, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel
