#include "ffmpeg/media_request_pool.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/thread/thread.hpp>

#include "log/debug_log.h"

namespace vantel {
namespace media {
namespace {

// Two threads overlap one file's disk waits with another's decoding, which keeps a long
// list ahead of the conversions it feeds. More only add their own heaps and decoders to
// the memory of a batch while the conversions are running.
std::size_t request_threads() {
    const unsigned cores = boost::thread::hardware_concurrency();
    return std::min<std::size_t>(std::max(cores, 1U), 2);
}

}  // namespace

media_request_pool& media_request_pool::instance() {
    static media_request_pool pool(request_threads());
    return pool;
}

media_request_pool::media_request_pool(std::size_t threads) : threads_(threads) {}

media_request_pool::~media_request_pool() { shutdown(); }

void media_request_pool::post(boost::function<void()> job, priority order) {
    boost::mutex::scoped_lock lock(mutex_);
    if (!pool_)
        pool_ = std::make_unique<thread_pool>(threads_, thread_pool::error_handler());
    auto& queue = order == follow_up ? follow_ups_ : normal_;
    queue.push_back(std::move(job));
    try {
        pool_->post([this] { run_next(); });
    } catch (...) {
        queue.pop_back();
        throw;
    }
    // Counted once queued; the job cannot finish before, as it needs the lock held here.
    ++pending_;
}

void media_request_pool::run_next() {
    boost::function<void()> job;
    {
        boost::mutex::scoped_lock lock(mutex_);
        // As many runners as jobs are queued, so a runner always finds one.
        auto& queue = follow_ups_.empty() ? normal_ : follow_ups_;
        job = std::move(queue.front());
        queue.pop_front();
    }
    try {
        job();
    } catch (...) {
        debug_error << "[ERROR][media_request_pool] unexpected exception: "
                    << boost::current_exception_diagnostic_information() << "\n";
    }
    // The job's captures (an open file's handle) go before the pool counts it done.
    job.clear();
    boost::mutex::scoped_lock lock(mutex_);
    if (--pending_ == 0)
        idle_.notify_all();
}

void media_request_pool::shutdown() {
    std::unique_ptr<thread_pool> pool;
    {
        boost::mutex::scoped_lock lock(mutex_);
        while (pending_ > 0)
            idle_.wait(lock);
        pool = std::move(pool_);
    }
    // Joined outside the lock: a finishing job still takes it on its way out.
    pool.reset();
}

}  // namespace media
}  // namespace vantel
