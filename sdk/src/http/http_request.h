// The synchronous side of the HTTP client: HttpRequest runs one download to its end on an
// io_context of its own, in the calling thread, with the body kept in memory; HttpSimpleClient
// composes the request headers (context defaults, cookies, session emulator, the request's own)
// and keeps the outcome. Meant for feeds, banners and probes, not for large files.
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "http/http_connection_settings.h"
#include "http/http_records.h"

namespace vantel {
namespace http {

class HttpApplicationContext;
class HttpStopSwitch;
class IoContextWithThread;

// One request, one perform. Belongs to one thread at a time.
class HttpRequest {
public:
    HttpRequest(boost::shared_ptr<HttpConnectionSettings> settings, HttpHeaders headers, std::string url, int method,
                boost::shared_ptr<HttpSessionEmulator> emulator);
    ~HttpRequest();

    void setInterruptOnHeaders(bool interrupt);
    // With true (the default) a failed open ends the download at once.
    void setStopOnError(bool stop);
    void setBody(std::string body);
    // A switch that ends the download from another thread: its stop() makes perform return
    // system 125 (ECANCELED) at once, and a perform after it fails so without connecting.
    void setStopSwitch(boost::shared_ptr<HttpStopSwitch> stopSwitch);

    // Runs the download to its end in the calling thread. The result is the first failure among
    // the open and the end of the transfer (a body cut short, an unsupported coding or a
    // decoding error included), asio's eof turned into success. Throws
    // boost::system::system_error when running the io_context fails, and passes on what a
    // handler throws.
    boost::system::error_code perform();
    // True when the body ended where its framing said it would (for the TLS-truncation rule).
    [[nodiscard]] bool messageComplete() const;

    [[nodiscard]] const HttpHeaders& responseHeaders() const;
    [[nodiscard]] const std::string& body() const;
    [[nodiscard]] std::string& body();
    [[nodiscard]] const std::string& url() const;
    // The URL the response came from: the last hop of a redirect chain.
    [[nodiscard]] const std::string& finalUrl() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class HttpSimpleClient {
public:
    // Settings, emulator and stop switch shared with the context, default headers copied: the
    // context's stopRequests ends a perform under way. perform throws
    // std::logic_error when called on the context's IO thread, which it would block.
    explicit HttpSimpleClient(const HttpApplicationContext& context);
    HttpSimpleClient(boost::shared_ptr<HttpConnectionSettings> settings, HttpHeaders defaultHeaders,
                     boost::shared_ptr<HttpSessionEmulator> emulator);

    // True by the success rule (isRequestSuccessful). Each call replaces error, headers, body,
    // url and cookies. Failures are codes, never exceptions; see HttpRequest::perform for what
    // is thrown.
    bool perform(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers, int method,
                 const std::string& body);
    bool perform(const HttpSimpleRequest& request);
    bool get(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers, bool head = false);
    bool get(const std::string& url, bool head = false);
    bool get(const std::string& url, const HttpCookies& cookies, bool head = false);
    bool get(const std::string& url, const HttpHeaders& headers, bool head = false);

    [[nodiscard]] boost::system::error_code error() const { return error_; }
    [[nodiscard]] bool complete() const { return complete_; }
    [[nodiscard]] const HttpHeaders& responseHeaders() const { return responseHeaders_; }
    [[nodiscard]] const std::string& body() const { return body_; }
    [[nodiscard]] const std::string& url() const { return url_; }
    // Cookies set by the last response only.
    [[nodiscard]] const HttpCookies& cookies() const { return cookies_; }

    void setInterruptOnHeaders(bool interrupt) { interruptOnHeaders_ = interrupt; }
    void setStopOnError(bool stop) { stopOnError_ = stop; }

private:
    boost::shared_ptr<HttpConnectionSettings> settings_;
    boost::shared_ptr<HttpSessionEmulator> emulator_;
    HttpHeaders defaultHeaders_;
    boost::weak_ptr<IoContextWithThread> ioThread_;  // empty without a context; never kept alive here
    boost::shared_ptr<HttpStopSwitch> stopSwitch_;   // empty without a context
    boost::system::error_code error_;
    bool complete_ = false;
    HttpHeaders responseHeaders_;
    std::string body_;
    std::string url_;
    HttpCookies cookies_;
    bool interruptOnHeaders_ = false;
    bool stopOnError_ = true;
};

}  // namespace http
}  // namespace vantel
