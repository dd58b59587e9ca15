// A fixed set of worker threads running the jobs posted to one io_context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/function.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

namespace vantel {

// Posting contract: post() queues a job with the bookkeeping around it. Code that posts to
// io_context() itself calls work_started() before the job and work_finished() after it on the
// pool thread; a thread that resize() marked leaves only inside work_finished().
//
// A job that throws does not take its thread down: the pool logs the exception at error
// severity through boost.log's trivial logger, hands it to the error handler when that has a
// target, and the thread runs the next job.
//
// Destruction stops the pool: queued jobs are destroyed unrun, running jobs are waited for.
// stop() called on one of the pool's own threads throws boost::thread_resource_error, so the
// pool must not be stopped or destroyed from its own jobs.
class thread_pool {
public:
    // Thrown on a pool thread to make it leave the pool.
    struct interrupt_exeption {};

    using error_handler = boost::function<void(boost::exception_ptr)>;

    // Throws boost::thread_resource_error when a thread cannot be started.
    thread_pool(std::size_t threads, const error_handler& on_error);
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;
    ~thread_pool();

    [[nodiscard]] boost::asio::io_context& io_context() { return io_context_; }

    // Queues `job`; it runs on one of the pool's threads between work_started() and
    // work_finished(). Never blocks; a job posted after stop() is never run.
    void post(boost::function<void()> job);

    void work_started();
    // May throw interrupt_exeption, which must reach the pool's own loop.
    void work_finished();

    // Grows at once; shrinks by marking the oldest threads, which leave after their next job.
    // Throws boost::thread_resource_error when a thread cannot be started.
    void resize(std::size_t threads);
    // Idempotent. Running jobs finish, queued jobs are never started.
    void stop();

private:
    struct worker_record {
        boost::thread* thread;  // owned by group_, or by departed_ once it has left
        bool exit_mark;
    };

    void add_threads_locked(std::size_t count);
    void exit_if_marked(boost::thread::id id);
    void worker();
    void report_job_failure();

    // Immutable after construction.
    const error_handler on_error_;

    // Guarded by mutex_.
    boost::mutex mutex_;
    std::list<worker_record> workers_;
    // Threads that left on a mark; joined by stop() so none outlives the pool.
    std::list<std::unique_ptr<boost::thread>> departed_;
    std::int64_t jobs_in_progress_ = 0;
    bool stopped_ = false;

    boost::asio::io_context io_context_;
    // Keeps run() from returning while the queue is empty; released by stop().
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
        work_guard_;
    // Has a lock of its own; taken after mutex_, never before.
    boost::thread_group group_;
};

// Threads for a pool that leaves one processor to the rest of the program: max(online, 2) - 1,
// a negative count taken as 0.
[[nodiscard]] std::size_t pool_size_leaving_one(long online_processors);

}  // namespace vantel
