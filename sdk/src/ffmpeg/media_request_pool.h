// The worker pool behind media_file's background requests: a few threads, made on first use,
// shared by every request. Any thread may post; shutdown must not run on a pool thread.
#pragma once

#include <cstddef>
#include <memory>

#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "core/thread_pool.h"

namespace vantel {
namespace media {

class media_request_pool {
public:
    // The process's pool; its destruction at exit runs shutdown().
    [[nodiscard]] static media_request_pool& instance();

    explicit media_request_pool(std::size_t threads);
    media_request_pool(const media_request_pool&) = delete;
    media_request_pool& operator=(const media_request_pool&) = delete;
    ~media_request_pool();

    // Queues `job`, starting the threads when none run. A job that throws is logged to the
    // debug log; the thread goes on. Throws boost::thread_resource_error when the threads
    // cannot be started; the job is then dropped unrun.
    void post(boost::function<void()> job);

    // Waits until every posted job has run, then joins the threads.
    void shutdown();

private:
    void run(const boost::function<void()>& job);

    // Immutable after construction.
    const std::size_t threads_;

    // Guarded by mutex_.
    boost::mutex mutex_;
    boost::condition_variable idle_;
    std::size_t pending_ = 0;  // posted, not yet finished
    // Lives from the first post to shutdown; a job running on it keeps it from being reset,
    // since shutdown waits for pending_ to reach 0 first.
    std::unique_ptr<thread_pool> pool_;
};

}  // namespace media
}  // namespace vantel
