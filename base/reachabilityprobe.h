#pragma once

#include <QString>

#include <functional>

namespace Base {

// Checks whether one web address answers, for NetworkReachability. The product's check is
// an asynchronous HEAD request through the application's HTTP client, with a time-out.
class ReachabilityProbe
{
public:
    using Done = std::function<void(bool reachable)>;

    virtual ~ReachabilityProbe() = default;

    // Starts checking `address` and returns without waiting for the network; never blocks
    // the calling thread. Calls `done` at most once, from any thread, also from inside this
    // call, with true only when the address answered with success. May throw: the caller
    // counts that as unreachable. Called on NetworkReachability's thread.
    virtual void check(const QString &address, Done done) = 0;
};

} // namespace Base
