/*
 * Keeps the connection settings and announces proxy changes through a signal. The signal sits in a
 * separately allocated ProxySignal, so the header does not need signals2. clone copies the plain
 * values into a fresh object, and setProxy stores the new proxy before notifying the listeners.
 */
#include "http/http_connection_settings.h"

#include <boost/make_shared.hpp>
#include <boost/signals2/signal.hpp>

#include "util/make_shared_helper.h"

namespace vantel {
namespace http {

struct HttpConnectionSettings::ProxySignal {
    boost::signals2::signal<void(const HttpProxySettings&)> signal;
};

HttpConnectionSettings::HttpConnectionSettings() : proxySignal_(std::make_unique<ProxySignal>()) {}

HttpConnectionSettings::~HttpConnectionSettings() = default;

boost::shared_ptr<HttpConnectionSettings> HttpConnectionSettings::create() {
    return boost::make_shared<MakeSharedHelper<HttpConnectionSettings>>();
}

std::uint64_t HttpConnectionSettings::redirectLimit() const {
    // A negative maxRedirects means the cap: -1 gives kRedirectCap and 5 gives 5.
    return static_cast<std::uint64_t>(maxRedirects < 0 ? kRedirectCap : maxRedirects);
}

boost::shared_ptr<HttpConnectionSettings> HttpConnectionSettings::clone() const {
    // The copy starts with its own empty signal, so listeners connected to this object are not
    // carried over to it.
    auto copy = create();
    copy->proxy = proxy;
    copy->openTimeout = openTimeout;
    copy->readTimeout = readTimeout;
    copy->throttlePause = throttlePause;
    copy->maxRedirects = maxRedirects;
    copy->transferTimeout = transferTimeout;
    copy->maxPause = maxPause;
    copy->caFile = caFile;
    copy->maxBodySize = maxBodySize;
    return copy;
}

void HttpConnectionSettings::setProxy(const HttpProxySettings& settings) {
    proxy = settings;
    // The value is stored before the signal fires, so listeners that read proxy see the new
    // settings. signals2 calls them synchronously on the caller's thread.
    proxySignal_->signal(proxy);
}

boost::signals2::connection HttpConnectionSettings::connectProxyChanged(const ProxyListener& listener) {
    // Disconnecting the returned connection removes the listener.
    return proxySignal_->signal.connect(listener);
}

}  // namespace http
}  // namespace vantel
