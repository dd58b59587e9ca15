#include "ffmpeg/media_request_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace vantel {
namespace media {
namespace {

// While the only thread is held, jobs pile up; once let go, follow-ups run first, each
// kind in the order posted, and a throwing job neither stops the thread nor the count.
TEST(MediaRequestPool, FollowUpsGoBeforeQueuedOpens) {
    media_request_pool pool(1);
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pool.post([&] {
        held.set_value();
        released.wait();
    });
    held.get_future().wait();

    std::mutex mutex;
    std::string order;
    auto record = [&](char name) {
        return [&, name] {
            std::lock_guard<std::mutex> lock(mutex);
            order += name;
        };
    };
    pool.post(record('a'));
    pool.post([] { throw std::runtime_error("broken request"); });
    pool.post(record('b'));
    pool.post(record('X'), media_request_pool::follow_up);
    pool.post(record('c'));
    pool.post(record('Y'), media_request_pool::follow_up);
    release.set_value();
    pool.shutdown();
    EXPECT_EQ(order, "XYabc");
}

// A job's captures are gone by the time shutdown returns: what it held open is let go.
TEST(MediaRequestPool, CapturesAreReleasedBeforeShutdownReturns) {
    media_request_pool pool(2);
    auto handle = std::make_shared<int>(7);
    std::weak_ptr<int> watch = handle;
    pool.post([handle = std::move(handle)] { EXPECT_EQ(*handle, 7); },
              media_request_pool::follow_up);
    pool.shutdown();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace media
}  // namespace vantel
