// A tunnel through an HTTP proxy with CONNECT, so that TLS runs end to end with the server.
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "coro_frame.h"
#include "http/http_errors.h"
#include "log/logger.h"
#include "proxy_connect.h"
#include "proxy_op.h"
#include "stream_state.h"
#include "transport_log.h"

namespace vantel {
namespace http {
namespace detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;

// The proxy's answer is a header only; a longer one is no proxy we talk to.
constexpr std::size_t kResponseBufferLimit = 4096;

#include <boost/asio/yield.hpp>

class TunnelConnectOp : public ProxyConnectOp<TunnelConnectOp> {
public:
    TunnelConnectOp(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, ProxyEndpoint proxy,
                    std::string host, std::string service)
        : ProxyConnectOp("TunnelConnect", std::move(handler), owner, std::move(proxy), std::move(host),
                         std::move(service)) {}

    void launch() {
        logTrace("TunnelConnect", tag_, "starting coro");
        const auto port = targetPort(service_);
        if (port)
            authority_ = tunnelAuthority(host_, *port);
        start(port ? error_code() : error_code(asio::error::service_not_found));
    }

private:
    friend class ProxyConnectOp<TunnelConnectOp>;

    void step(const boost::shared_ptr<HttpBase>& owner, error_code error) {
        reenter(this) {
            yield connectToProxy(owner);
            if (error)
                return finish(error);
            request_ = std::make_unique<beast::http::request<beast::http::empty_body>>(beast::http::verb::connect,
                                                                                      authority_, 11);
            request_->set(beast::http::field::host, authority_);
            request_->set(beast::http::field::proxy_connection, "keep-alive");
            if (!proxy_.user.empty())
                request_->set(beast::http::field::proxy_authorization,
                              makeBasicCredentials(proxy_.user, proxy_.password));
            logTrace("TunnelConnect", tag_, "emitting request:\n" + headerForLog(request_->base()));
            yield beast::http::async_write(owner->state().socket(), *request_, next());
            if (error)
                return finish(error);
            parser_ = std::make_unique<beast::http::response_parser<beast::http::empty_body>>();
            parser_->skip(true);  // a 2xx answer to CONNECT has no body; the tunnel starts after the header
            yield beast::http::async_read_header(owner->state().socket(), buffer_, *parser_, next());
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

    std::string authority_;
    // Owned by the op, which every pending step holds.
    std::unique_ptr<beast::http::request<beast::http::empty_body>> request_;
    std::unique_ptr<beast::http::response_parser<beast::http::empty_body>> parser_;
    beast::flat_buffer buffer_{kResponseBufferLimit};
};

#include <boost/asio/unyield.hpp>

}  // namespace

void connectTunnel(const boost::shared_ptr<HttpBase>& owner, const ProxyEndpoint& proxy, const std::string& host,
                   const std::string& service, ErrorHandler handler) {
    std::make_shared<TunnelConnectOp>(std::move(handler), owner, proxy, host, service)->launch();
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
