// What a connection needs besides its URL: the proxy, the time-outs, the throttling pause and
// the redirect limit. Created once per application context and cloned with it; written only
// while it is created, cloned or configured before requests exist, read afterwards from any
// thread without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

namespace vantel {
namespace http {

// Stored as the int option "proxy.type"; the connection dispatcher refuses other values.
enum ProxyType : int {
    Http = 0,         // plain and TLS requests go to the proxy, which forwards them
    HttpConnect = 1,  // like Http for plain requests; TLS goes through a CONNECT tunnel
    Socks4 = 2,
    Socks5 = 3,
};

struct HttpProxySettings {
    int type = Http;
    std::string address;
    std::string port = "http";  // service name or decimal port
    std::string user;
    std::string password;
    bool enabled = true;  // used only when true and `address` is not empty
};

class HttpConnectionSettings {
public:
    using ProxyListener = std::function<void(const HttpProxySettings&)>;

    static constexpr std::int64_t kRedirectCap = 100;

    virtual ~HttpConnectionSettings();

    [[nodiscard]] static boost::shared_ptr<HttpConnectionSettings> create();
    // Every value copied; listeners of this object are not carried over.
    [[nodiscard]] boost::shared_ptr<HttpConnectionSettings> clone() const;

    // The "max_redirects" option a stream takes for maxRedirects: a negative one becomes kRedirectCap.
    [[nodiscard]] std::uint64_t redirectLimit() const;

    // Replaces `proxy` and tells the listeners, on the calling thread.
    void setProxy(const HttpProxySettings& settings);
    boost::signals2::connection connectProxyChanged(const ProxyListener& listener);

    HttpProxySettings proxy;
    std::int64_t openTimeout = 120000;  // ms, for opening the download stream
    std::int64_t readTimeout = 120000;  // ms without a body byte while the body is read
    std::int64_t throttlePause = 100;   // ms between reads while the bandwidth limit is reached
    // Redirects followed at most; negative means no practical limit (kRedirectCap, so that a
    // redirect loop still ends).
    std::int64_t maxRedirects = -1;
    std::int64_t transferTimeout = 3600000;  // ms from start to the end of the body; 0: none
    std::int64_t maxPause = 600000;          // ms a paused download stays parked at most
    // PEM file of further trusted CAs, besides the system store; empty for none.
    std::string caFile;
    // Largest response body accepted, checked against Content-Length and while reading.
    std::uint64_t maxBodySize = 64ull << 20;

protected:
    HttpConnectionSettings();

private:
    struct ProxySignal;
    std::unique_ptr<ProxySignal> proxySignal_;
};

}  // namespace http
}  // namespace vantel
