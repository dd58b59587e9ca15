/*
 * Measures download speed in bytes per second and holds a limit, behind the HttpBandwidth
 * interface that create returns. Bytes added since the period's start, divided by the milliseconds
 * elapsed, give the speed. That speed is recomputed at each addBytes and at each timer tick. A
 * tick resets the count and starts a new period only when time has passed, then re-arms the timer.
 * One mutex guards the counters, the limit and the timer calls that start and onPeriod make.
 */
#include "http/http_bandwidth.h"

#include <limits>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>

namespace vantel {
namespace http {
namespace {

class HttpBandwidthImpl : public HttpBandwidth, public boost::enable_shared_from_this<HttpBandwidthImpl> {
public:
    // An empty clock is replaced by the steady clock, so clock_ is always callable.
    HttpBandwidthImpl(boost::asio::io_context& io, int periodMs, Clock clock)
        : period_(periodMs), clock_(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)), timer_(io) {}

    void start() override {
        std::lock_guard<std::mutex> lock(mutex_);
        timer_.expires_after(period_);
        // Only the period start is reset; bytes_ keeps its value, so the first speed after start
        // also counts bytes added before it.
        periodStart_ = clock_();
        waitPeriod_locked();
    }

    // The cancelled wait ends with an error, so its handler neither re-arms nor keeps its hold on
    // the meter.
    void stop() override { timer_.cancel(); }

    void addBytes(std::uint64_t count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_ += count;
        // For example, 250000 bytes added 500 ms into a period give a speed of 500000 bytes per
        // second.
        updateSpeed_locked(clock_());
    }

    double speed() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return speed_;
    }

    void setLimit(double bytesPerSecond) override {
        std::lock_guard<std::mutex> lock(mutex_);
        limit_ = bytesPerSecond;
    }

    double limit() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return limit_;
    }

    bool isLimitReached() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return speed_ >= limit_;
    }

private:
    // Whole milliseconds since the period started; 0 or less leaves the speed as it is.
    bool updateSpeed_locked(std::chrono::steady_clock::time_point now) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - periodStart_).count();
        // Bytes added in the same millisecond as the period's start therefore leave the previous
        // speed in place.
        if (elapsed <= 0)
            return false;
        // The factor 1000 turns bytes per millisecond into bytes per second. For example, 3000
        // bytes after 1500 ms give 2000.
        speed_ = 1000.0 * static_cast<double>(bytes_) / static_cast<double>(elapsed);
        return true;
    }

    void waitPeriod_locked() {
        // The handler holds the meter: it lives while a wait is pending.
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            // Any error, such as the cancellation from stop or start, ends the chain of periods
            // without touching the meter.
            if (!error)
                self->onPeriod();
        });
    }

    void onPeriod() {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = clock_();
        // When no whole millisecond has passed, the bytes and the start are kept, so the next
        // period spans both stretches.
        if (updateSpeed_locked(now)) {
            bytes_ = 0;
            periodStart_ = now;
        }
        // The wait is counted from now, so each period begins after the handler runs and does not
        // keep a fixed schedule.
        timer_.expires_after(period_);
        waitPeriod_locked();
    }

    // Immutable after construction.
    const std::chrono::milliseconds period_;
    const Clock clock_;
    // Guarded by mutex_ (the timer is touched on the io_context's thread, see the header).
    mutable std::mutex mutex_;
    std::uint64_t bytes_ = 0;
    std::chrono::steady_clock::time_point periodStart_{};
    boost::asio::steady_timer timer_;
    double speed_ = 0;
    double limit_ = std::numeric_limits<double>::max();
};

}  // namespace

HttpBandwidth::~HttpBandwidth() = default;

boost::shared_ptr<HttpBandwidth> HttpBandwidth::create(boost::asio::io_context& io, int periodMs, Clock clock) {
    return boost::make_shared<HttpBandwidthImpl>(io, periodMs, std::move(clock));
}

void HttpBandwidth::resetLimit() {
    setLimit(std::numeric_limits<double>::max());
}

}  // namespace http
}  // namespace vantel
