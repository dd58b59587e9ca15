/*
 * Implements the caller's task handle and the control block it shares with the task. Handle
 * methods forward to the shared Impl, which keeps four flags under one mutex, plus a condition
 * variable that is signalled when running_ goes false. The caller sets the cancel, pause and
 * resume flags. The task polls and consumes them, calls set_running when it starts and finish when
 * it ends, and finish wakes wait, cancel_and_wait and wait_for. Every wait returns at once while
 * running_ is false, so a wait made before set_running does not block.
 */
#include "core/controller.h"

#include <chrono>
#include <system_error>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

namespace vantel {

boost::shared_ptr<Controller> Controller::create(boost::shared_ptr<Impl> impl) {
    return boost::make_shared<Controller>(std::move(impl));
}

boost::shared_ptr<Controller::Impl> Controller::create_impl() { return Impl::create(); }

Controller::Controller(boost::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

void Controller::cancel() { impl_->cancel(); }
void Controller::cancel_and_wait() { impl_->cancel_and_wait(); }
void Controller::wait() { impl_->wait(); }

// Of the forwarding methods, only this one checks for a missing block before using it.
bool Controller::wait_for(std::int64_t microseconds) {
    if (!impl_)
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted));
    return impl_->wait_for(microseconds);
}

void Controller::request_pause() { impl_->request_pause(); }
void Controller::request_resume() { impl_->request_resume(); }
bool Controller::is_canceled() const { return impl_ && impl_->is_canceled(); }

void Controller::cancel_async(const boost::function<void()>& done) {
    // The lambda captures its own copy of the shared pointer, so the block stays alive while the
    // detached thread waits, even after this handle is destroyed.
    boost::thread([impl = impl_, done] {
        impl->cancel_and_wait();
        if (done)
            done();
    }).detach();
}

boost::shared_ptr<Controller::Impl> Controller::Impl::create() {
    return boost::make_shared<Impl>();
}

Controller::Impl::~Impl() {
    // Only a waiter holding a raw pointer can still be here; release it before the
    // condition variable goes.
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    condition_.notify_all();
}

void Controller::Impl::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    canceled_ = true;
}

void Controller::Impl::request_pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    pause_requested_ = true;
}

void Controller::Impl::request_resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    resume_requested_ = true;
}

void Controller::Impl::cancel_and_wait() {
    // The flag is set and the wait begins under one lock acquisition, so finish cannot slip in
    // between them; the condition wait releases the lock while blocked.
    std::unique_lock<std::mutex> lock(mutex_);
    canceled_ = true;
    wait_locked(lock);
}

void Controller::Impl::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    wait_locked(lock);
}

bool Controller::Impl::wait_for(std::int64_t microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A steady clock, so that a wall-clock change neither stretches nor cuts the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    // The predicate is checked before blocking, so a task that is not running gives true at once.
    // A zero or negative duration puts the deadline in the past and just reports the current
    // state. A timeout with the task still running gives false.
    return condition_.wait_until(lock, deadline, [this] { return !running_; });
}

bool Controller::Impl::is_finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !running_;
}

bool Controller::Impl::is_canceled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return canceled_;
}

bool Controller::Impl::take_pause_request() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns the stored value and clears it: two request_pause calls before the task looks give
    // one true, then false.
    return std::exchange(pause_requested_, false);
}

bool Controller::Impl::take_resume_request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(resume_requested_, false);
}

// Until this runs, every wait returns immediately.
void Controller::Impl::set_running() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
}

void Controller::Impl::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    // Notifies while still holding the lock, so no waiter can check running_ between the store and
    // the wake-up.
    condition_.notify_all();
}

void Controller::Impl::wait_locked(std::unique_lock<std::mutex>& lock) {
    // The predicate loop absorbs spurious wake-ups; the wait ends only when running_ is false.
    condition_.wait(lock, [this] { return !running_; });
}

}  // namespace vantel
