/*
 * Runs one HTTP download synchronously and wraps it in a client that builds headers and keeps the
 * outcome. HttpRequest::perform creates a downloader on the request's own io_context and routes
 * its events into Impl::onEvent, which keeps the first failure. It then blocks in io.run() until
 * the download ends and copies out the headers, body, framing flag and final URL.
 * HttpSimpleClient::perform composes the headers, runs an HttpRequest, reports the last hop to the
 * session emulator and stores the results. Per-request size and time bounds go onto a cloned
 * settings object that is swapped back afterwards.
 */
#include "http/http_request.h"

#include <sstream>
#include <stdexcept>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>

#include "http/http_application_context.h"
#include "http/http_downloader.h"
#include "http/http_stop_switch.h"
#include "http/string_output_stream.h"

namespace vantel {
namespace http {

struct HttpRequest::Impl {
    boost::asio::io_context io;  // the request's own, run by the caller of perform
    std::string body;
    HttpHeaders requestHeaders;
    HttpHeaders responseHeaders;
    boost::shared_ptr<HttpConnectionSettings> settings;
    std::string url;
    std::string finalUrl;
    int method = 2;
    boost::shared_ptr<HttpSessionEmulator> emulator;
    boost::shared_ptr<std::stringstream> bodyStream = boost::make_shared<std::stringstream>();
    boost::shared_ptr<StringOutputStream> output = boost::make_shared<StringOutputStream>(bodyStream);
    boost::system::error_code error;
    bool failed = false;  // error holds the first failure; later ones do not replace it
    bool complete = false;
    std::string requestBody;
    boost::shared_ptr<HttpStopSwitch> stopSwitch;
    bool interruptOnHeaders = false;
    bool stopOnError = true;

    // Only Opened and Finished are recorded, and only while no failure is held. Example: a good
    // open followed by a failing Finished leaves the Finished error. A failed open with
    // stopOnError false sets failed, so the Finished that follows cannot replace it. The result is
    // false only for a failed Opened with stopOnError set, which ends the download.
    bool onEvent(HttpDownloaderEvent::Event event, const boost::system::error_code& code) {
        if ((event == HttpDownloaderEvent::Opened || event == HttpDownloaderEvent::Finished) && !failed) {
            // asio's eof is how a complete body ends.
            const bool ok = !code || code == boost::asio::error::eof;
            error = ok ? boost::system::error_code() : code;
            failed = !ok;
        }
        return !code || !stopOnError || event != HttpDownloaderEvent::Opened;
    }
};

HttpRequest::HttpRequest(boost::shared_ptr<HttpConnectionSettings> settings, HttpHeaders headers, std::string url,
                         int method, boost::shared_ptr<HttpSessionEmulator> emulator)
    : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
    impl_->requestHeaders = std::move(headers);
    impl_->url = std::move(url);
    impl_->finalUrl = impl_->url;
    impl_->method = method;
    impl_->emulator = std::move(emulator);
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::setInterruptOnHeaders(bool interrupt) {
    impl_->interruptOnHeaders = interrupt;
}

void HttpRequest::setStopOnError(bool stop) {
    impl_->stopOnError = stop;
}

void HttpRequest::setBody(std::string body) {
    impl_->requestBody = std::move(body);
}

void HttpRequest::setStopSwitch(boost::shared_ptr<HttpStopSwitch> stopSwitch) {
    impl_->stopSwitch = std::move(stopSwitch);
}

boost::system::error_code HttpRequest::perform() {
    Impl& impl = *impl_;
    // A run that returned in an earlier perform leaves the io_context stopped; restart lets this
    // run process handlers again.
    impl.io.restart();
    auto downloader = HttpDownloaderImpl::create(
        impl.io, impl.settings, impl.url, impl.output,
        [&impl](HttpDownloaderEvent::Event event, const boost::system::error_code& code) {
            return impl.onEvent(event, code);
        },
        impl.emulator);
    downloader->setMethod(static_cast<boost::beast::http::verb>(impl.method));
    downloader->addHeader(impl.requestHeaders);
    if (impl.interruptOnHeaders)
        downloader->setStringOption("interruptOnHeaders", "1");
    if (!impl.requestBody.empty())
        downloader->setContent(impl.requestBody);
    // Destroyed before the downloader: no Stop reaches impl.io once perform has returned.
    HttpStopSwitch::Registration stopping;
    if (impl.stopSwitch) {
        // A switch already off posts the Stop here, ahead of the Start: nothing connects.
        stopping = impl.stopSwitch->add([weak = boost::weak_ptr<HttpDownloaderImpl>(downloader)] {
            if (const auto alive = weak.lock())
                alive->Stop();
        });
    }
    downloader->Start();

    impl.io.run();  // throws boost::system::system_error when running fails

    impl.responseHeaders = downloader->responseHeaders();
    impl.complete = downloader->messageComplete();
    impl.finalUrl = downloader->currentUrl();
    impl.body = impl.bodyStream->str();
    return impl.error;
}

bool HttpRequest::messageComplete() const {
    return impl_->complete;
}

const HttpHeaders& HttpRequest::responseHeaders() const {
    return impl_->responseHeaders;
}

const std::string& HttpRequest::body() const {
    return impl_->body;
}

std::string& HttpRequest::body() {
    return impl_->body;
}

const std::string& HttpRequest::url() const {
    return impl_->url;
}

const std::string& HttpRequest::finalUrl() const {
    return impl_->finalUrl;
}

HttpSimpleClient::HttpSimpleClient(const HttpApplicationContext& context)
    : HttpSimpleClient(context.connectionSettings(), context.defaultHeaders(),
                       const_cast<HttpApplicationContext&>(context).sessionEmulator()) {
    // The delegated constructor fills the settings, headers and emulator. The IO thread and stop
    // switch are set only here, so a client built by the other constructor has neither.
    ioThread_ = context.ioThread();
    stopSwitch_ = context.stopSwitch();
}

HttpSimpleClient::HttpSimpleClient(boost::shared_ptr<HttpConnectionSettings> settings, HttpHeaders defaultHeaders,
                                   boost::shared_ptr<HttpSessionEmulator> emulator)
    : settings_(std::move(settings)), emulator_(std::move(emulator)), defaultHeaders_(std::move(defaultHeaders)) {}

bool HttpSimpleClient::perform(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers,
                               int method, const std::string& body) {
    // Every other request of the context would wait behind this one.
    const auto ioThread = ioThread_.lock();
    // The lock yields null when there is no context or its IO thread is gone, and the check is
    // then skipped.
    if (ioThread && ioThread->isIoThread())
        throw std::logic_error("HttpSimpleClient::perform called on the IO thread");
    // Order matters. Defaults plus the caller's cookies come first, then the emulator's cookies
    // join the same Cookie field, then the caller's headers replace same-named entries. A caller's
    // own Cookie header therefore replaces the whole composed value.
    HttpHeaders requestHeaders = composeRequestHeaders(defaultHeaders_, cookies);
    requestHeaders = sessionEmulatorOnRequest(emulator_, url, std::move(requestHeaders));
    mergeHeaders(requestHeaders, headers);

    HttpRequest request(settings_, requestHeaders, url, method, emulator_);
    request.setStopOnError(stopOnError_);
    request.setInterruptOnHeaders(interruptOnHeaders_);
    request.setStopSwitch(stopSwitch_);
    if (!body.empty())
        request.setBody(body);
    // If perform throws, the previous error, headers, body and cookies stay as they were.
    error_ = request.perform();
    complete_ = request.messageComplete();
    responseHeaders_ = request.responseHeaders();
    // The last hop's cookies belong to the last hop's host (earlier hops were learned on the way).
    sessionEmulatorOnResponse(emulator_, request.finalUrl(), responseHeaders_);
    url_ = request.url();
    // The non-const body() overload lets the body move out of the request instead of being copied.
    body_ = std::move(request.body());
    // Built from the headers just stored, so cookies from earlier perform calls are not kept here.
    cookies_ = collectSetCookies(responseHeaders_);
    return isRequestSuccessful(error_, complete_);
}

bool HttpSimpleClient::perform(const HttpSimpleRequest& request) {
    // Without bounds of its own, the request uses the shared settings object as it is, with no
    // clone.
    if (request.maxBodySize == 0 && request.transferTimeout == 0)
        return perform(request.url, request.cookies, request.headers, request.method, request.body);
    // The request's own bounds on a copy; the shared settings are back whatever perform throws.
    struct Restore {
        boost::shared_ptr<HttpConnectionSettings>& slot;
        const boost::shared_ptr<HttpConnectionSettings> shared;
        // Runs on every exit, normal or by exception, putting the original shared pointer back
        // into settings_.
        ~Restore() { slot = shared; }
    } restore{settings_, settings_};
    // Example: maxBodySize 1024 with transferTimeout 0 changes only the clone's body limit, and
    // the clone keeps the shared timeout. The shared object is never written.
    settings_ = restore.shared->clone();
    if (request.maxBodySize != 0)
        settings_->maxBodySize = request.maxBodySize;
    if (request.transferTimeout != 0)
        settings_->transferTimeout = request.transferTimeout;
    return perform(request.url, request.cookies, request.headers, request.method, request.body);
}

bool HttpSimpleClient::get(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers, bool head) {
    // As beast verb values, 3 is HEAD and 2 is GET; a request sent from here never carries a body.
    return perform(url, cookies, headers, head ? 3 : 2, std::string());
}

bool HttpSimpleClient::get(const std::string& url, bool head) {
    return get(url, HttpCookies(), HttpHeaders(), head);
}

bool HttpSimpleClient::get(const std::string& url, const HttpCookies& cookies, bool head) {
    return get(url, cookies, HttpHeaders(), head);
}

bool HttpSimpleClient::get(const std::string& url, const HttpHeaders& headers, bool head) {
    return get(url, HttpCookies(), headers, head);
}

// openStatus is left unset, unlike in the record built from a helper.
HttpSimpleResponse::HttpSimpleResponse(const HttpSimpleClient& client)
    : error(client.error()),
      cookies(client.cookies()),
      headers(client.responseHeaders()),
      body(client.body()),
      url(client.url()),
      complete(client.complete()) {}

}  // namespace http
}  // namespace vantel
