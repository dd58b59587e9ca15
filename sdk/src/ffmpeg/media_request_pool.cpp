#include "ffmpeg/media_request_pool.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/thread/thread.hpp>

#include "log/debug_log.h"

namespace vantel {
namespace media {
namespace {

// Opening and thumbnails mostly wait on the disk; a few threads keep a long list moving
// without crowding out the conversions.
std::size_t request_threads() {
    const unsigned cores = boost::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 2, 4);
}

}  // namespace

media_request_pool& media_request_pool::instance() {
    static media_request_pool pool(request_threads());
    return pool;
}

media_request_pool::media_request_pool(std::size_t threads) : threads_(threads) {}

media_request_pool::~media_request_pool() { shutdown(); }

void media_request_pool::post(boost::function<void()> job) {
    boost::mutex::scoped_lock lock(mutex_);
    if (!pool_)
        pool_ = std::make_unique<thread_pool>(threads_, thread_pool::error_handler());
    pool_->post([this, job = std::move(job)] { run(job); });
    // Counted once queued; the job cannot finish before, as it needs the lock held here.
    ++pending_;
}

void media_request_pool::run(const boost::function<void()>& job) {
    try {
        job();
    } catch (...) {
        debug_error << "[ERROR][media_request_pool] unexpected exception: "
                    << boost::current_exception_diagnostic_information() << "\n";
    }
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
