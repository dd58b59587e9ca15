// The request and response records of the HTTP client, the success rule every caller applies
// to a finished request, and the session-emulator interface. Records are plain values: they
// are copied into callbacks and across threads and hold no lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "http/http_headers.h"

namespace vantel {
namespace http {

struct HttpSimpleRequest {
    std::string url;
    HttpCookies cookies;  // sent as the "Cookie" field
    HttpHeaders headers;  // each replaces a default header of the same name
    int method = 2;       // boost::beast::http::verb value: 2 GET, 3 HEAD, 4 POST
    std::string body;     // sent only when not empty
    // The largest response body this request takes, in place of the context's maxBodySize;
    // 0 for the context's. Beyond it the request fails with beast's body_limit.
    std::uint64_t maxBodySize = 0;
    // The longest the whole request may take, open and body, in ms, in place of the context's
    // transferTimeout; 0 for the context's. Beyond it the request fails with ETIMEDOUT.
    std::int64_t transferTimeout = 0;
};

class HttpSimpleClient;
class HttpDownloaderHelperAsync;

struct HttpSimpleResponse {
    HttpSimpleResponse() = default;
    // The outcome of the client's last perform; openStatus stays empty.
    explicit HttpSimpleResponse(const HttpSimpleClient& client);
    // The outcome of a finished helper; openStatus always set.
    explicit HttpSimpleResponse(const HttpDownloaderHelperAsync& helper);

    boost::system::error_code error;
    boost::optional<boost::system::error_code> openStatus;
    HttpCookies cookies;
    HttpHeaders headers;
    std::string body;
    std::string url;  // the request's URL as given, not the end of a redirect chain
    // True when the body ended where its framing (Content-Length, last chunk) said it would.
    bool complete = false;
};

// True exactly for asio's TLS stream_truncated: the peer closed without close_notify.
[[nodiscard]] bool isSslStreamTruncated(const boost::system::error_code& error);

// The success rule: no error, or a TLS truncation that came after the message's framing was
// complete (a truncation inside the body could be an attacker cutting it short).
[[nodiscard]] bool isRequestSuccessful(const boost::system::error_code& error, bool framingComplete);
[[nodiscard]] bool isRequestSuccessful(const HttpSimpleResponse& response);

// Sees every outgoing request and every response of a context that has one installed.
// Implementations that are shared between threads guard their own state.
class HttpSessionEmulator {
public:
    virtual ~HttpSessionEmulator();

    // A cookie jar (http_session_emulator.h) inside a reader-writer lock, empty or filled with
    // host-only cookies per host.
    [[nodiscard]] static boost::shared_ptr<HttpSessionEmulator> create();
    [[nodiscard]] static boost::shared_ptr<HttpSessionEmulator> create(
        const std::map<std::string, HttpCookies>& initial);

    // Learn from the record's url and cookies.
    virtual void processResponse(const HttpSimpleResponse& response) = 0;
    // May add cookies to the record; reads its url.
    virtual void processRequest(HttpSimpleRequest& request) = 0;
    virtual void clear() = 0;
    virtual bool isEnabled() const;
    [[nodiscard]] virtual boost::shared_ptr<HttpSessionEmulator> clone() const = 0;

    // Hands a response record built from `headers` (their Set-Cookie fields as cookies) to
    // processResponse.
    virtual void onResponse(const std::string& url, const HttpHeaders& headers);
    // Lets processRequest add cookies for `url` and joins them into the list's "Cookie" field.
    virtual void onRequest(const std::string& url, HttpHeaders& headers);
};

// `headers` after the emulator's onRequest; unchanged when `emulator` is empty.
[[nodiscard]] HttpHeaders sessionEmulatorOnRequest(const boost::shared_ptr<HttpSessionEmulator>& emulator,
                                                   const std::string& url, HttpHeaders headers);
// Calls onResponse when `emulator` is set.
void sessionEmulatorOnResponse(const boost::shared_ptr<HttpSessionEmulator>& emulator, const std::string& url,
                               const HttpHeaders& headers);

}  // namespace http
}  // namespace vantel
