/*
 * Holds one network context behind a pointer to an Impl of shared pointers, so copies can share or
 * clone its parts one by one. The constructor builds the IO thread first, then the settings, a
 * bandwidth meter on that thread's io_context, and the stop switch. Copying goes through copyImpl,
 * which shares the IO thread, meter and stop switch and clones the settings and session emulator.
 * Moves transfer the Impl whole. Every accessor reads through impl_, so none may be used on a
 * moved-from context.
 */
#include "http/http_application_context.h"

#include "http/http_bandwidth.h"
#include "http/http_connection_settings.h"
#include "http/http_records.h"
#include "http/http_stop_switch.h"

namespace vantel {
namespace http {

// Members are released in reverse order: the IO thread last.
struct HttpApplicationContext::Impl {
    boost::shared_ptr<IoContextWithThread> ioThread;
    boost::shared_ptr<HttpBandwidth> bandwidth;
    boost::shared_ptr<HttpStopSwitch> stopSwitch;
    boost::shared_ptr<HttpConnectionSettings> settings;
    HttpHeaders defaultHeaders;
    boost::shared_ptr<HttpSessionEmulator> sessionEmulator;
};

// A null settings or session emulator pointer in the source stays null in the copy, because clone
// is called only on a set pointer.
std::unique_ptr<HttpApplicationContext::Impl> HttpApplicationContext::copyImpl(const Impl& source) {
    auto impl = std::make_unique<HttpApplicationContext::Impl>();
    impl->ioThread = source.ioThread;
    impl->bandwidth = source.bandwidth;
    impl->stopSwitch = source.stopSwitch;
    // Settings can be null here after setConnectionSettings was given a null pointer.
    if (source.settings)
        impl->settings = source.settings->clone();
    impl->defaultHeaders = source.defaultHeaders;
    // The constructor never sets an emulator, so a context that never had one passes none on to
    // its copies.
    if (source.sessionEmulator)
        impl->sessionEmulator = source.sessionEmulator->clone();
    return impl;
}

HttpApplicationContext::HttpApplicationContext(const IoContextWithThread::ErrorCallback& onIoError)
    : impl_(std::make_unique<Impl>()) {
    impl_->ioThread = IoContextWithThread::create(onIoError);
    impl_->settings = HttpConnectionSettings::create();
    // This must follow the IO thread's creation, because the meter's timer is bound to that
    // thread's io_context.
    impl_->bandwidth = HttpBandwidth::create(impl_->ioThread->ioContext(), 1000);
    // Starting arms the meter's period timer at once. The pending wait keeps the meter alive while
    // the IO thread runs.
    impl_->bandwidth->start();
    impl_->stopSwitch = HttpStopSwitch::create();
}

HttpApplicationContext::HttpApplicationContext(const HttpApplicationContext& other) : impl_(copyImpl(*other.impl_)) {}

HttpApplicationContext& HttpApplicationContext::operator=(const HttpApplicationContext& other) {
    // Self-assignment is skipped, so the parts are not cloned only to replace themselves.
    if (this != &other)
        impl_ = copyImpl(*other.impl_);
    return *this;
}

// Moving leaves the source's impl_ null, and every member except destruction and assignment
// dereferences it.
HttpApplicationContext::HttpApplicationContext(HttpApplicationContext&& other) noexcept = default;
HttpApplicationContext& HttpApplicationContext::operator=(HttpApplicationContext&& other) noexcept = default;
HttpApplicationContext::~HttpApplicationContext() = default;

boost::asio::io_context& HttpApplicationContext::ioContext() const {
    return impl_->ioThread->ioContext();
}

boost::shared_ptr<IoContextWithThread> HttpApplicationContext::ioThread() const {
    return impl_->ioThread;
}

boost::shared_ptr<HttpBandwidth> HttpApplicationContext::bandwidth() const {
    return impl_->bandwidth;
}

boost::shared_ptr<HttpStopSwitch> HttpApplicationContext::stopSwitch() const {
    return impl_->stopSwitch;
}

// The switch is shared with every copy, so this stops the requests of all of them.
void HttpApplicationContext::stopRequests() {
    impl_->stopSwitch->stop();
}

boost::shared_ptr<HttpConnectionSettings> HttpApplicationContext::connectionSettings() const {
    return impl_->settings;
}

void HttpApplicationContext::setConnectionSettings(boost::shared_ptr<HttpConnectionSettings> settings) {
    impl_->settings = std::move(settings);
}

// The reference points into the current Impl. Copy-assigning a new context into this object
// replaces the Impl, and a reference taken earlier then dangles.
boost::shared_ptr<HttpSessionEmulator>& HttpApplicationContext::sessionEmulator() {
    return impl_->sessionEmulator;
}

void HttpApplicationContext::setSessionEmulator(boost::shared_ptr<HttpSessionEmulator> emulator) {
    impl_->sessionEmulator = std::move(emulator);
}

HttpHeaders& HttpApplicationContext::defaultHeaders() {
    return impl_->defaultHeaders;
}

const HttpHeaders& HttpApplicationContext::defaultHeaders() const {
    return impl_->defaultHeaders;
}

void HttpApplicationContext::setDefaultHeaders(HttpHeaders headers) {
    impl_->defaultHeaders = std::move(headers);
}

std::string HttpApplicationContext::userAgent() const {
    return headerValue(impl_->defaultHeaders, "user-agent");
}

void HttpApplicationContext::setUserAgent(const std::string& userAgent) {
    headerValueRef(impl_->defaultHeaders, "User-Agent") = userAgent;
}

}  // namespace http
}  // namespace vantel
