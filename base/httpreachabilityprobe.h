#pragma once

#include "base/reachabilityprobe.h"

#include <chrono>
#include <memory>

namespace vantel::http {
class HttpApplicationContext;
}

namespace Base {

// The product's reachability check: an asynchronous HEAD request for the address through the
// application's HTTP client, on the client's IO thread, with the client's proxy, trusted CAs,
// default headers and redirect limit. The address answers only when the status at the end of
// the redirects is 200. A transport error, a bad or non-HTTP address, a thrown exception or
// no answer within `timeout` count as not answering.
// check() only posts the request and returns; no lock is held while the request runs.
// Destroying the probe closes the connections of outstanding checks on the IO thread and
// drops their callbacks unanswered; it never waits for the network. The context's
// stopRequests does the same to the outstanding checks, and answers every later check false
// at once.
class HttpReachabilityProbe : public ReachabilityProbe
{
public:
    // The probe keeps a copy of `context` (sharing its IO thread) for its whole life.
    HttpReachabilityProbe(const vantel::http::HttpApplicationContext &context,
                          std::chrono::milliseconds timeout);
    ~HttpReachabilityProbe() override;
    HttpReachabilityProbe(const HttpReachabilityProbe &) = delete;
    HttpReachabilityProbe &operator=(const HttpReachabilityProbe &) = delete;

    // Any thread.
    void check(const QString &address, Done done) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Base
