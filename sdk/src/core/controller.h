// Task control: the handle a caller keeps for one background task, and the control block
// that the task polls. Requests are stored flags that the task consumes between steps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace vantel {

class Controller {
public:
    class Impl;

    // A new handle sharing `impl`; never fails.
    [[nodiscard]] static boost::shared_ptr<Controller> create(boost::shared_ptr<Impl> impl);
    // A new control block with every flag false.
    [[nodiscard]] static boost::shared_ptr<Impl> create_impl();

    explicit Controller(boost::shared_ptr<Impl> impl);

    // Every operation below but is_canceled expects the handle to hold a block.
    void cancel();
    // Cancels, then blocks until the task has finished; returns at once for a task that
    // has not started.
    void cancel_and_wait();
    // Blocks until the task has finished; returns at once for a task that has not started.
    void wait();
    // Blocks at most `microseconds`; true when the task is not running at the end.
    // Throws std::system_error (operation not permitted) on a handle without block.
    [[nodiscard]] bool wait_for(std::int64_t microseconds);
    void request_pause();
    void request_resume();
    // False for a handle without block.
    [[nodiscard]] bool is_canceled() const;
    // The block; owned by the handles and the task that share it.
    [[nodiscard]] Impl* impl() const { return impl_.get(); }

    // Cancels and waits on a detached thread, then calls `done` there when it has a target.
    // The thread keeps the block alive; returns at once.
    void cancel_async(const boost::function<void()>& done);

private:
    boost::shared_ptr<Impl> impl_;
};

// The control block shared by the caller's handles and the running task. Every operation
// holds the block's mutex for its own duration only; any thread may call any of them.
class Controller::Impl {
public:
    [[nodiscard]] static boost::shared_ptr<Impl> create();

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    // Caller side.
    void cancel();
    void request_pause();
    void request_resume();
    void cancel_and_wait();
    void wait();
    [[nodiscard]] bool wait_for(std::int64_t microseconds);
    [[nodiscard]] bool is_finished();

    // Task side.
    [[nodiscard]] bool is_canceled();
    // True once per stored request, however many were made before the task looked.
    [[nodiscard]] bool take_pause_request();
    [[nodiscard]] bool take_resume_request();
    void set_running();
    // Marks the task stopped and wakes every waiter; call after the task's final report.
    void finish();

private:
    void wait_locked(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable condition_;  // signalled when running_ goes false
    // Guarded by mutex_.
    bool canceled_ = false;
    bool pause_requested_ = false;
    bool resume_requested_ = false;
    bool running_ = false;
};

}  // namespace vantel
