// A download-speed meter with an optional limit. Downloaders add every received chunk and ask
// whether the limit is reached; the speed is recomputed at every addition and once per period
// on a timer of the given io_context.
//
// Threads: addBytes, speed, limit, setLimit and isLimitReached may be called from any thread
// (one mutex). start and stop touch the timer: call them on the io_context's thread or while
// it runs no handler. A pending period wait holds the meter, so it lives until stop, a failed
// wait or the io_context's destruction.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <boost/shared_ptr.hpp>

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

namespace vantel {
namespace http {

class HttpBandwidth {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    virtual ~HttpBandwidth();

    // `clock` defaults to the steady clock; tests pass their own.
    [[nodiscard]] static boost::shared_ptr<HttpBandwidth> create(boost::asio::io_context& io, int periodMs,
                                                                 Clock clock = Clock());

    // Starts a new period (the byte count and speed are kept) and arms the period timer,
    // cancelling a wait still pending from an earlier start.
    virtual void start() = 0;
    // Cancels the pending period wait; counters, speed and limit are kept.
    virtual void stop() = 0;
    virtual void addBytes(std::uint64_t count) = 0;
    [[nodiscard]] virtual double speed() const = 0;  // bytes per second
    virtual void setLimit(double bytesPerSecond) = 0;
    [[nodiscard]] virtual double limit() const = 0;
    // Back to the largest finite double, which is never reached.
    void resetLimit();
    // speed >= limit; a limit of 0 is reached at once.
    [[nodiscard]] virtual bool isLimitReached() const = 0;
};

}  // namespace http
}  // namespace vantel
