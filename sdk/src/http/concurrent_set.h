// A set bounded to a capacity: insert blocks while it is full. Used for the request pool's
// slots. All operations are safe from any thread; the mutex is the only lock taken.
#pragma once

#include <cstddef>
#include <set>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

namespace vantel {
namespace utils {

template <class T>
class ConcurrentSet {
public:
    // `capacity` of at least 1.
    explicit ConcurrentSet(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    // Waits while the set is full, then adds `value` (nothing when it is already in). False,
    // without adding, when the set was closed before or while waiting.
    bool insert(const T& value) {
        boost::unique_lock<boost::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return closed_ || set_.size() < capacity_; });
        if (closed_)
            return false;
        set_.insert(value);
        return true;
    }

    // Removes `value` and wakes the waiters.
    void erase(const T& value) {
        {
            boost::lock_guard<boost::mutex> lock(mutex_);
            set_.erase(value);
        }
        condition_.notify_all();
    }

    // Refuses every later insert and wakes the waiting ones.
    void close() {
        {
            boost::lock_guard<boost::mutex> lock(mutex_);
            closed_ = true;
        }
        condition_.notify_all();
    }

    [[nodiscard]] std::size_t size() const {
        boost::lock_guard<boost::mutex> lock(mutex_);
        return set_.size();
    }

private:
    // Guarded by mutex_.
    std::set<T> set_;
    bool closed_ = false;

    boost::condition_variable condition_;
    const std::size_t capacity_;
    mutable boost::mutex mutex_;
};

}  // namespace utils
}  // namespace vantel
