// A count-down latch for the task and pool tests (C++17 has none). Waits are bounded so a
// broken pool fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantel::testing {

// Long enough never to be reached by a working build, sanitizers included.
constexpr std::chrono::seconds kHangGuard{30};

class task_latch {
public:
    explicit task_latch(int count) : count_(count) {}

    void count_down() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ > 0 && --count_ == 0)
            condition_.notify_all();
    }

    [[nodiscard]] bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, limit, [this] { return count_ == 0; });
    }

    [[nodiscard]] bool wait() { return wait_for(kHangGuard); }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int count_;
};

}  // namespace vantel::testing
