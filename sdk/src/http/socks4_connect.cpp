// A stream's connection through a SOCKS4 proxy: address literals as SOCKS4, names as SOCKS4a.
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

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
using boost::system::error_code;

constexpr std::size_t kReplySize = 8;

// The request for the log: the user id is a credential, so only its length shows.
std::string requestForLog(const Bytes& request, std::size_t userSize) {
    std::string text = hexBytes(request.data(), 8) + " <user id, " + std::to_string(userSize) + " bytes>";
    const std::size_t rest = 8 + userSize;
    if (rest < request.size())
        text += " " + hexBytes(request.data() + rest, request.size() - rest);
    return text;
}

#include <boost/asio/yield.hpp>

class Socks4ConnectOp : public ProxyConnectOp<Socks4ConnectOp> {
public:
    Socks4ConnectOp(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, ProxyEndpoint proxy,
                    std::string host, std::string service)
        : ProxyConnectOp("Socks4Connect", std::move(handler), owner, std::move(proxy), std::move(host),
                         std::move(service)) {}

    void launch() {
        logTrace("Socks4Connect", tag_, "starting coro");
        const auto port = targetPort(service_);
        error_code error;
        if (!port)
            error = asio::error::service_not_found;
        else if (bareHost(host_).find(':') != std::string::npos)
            error = asio::error::address_family_not_supported;  // SOCKS4 has no IPv6 form
        else if ((request_ = makeSocks4Request(host_, *port, proxy_.user)).empty())
            error = protocolError();
        start(error);
    }

private:
    friend class ProxyConnectOp<Socks4ConnectOp>;

    void step(const boost::shared_ptr<HttpBase>& owner, error_code error) {
        reenter(this) {
            yield connectToProxy(owner);
            if (error)
                return finish(error);
            logTrace("Socks4Connect", tag_, "emitting connect request: " + requestForLog(request_, proxy_.user.size()));
            yield asio::async_write(owner->state().socket(), asio::buffer(request_), next());
            if (error)
                return finish(error);
            // Exactly the reply: what follows on the socket is the server's.
            yield asio::async_read(owner->state().socket(), asio::buffer(reply_), asio::transfer_exactly(kReplySize),
                                   next());
            if (error)
                return finish(error);
            logTrace("Socks4Connect", tag_, "got connect response: " + hexBytes(reply_, kReplySize));
            return finish(checkReply());
        }
    }

    error_code checkReply() const {
        if (reply_[0] != 0)
            return protocolError();
        switch (reply_[1]) {
        case static_cast<int>(Socks4Reply::granted):
            return {};
        case static_cast<int>(Socks4Reply::rejected):
        case static_cast<int>(Socks4Reply::noIdentd):
        case static_cast<int>(Socks4Reply::identdMismatch):
            return make_error_code(Socks4Reply{reply_[1]});
        default:
            // Anything but 90 is no grant, and outside 91..93 it is no SOCKS4 at all.
            return protocolError();
        }
    }

    Bytes request_;  // lives in the op, which every pending step holds
    std::uint8_t reply_[kReplySize] = {};
};

#include <boost/asio/unyield.hpp>

}  // namespace

void connectSocks4(const boost::shared_ptr<HttpBase>& owner, const ProxyEndpoint& proxy, const std::string& host,
                   const std::string& service, ErrorHandler handler) {
    std::make_shared<Socks4ConnectOp>(std::move(handler), owner, proxy, host, service)->launch();
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
