// The worker pool behind media_file's background requests: a few threads, made on first use,
// shared by every request. Any thread may post; shutdown must not run on a pool thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "core/thread_pool.h"

namespace vantel {
namespace media {

class media_request_pool {
public:
    enum priority {
        normal,
        // Work on a file already open (a thumbnail after the open) goes before opening more:
        // it ends sooner and lets go of the open file, so a long list does not hold every
        // file of it open at once waiting for their pictures.
        follow_up,
    };

    // The process's pool; its destruction at exit runs shutdown().
    [[nodiscard]] static media_request_pool& instance();

    explicit media_request_pool(std::size_t threads);
    media_request_pool(const media_request_pool&) = delete;
    media_request_pool& operator=(const media_request_pool&) = delete;
    ~media_request_pool();

    // Queues `job`, starting the threads when none run. A job that throws is logged to the
    // debug log; the thread goes on. Throws boost::thread_resource_error when the threads
    // cannot be started; the job is then dropped unrun. A thread taking a job takes the
    // oldest follow-up first, then the oldest normal one.
    void post(boost::function<void()> job, priority order = normal);

    // Waits until every posted job has run, then joins the threads.
    void shutdown();

private:
    // Runs the next job by priority; one of these is queued on the threads per job posted.
    void run_next();

    // Immutable after construction.
    const std::size_t threads_;

    // Guarded by mutex_.
    boost::mutex mutex_;
    boost::condition_variable idle_;
    std::size_t pending_ = 0;  // posted, not yet finished
    std::deque<boost::function<void()>> follow_ups_;
    std::deque<boost::function<void()>> normal_;
    // Lives from the first post to shutdown; a job running on it keeps it from being reset,
    // since shutdown waits for pending_ to reach 0 first.
    std::unique_ptr<thread_pool> pool_;
};

}  // namespace media
}  // namespace vantel
