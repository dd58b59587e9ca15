// The connection of a stream: the dispatcher, the direct connection and the CONNECT tunnel
// through an HTTP proxy.
#include <boost/asio/connect.hpp>
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "coro_frame.h"
#include "http/http_connection_settings.h"
#include "http/http_errors.h"
#include "log/logger.h"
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

#include <boost/asio/yield.hpp>

// Resolves host and service and connects the stream's socket to the first address that
// accepts, with TCP_NODELAY.
class DirectConnectOp : public std::enable_shared_from_this<DirectConnectOp>, asio::coroutine, CoroFrame<> {
public:
    DirectConnectOp(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, std::string host,
                    std::string service)
        : CoroFrame(std::move(handler), owner->state().socket().get_executor()),
          owner_(owner),
          tag_(owner.get()),
          host_(std::move(host)),
          service_(std::move(service)) {}

    static void start(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, std::string host,
                      std::string service) {
        auto op = std::make_shared<DirectConnectOp>(std::move(handler), owner, std::move(host), std::move(service));
        logTrace("DirectConnect", op->tag_, "starting coro");
        op->resume(error_code());
    }

private:
    void resume(error_code error) {
        auto owner = owner_.lock();
        if (!owner && !error)
            error = asio::error::bad_descriptor;
        step(owner, error);
    }

    void step(const boost::shared_ptr<HttpBase>& owner, error_code error) {
        reenter(this) {
            if (error)
                return finish(error);
            logTrace("DirectConnect", tag_,
                     log::format_message("starting async_resolve, host = %1%, service = %2%", host_, service_));
            yield owner->state().resolver->async_resolve(
                host_, service_, tcp::resolver::address_configured,
                [op = shared_from_this()](const error_code& e, tcp::resolver::results_type results) {
                    op->endpoints_ = std::move(results);
                    op->resume(e);
                });
            if (error)
                return finish(error);
            logTrace("DirectConnect", tag_,
                     log::format_message("starting async_connect, on %1% endpoints", endpoints_.size()));
            yield asio::async_connect(owner->state().socket(), endpoints_,
                                      [op = shared_from_this()](const error_code& e, const tcp::endpoint&) {
                                          op->resume(e);
                                      });
            if (!error)
                owner->state().socket().set_option(tcp::no_delay(true), error);
            return finish(error);
        }
    }

    void finish(const error_code& error) {
        if (error)
            logWarning("DirectConnect", tag_,
                       finishedText(error, log::format_message(", host = %1%, service = %2%", host_, service_)));
        complete(error);
    }

    boost::weak_ptr<HttpBase> owner_;
    const void* tag_;
    std::string host_;
    std::string service_;
    tcp::resolver::results_type endpoints_;
};

// host:port for a CONNECT request: IPv6 literals in brackets, service names as their ports.
std::string authority(const std::string& host, const std::string& service) {
    std::string port = service;
    if (service == "https")
        port = "443";
    else if (service == "http")
        port = "80";
    const bool ipv6 = host.find(':') != std::string::npos && host.front() != '[';
    return (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

// Connects to an HTTP proxy and asks it with CONNECT for a tunnel to host:service; a status
// outside 2xx fails with that status in the "vantel.http" category.
class TunnelConnectOp : public std::enable_shared_from_this<TunnelConnectOp>, asio::coroutine, CoroFrame<> {
public:
    struct Proxy {
        std::string address;
        std::string port;
        boost::optional<std::string> user;
        std::string password;
    };

    TunnelConnectOp(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, Proxy proxy, std::string host,
                    std::string service)
        : CoroFrame(std::move(handler), owner->state().socket().get_executor()),
          owner_(owner),
          tag_(owner.get()),
          proxy_(std::move(proxy)),
          host_(std::move(host)),
          service_(std::move(service)) {}

    static void start(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, Proxy proxy, std::string host,
                      std::string service) {
        auto op = std::make_shared<TunnelConnectOp>(std::move(handler), owner, std::move(proxy), std::move(host),
                                                    std::move(service));
        logTrace("TunnelConnect", op->tag_, "starting coro");
        op->resume(error_code());
    }

private:
    void resume(error_code error) {
        auto owner = owner_.lock();
        if (!owner && !error)
            error = asio::error::bad_descriptor;
        try {
            step(owner, error);
        } catch (...) {
            finish(errorFromException(std::current_exception()));
        }
    }

    void step(const boost::shared_ptr<HttpBase>& owner, error_code error) {
        reenter(this) {
            yield DirectConnectOp::start([op = shared_from_this()](const error_code& e) { op->resume(e); }, owner,
                                         proxy_.address, proxy_.port);
            if (error)
                return finish(error);
            request_ = std::make_unique<beast::http::request<beast::http::empty_body>>(
                beast::http::verb::connect, authority(host_, service_), 11);
            request_->set(beast::http::field::host, request_->target());
            if (proxy_.user)
                request_->set(beast::http::field::proxy_authorization,
                              makeBasicCredentials(*proxy_.user, proxy_.password));
            logTrace("TunnelConnect", tag_, "emitting request:\n" + headerForLog(request_->base()));
            yield beast::http::async_write(owner->state().socket(), *request_,
                                           [op = shared_from_this()](const error_code& e, std::size_t) {
                                               op->resume(e);
                                           });
            if (error)
                return finish(error);
            parser_ = std::make_unique<beast::http::response_parser<beast::http::empty_body>>();
            parser_->skip(true);  // a 2xx answer to CONNECT has no body; the tunnel starts after the header
            yield beast::http::async_read_header(owner->state().socket(), buffer_, *parser_,
                                                 [op = shared_from_this()](const error_code& e, std::size_t) {
                                                     op->resume(e);
                                                 });
            if (error)
                return finish(error);
            logTrace("TunnelConnect", tag_, "got response:\n" + headerForLog(parser_->get().base()));
            if (parser_->get().result_int() / 100 != 2)
                return finish(make_error_code(HttpStatus{static_cast<int>(parser_->get().result_int())}));
            // Bytes after the header would belong to the server, which has not been spoken to.
            if (buffer_.size() != 0)
                return finish(error_code(ENOPROTOOPT, boost::system::system_category()));
            return finish(error_code());
        }
    }

    void finish(const error_code& error) {
        if (error)
            logWarning("TunnelConnect", tag_,
                       finishedText(error, log::format_message(", proxy = %1%:%2%, host = %3%, service = %4%",
                                                               proxy_.address, proxy_.port, host_, service_)));
        complete(error);
    }

    boost::weak_ptr<HttpBase> owner_;
    const void* tag_;
    Proxy proxy_;
    std::string host_;
    std::string service_;
    std::unique_ptr<beast::http::request<beast::http::empty_body>> request_;
    std::unique_ptr<beast::http::response_parser<beast::http::empty_body>> parser_;
    beast::flat_buffer buffer_{kReadBufferLimit};
};

#include <boost/asio/unyield.hpp>

void setTransparent(StreamState& state, bool transparent) {
    state.transparent = transparent;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.transparentSeen = transparent;
}

void postError(StreamState& state, ErrorHandler handler, int value) {
    asio::post(state.socket().get_executor(),
               [handler = std::move(handler), value] { handler(error_code(value, boost::system::system_category())); });
}

}  // namespace

void connectStream(const boost::shared_ptr<HttpBase>& owner, const std::string& host, const std::string& service,
                   ErrorHandler handler) {
    StreamState& state = owner->state();
    if (state.resolver)
        return postError(state, std::move(handler), EINPROGRESS);
    state.resolver.emplace(state.socket().get_executor());
    setTransparent(state, true);

    const auto& options = state.options;
    const auto useProxy = readBoolOption(options, "proxy");
    if (!useProxy || !*useProxy)
        return DirectConnectOp::start(std::move(handler), owner, host, service);

    TunnelConnectOp::Proxy proxy{options.get<std::string>("proxy.address", "localhost"),
                                 options.get<std::string>("proxy.port", "http"),
                                 options.get_optional<std::string>("proxy.user"),
                                 options.get<std::string>("proxy.password", "")};
    switch (readIntegerOption(options, "proxy.type").value_or(ProxyType::Http)) {
    case ProxyType::Http:
    case ProxyType::HttpConnect:
        // TLS always crosses an HTTP proxy in a tunnel, so the proxy never sees the request.
        if (state.isTls)
            return TunnelConnectOp::start(std::move(handler), owner, std::move(proxy), host, service);
        setTransparent(state, false);
        return DirectConnectOp::start(std::move(handler), owner, proxy.address, proxy.port);
    default:
        // SOCKS proxies are not available yet; other values are no proxy type at all.
        return postError(state, std::move(handler), EOPNOTSUPP);
    }
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
