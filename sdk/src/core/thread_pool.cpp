#include "core/thread_pool.h"

#include <algorithm>
#include <string>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/log/trivial.hpp>

namespace vantel {

thread_pool::thread_pool(std::size_t threads, const error_handler& on_error)
    : on_error_(on_error),
      work_guard_(std::make_unique<
                  boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
          io_context_.get_executor())) {
    // Sets up the global logger here, before any worker exists: its lazy set-up inside the
    // uninstrumented boost.log shows up as a race under ThreadSanitizer when two workers
    // fail at once.
    (void)boost::log::trivial::logger::get();
    // Under the lock: started threads may already look at the worker records.
    boost::mutex::scoped_lock lock(mutex_);
    add_threads_locked(threads);
}

thread_pool::~thread_pool() {
    stop();
    // The threads are gone; the io_context destroys the queued jobs unrun as it goes.
}

std::size_t pool_size_leaving_one(long online) {
    return static_cast<std::size_t>(std::max(std::max(online, 0L), 2L) - 1);
}

void thread_pool::post(boost::function<void()> job) {
    boost::asio::post(io_context_, [this, job = std::move(job)] {
        work_started();
        try {
            job();
        } catch (...) {
            // Uncounted before the pool's own loop logs it; no exit mark is taken here.
            {
                boost::mutex::scoped_lock lock(mutex_);
                --jobs_in_progress_;
            }
            throw;
        }
        work_finished();
    });
}

void thread_pool::work_started() {
    boost::mutex::scoped_lock lock(mutex_);
    ++jobs_in_progress_;
}

void thread_pool::work_finished() {
    {
        boost::mutex::scoped_lock lock(mutex_);
        --jobs_in_progress_;
    }
    exit_if_marked(boost::this_thread::get_id());
}

void thread_pool::resize(std::size_t threads) {
    boost::mutex::scoped_lock lock(mutex_);
    for (auto& record : workers_)
        record.exit_mark = false;
    const std::size_t current = group_.size();
    if (current < threads) {
        add_threads_locked(threads - current);
        return;
    }
    std::size_t to_mark = current - threads;
    for (auto it = workers_.begin(); it != workers_.end() && to_mark > 0; ++it, --to_mark)
        it->exit_mark = true;
}

void thread_pool::stop() {
    {
        boost::mutex::scoped_lock lock(mutex_);
        if (stopped_)
            return;
        stopped_ = true;
    }
    work_guard_.reset();
    io_context_.stop();
    group_.join_all();
    // No thread departs once stopped_ is set, so the list is final.
    for (auto& thread : departed_)
        thread->join();
}

void thread_pool::add_threads_locked(std::size_t count) {
    if (stopped_)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        boost::thread* thread = group_.create_thread([this] { worker(); });
        workers_.push_back({thread, false});
    }
}

void thread_pool::exit_if_marked(boost::thread::id id) {
    boost::mutex::scoped_lock lock(mutex_);
    if (stopped_)
        return;
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        if (it->thread->get_id() != id || !it->exit_mark)
            continue;
        group_.remove_thread(it->thread);
        departed_.emplace_back(it->thread);
        workers_.erase(it);
        throw interrupt_exeption();
    }
}

void thread_pool::worker() {
    for (;;) {
        try {
            // Returns normally only once the io_context is stopped.
            io_context_.run();
            return;
        } catch (const interrupt_exeption&) {
            return;
        } catch (...) {
            report_job_failure();
        }
    }
}

void thread_pool::report_job_failure() {
    const boost::exception_ptr error = boost::current_exception();
    BOOST_LOG_TRIVIAL(error) << "Unexpected exception in working thread: "
                             << boost::diagnostic_information(error);
    if (on_error_)
        on_error_(error);
}

}  // namespace vantel
