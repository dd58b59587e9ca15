// The network context every network user of the program receives: the IO thread, the
// connection and proxy settings, the default request headers (the User-Agent), an optional
// session emulator, a bandwidth meter and the switch that stops its requests.
//
// Copies share the IO thread, the bandwidth meter and the stop switch; the settings and the session emulator
// are cloned, the default headers copied. The context has no lock: configure it before any
// request exists, read it afterwards from any thread. Release the last copy on a thread other
// than the IO thread (io_context_with_thread.h).
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "http/http_headers.h"
#include "http/io_context_with_thread.h"

namespace vantel {
namespace http {

class HttpBandwidth;
class HttpConnectionSettings;
class HttpSessionEmulator;
class HttpStopSwitch;

class HttpApplicationContext {
public:
    // Starts the IO thread and the bandwidth meter (period 1000 ms) at once.
    explicit HttpApplicationContext(const IoContextWithThread::ErrorCallback& onIoError =
                                        IoContextWithThread::ErrorCallback());
    HttpApplicationContext(const HttpApplicationContext& other);
    HttpApplicationContext& operator=(const HttpApplicationContext& other);
    // The moved-from context may only be destroyed or assigned to.
    HttpApplicationContext(HttpApplicationContext&& other) noexcept;
    HttpApplicationContext& operator=(HttpApplicationContext&& other) noexcept;
    ~HttpApplicationContext();

    [[nodiscard]] boost::asio::io_context& ioContext() const;
    [[nodiscard]] boost::shared_ptr<IoContextWithThread> ioThread() const;
    [[nodiscard]] boost::shared_ptr<HttpBandwidth> bandwidth() const;
    // Shared by every copy. The simple client, the requests pool's downloads and the
    // reachability probe register with it.
    [[nodiscard]] boost::shared_ptr<HttpStopSwitch> stopSwitch() const;
    // For the program's end: every request of this context and its copies, running or started
    // later, ends at once with system 125 (ECANCELED). Any thread; never waits.
    void stopRequests();
    // Shared, not cloned.
    [[nodiscard]] boost::shared_ptr<HttpConnectionSettings> connectionSettings() const;
    void setConnectionSettings(boost::shared_ptr<HttpConnectionSettings> settings);
    [[nodiscard]] boost::shared_ptr<HttpSessionEmulator>& sessionEmulator();
    void setSessionEmulator(boost::shared_ptr<HttpSessionEmulator> emulator);
    [[nodiscard]] HttpHeaders& defaultHeaders();
    [[nodiscard]] const HttpHeaders& defaultHeaders() const;
    void setDefaultHeaders(HttpHeaders headers);

    // The default "User-Agent" value (any letter case); "" when there is none.
    [[nodiscard]] std::string userAgent() const;
    // Sets the value of an existing "User-Agent" entry in place, else appends one.
    void setUserAgent(const std::string& userAgent);

private:
    struct Impl;
    static std::unique_ptr<Impl> copyImpl(const Impl& source);
    std::unique_ptr<Impl> impl_;
};

}  // namespace http
}  // namespace vantel
