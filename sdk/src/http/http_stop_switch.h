// The end of every request of an application context at once, for the program's end: a
// download registers how it is stopped; stop() stops every one registered and keeps the
// switch off, so a download registered later is stopped as it registers. One switch is shared
// by a context and all its copies (http_application_context.h).
//
// Thread-safe. A stopper runs under the switch's lock, on the thread of stop() or, when the
// switch is already off, of add(): it must only post its effect (HttpDownloader::Stop does)
// and never wait. Once a Registration has been destroyed, its stopper is not running and
// never runs again, so a stopper may use what outlives its registration.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "util/make_shared_helper.h"

namespace vantel {
namespace http {

class HttpStopSwitch : public boost::enable_shared_from_this<HttpStopSwitch>, boost::noncopyable {
public:
    using Stopper = std::function<void()>;

    // Removes its stopper when destroyed; any thread. An empty one removes nothing.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

        void reset();

    private:
        friend class HttpStopSwitch;
        Registration(boost::weak_ptr<HttpStopSwitch> owner, std::uint64_t id);

        boost::weak_ptr<HttpStopSwitch> owner_;
        std::uint64_t id_ = 0;
    };

    [[nodiscard]] static boost::shared_ptr<HttpStopSwitch> create();

    // Keeps `stopper` until the registration goes or stop() runs it (at most once). When the
    // switch is off already, runs it before returning and keeps nothing.
    [[nodiscard]] Registration add(Stopper stopper);
    // Runs every registered stopper and turns the switch off for good. Later calls do nothing.
    void stop();
    [[nodiscard]] bool stopped() const;

protected:
    HttpStopSwitch() = default;

private:
    template <class T>
    friend class vantel::MakeSharedHelper;
    void remove(std::uint64_t id);

    // Recursive: a stopper may release the last hold on a download whose registration then
    // goes on the same thread.
    mutable std::recursive_mutex mutex_;
    // Guarded by mutex_.
    bool stopped_ = false;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Stopper> stoppers_;
};

}  // namespace http
}  // namespace vantel
