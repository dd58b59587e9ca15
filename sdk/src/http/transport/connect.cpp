// The connection of a stream: the dispatcher and the direct connection. The proxy protocols
// live beside it (proxy_connect.h).
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "coro_frame.h"
#include "http/http_connection_settings.h"
#include "http/http_errors.h"
#include "log/logger.h"
#include "proxy_connect.h"
#include "request_builder.h"
#include "stream_state.h"
#include "transport_log.h"

namespace vantel {
namespace http {
namespace detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;

// The endpoint of an IP address literal with a decimal port (1 to 65535); none otherwise.
boost::optional<tcp::endpoint> literalEndpoint(const std::string& host, const std::string& service) {
    // Only one to five decimal digits pass, so stoul below cannot throw or overflow; a named
    // service such as "http", or an empty one, goes to the resolver instead.
    if (service.empty() || service.size() > 5 ||
        service.find_first_not_of("0123456789") != std::string::npos)
        return boost::none;
    const unsigned long port = std::stoul(service);
    error_code error;
    const auto address = asio::ip::make_address(host, error);
    if (error || port == 0 || port > 65535)
        return boost::none;
    return tcp::endpoint(address, static_cast<unsigned short>(port));
}

#include <boost/asio/yield.hpp>

// Resolves host and service and connects the stream's socket to the first address that
// accepts, with TCP_NODELAY.
class DirectConnectOp : public std::enable_shared_from_this<DirectConnectOp>, asio::coroutine, CoroFrame<> {
public:
    // The stream is held only weakly, so a pending connection does not keep it alive. tag_ is the
    // stream's address and serves only to label log lines.
    DirectConnectOp(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, std::string host,
                    std::string service)
        : CoroFrame(std::move(handler), owner->state().socket().get_executor()),
          owner_(owner),
          tag_(owner.get()),
          host_(std::move(host)),
          service_(std::move(service)) {}

    static void start(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, std::string host,
                      std::string service) {
        // The op stays alive through the shared_ptrs its pending handlers capture; this local copy
        // goes away once the first step has launched.
        auto op = std::make_shared<DirectConnectOp>(std::move(handler), owner, std::move(host), std::move(service));
        logTrace("DirectConnect", op->tag_, "starting coro");
        // An empty error enters the coroutine at its top.
        op->resume(error_code());
    }

private:
    void resume(error_code error) {
        auto owner = owner_.lock();
        // A stream that vanished between steps becomes bad_descriptor. Every step below therefore
        // either has a live owner or ends on the error check.
        if (!owner && !error)
            error = asio::error::bad_descriptor;
        step(owner, error);
    }

    void step(const boost::shared_ptr<HttpBase>& owner, error_code error) {
        // After each yield, execution continues at the line that follows it, with the error that
        // resume was given.
        reenter(this) {
            if (error)
                return finish(error);
            // An address with a numeric port needs no lookup, and asio's lookups take a trip
            // through its resolver thread.
            if (const auto literal = literalEndpoint(host_, service_))
                endpoints_.push_back(*literal);
            // Only a name or a non-numeric service reaches the resolver.
            if (endpoints_.empty()) {
                logTrace("DirectConnect", tag_,
                         log::format_message("starting async_resolve, host = %1%, service = %2%", host_, service_));
                yield owner->state().resolver->async_resolve(
                    host_, service_, tcp::resolver::address_configured,
                    [op = shared_from_this()](const error_code& e, const tcp::resolver::results_type& results) {
                        // The endpoints are stored before resuming, so the connect step finds them
                        // in resolver order.
                        for (const auto& entry : results)
                            op->endpoints_.push_back(entry.endpoint());
                        op->resume(e);
                    });
                // A failed lookup ends the op here, before any connect is tried.
                if (error)
                    return finish(error);
            }
            logTrace("DirectConnect", tag_,
                     log::format_message("starting async_connect, on %1% endpoints", endpoints_.size()));
            // async_connect tries the endpoints in order and stops at the first that accepts.
            yield asio::async_connect(owner->state().socket(), endpoints_,
                                      [op = shared_from_this()](const error_code& e, const tcp::endpoint&) {
                                          op->resume(e);
                                      });
            // A failure to set TCP_NODELAY also fails the connection, because set_option writes
            // into error.
            if (!error)
                owner->state().socket().set_option(tcp::no_delay(true), error);
            return finish(error);
        }
    }

    void finish(const error_code& error) {
        // Only failures are logged. Success completes silently.
        if (error)
            logWarning("DirectConnect", tag_,
                       finishedText(error, log::format_message(", host = %1%, service = %2%", host_, service_)));
        complete(error);
    }

    boost::weak_ptr<HttpBase> owner_;
    const void* tag_;
    std::string host_;
    std::string service_;
    std::vector<tcp::endpoint> endpoints_;
};

#include <boost/asio/unyield.hpp>

// transparent is a plain field; transparentSeen is the copy written under the stream's mutex.
void setTransparent(StreamState& state, bool transparent) {
    state.transparent = transparent;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.transparentSeen = transparent;
}

void postError(StreamState& state, ErrorHandler handler, int value) {
    // value is an errno number given the system category. Posting keeps the handler from ever
    // running inside connectStream.
    asio::post(state.socket().get_executor(),
               [handler = std::move(handler), value] { handler(error_code(value, boost::system::system_category())); });
}

}  // namespace

void connectStream(const boost::shared_ptr<HttpBase>& owner, const std::string& host, const std::string& service,
                   ErrorHandler handler) {
    StreamState& state = owner->state();
    // A resolver that is already present means this stream has been connected once. A second call
    // fails with EINPROGRESS and leaves the first connection untouched.
    if (state.resolver)
        return postError(state, std::move(handler), EINPROGRESS);
    state.resolver.emplace(state.socket().get_executor());
    // Every route starts out transparent; only a plain request through an HTTP proxy clears the
    // flag below.
    setTransparent(state, true);

    const StreamOptions& options = state.values;
    // An unset or false proxy flag connects straight to the target.
    if (!options.proxy || !*options.proxy)
        return DirectConnectOp::start(std::move(handler), owner, host, service);

    ProxyEndpoint proxy{options.proxyAddress, options.proxyPort, options.proxyUser.value_or(""),
                        options.proxyPassword};
    // An unset proxy type is taken as HTTP.
    switch (options.proxyType.value_or(ProxyType::Http)) {
    case ProxyType::Http:
    case ProxyType::HttpConnect:
        // TLS always crosses an HTTP proxy in a tunnel, so the proxy never sees the request.
        if (state.isTls)
            return connectTunnel(owner, proxy, host, service, std::move(handler));
        // The socket's peer here is the proxy itself, which receives the request. The target's
        // host and service play no part in the connection.
        setTransparent(state, false);
        return DirectConnectOp::start(std::move(handler), owner, proxy.address, proxy.port);
    case ProxyType::Socks4:
        return connectSocks4(owner, proxy, host, service, std::move(handler));
    case ProxyType::Socks5:
        return connectSocks5(owner, proxy, host, service, std::move(handler));
    default:
        // No proxy type at all: refused before any socket is opened.
        return postError(state, std::move(handler), EOPNOTSUPP);
    }
}

// Bypasses the proxy options, the EINPROGRESS check and the transparency flag. It resolves with
// the resolver connectStream created, and proxy ops call it to reach the proxy.
void connectDirect(const boost::shared_ptr<HttpBase>& owner, const std::string& host, const std::string& service,
                   ErrorHandler handler) {
    DirectConnectOp::start(std::move(handler), owner, host, service);
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
