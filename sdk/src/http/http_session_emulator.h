// The session emulator the program offers: a cookie jar with RFC 6265's storage model
// (Domain, Path, Secure, Max-Age and Expires honoured) and a reader-writer lock that makes any
// emulator safe to share between threads. HttpSessionEmulator::create builds a jar inside a
// lock; that is the form to install in an application context.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "http/http_records.h"

namespace vantel {
namespace http {

// Not safe for concurrent use: wrap it in HttpSessionEmulatorLock (create does).
//
// Learned from responses: the Set-Cookie fields of the record's headers, under the host of the
// record's url (letter case folded). A record without Set-Cookie fields but with cookies (built
// by hand) stores them as host-only cookies for path "/". URLs without a host, or whose scheme is
// neither http nor https, are neither learned from nor served. A cookie whose name or value holds
// a control character other than a tab is not stored (and leaves a stored one of its name alone).
//
// Sent with requests: every unexpired cookie whose domain and path match the url, Secure ones
// only when the url is https.
class HttpSessionEmulatorCookies : public HttpSessionEmulator {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Host name to cookies; each becomes a host-only, non-secure session cookie for path "/".
    explicit HttpSessionEmulatorCookies(const std::map<std::string, HttpCookies>& initial = {},
                                        Clock clock = Clock());
    HttpSessionEmulatorCookies(const HttpSessionEmulatorCookies& other);

    void processResponse(const HttpSimpleResponse& response) override;
    void processRequest(HttpSimpleRequest& request) override;
    void clear() override;
    [[nodiscard]] boost::shared_ptr<HttpSessionEmulator> clone() const override;

    // Bounds against a server that floods the jar; further cookies are refused once an
    // unexpired set is this large.
    static constexpr std::size_t maxCookiesPerDomain = 50;
    static constexpr std::size_t maxCookies = 3000;
    static constexpr std::size_t maxCookieBytes = 4096;  // name and value together

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain;  // lower case, no leading dot
        std::string path;
        bool hostOnly = true;
        bool secure = false;
        boost::optional<std::chrono::system_clock::time_point> expiry;  // empty: session cookie
        std::uint64_t creation = 0;  // order of storing, for the Cookie field's order
    };

    [[nodiscard]] std::chrono::system_clock::time_point now() const;
    void storeSetCookie_(const std::string& setCookie, const std::string& host, bool hostIsAddress,
                         bool secureScheme, const std::string& requestPath);
    void store_(Cookie cookie, bool secureScheme);
    void removeExpired_(std::chrono::system_clock::time_point now);

    Clock clock_;
    std::vector<Cookie> cookies_;
    std::uint64_t nextCreation_ = 0;
};

// Forwards to the wrapped emulator under a reader-writer lock: processRequest and clone shared,
// processResponse and clear exclusive. The hooks take the lock only inside the operation they
// call. The wrapped emulator's processRequest must not change it (the jar's does not).
class HttpSessionEmulatorLock : public HttpSessionEmulator {
public:
    explicit HttpSessionEmulatorLock(boost::shared_ptr<HttpSessionEmulator> emulator);

    void processResponse(const HttpSimpleResponse& response) override;
    void processRequest(HttpSimpleRequest& request) override;
    void clear() override;
    // A new lock around a clone of the wrapped emulator; shares no state with this one.
    [[nodiscard]] boost::shared_ptr<HttpSessionEmulator> clone() const override;

private:
    mutable boost::shared_mutex mutex_;
    const boost::shared_ptr<HttpSessionEmulator> emulator_;  // set at construction, never changed
};

// One "Expires" date in the form RFC 6265 section 5.1.1 accepts (every common HTTP date
// format); empty when the text is no such date. Exposed for tests.
[[nodiscard]] boost::optional<std::chrono::system_clock::time_point> parseCookieDate(const std::string& text);

}  // namespace http
}  // namespace vantel
