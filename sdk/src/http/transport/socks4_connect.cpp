// A stream's connection through a SOCKS4 proxy. The target is resolved here and goes out as an
// IPv4 address: a plain SOCKS4 server takes no names, and none has an IPv6 form.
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

bool isRefusal(std::uint8_t code) {
    return code == static_cast<int>(Socks4Reply::rejected) || code == static_cast<int>(Socks4Reply::noIdentd) ||
           code == static_cast<int>(Socks4Reply::identdMismatch);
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
        else if ((request_ = makeSocks4ConnectRequest(proxy_.user)).empty())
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
            yield owner->state().resolver->async_resolve(
                host_, std::to_string(*targetPort(service_)), tcp::resolver::flags(),
                [op = shared_from_this()](const error_code& e, const tcp::resolver::results_type& results) {
                    for (const auto& entry : results)
                        if (entry.endpoint().address().is_v4())
                            op->endpoints_.push_back(entry.endpoint());
                    op->resume(e);
                });
            if (error)
                return finish(error);
            if (endpoints_.empty())
                return finish(asio::error::address_family_not_supported);
            // One address after another, on the same connection, while the proxy refuses.
            for (next_ = 0; next_ < endpoints_.size(); ++next_) {
                setSocks4RequestEndpoint(request_, endpoints_[next_]);
                logTrace("Socks4Connect", tag_,
                         "emitting connect request: " + requestForLog(request_, proxy_.user.size()));
                yield asio::async_write(owner->state().socket(), asio::buffer(request_), next());
                if (error)
                    return finish(error);
                // Exactly the reply: what follows on the socket is the server's.
                yield asio::async_read(owner->state().socket(), asio::buffer(reply_),
                                       asio::transfer_exactly(kReplySize), next());
                if (error)
                    return finish(error);
                logTrace("Socks4Connect", tag_, "got connect response: " + hexBytes(reply_, kReplySize));
                if (reply_[0] != 0 || !isRefusal(reply_[1]))
                    return finish(checkReply());
            }
            return finish(checkReply());
        }
    }

    error_code checkReply() const {
        if (reply_[0] != 0)
            return protocolError();
        if (reply_[1] == static_cast<int>(Socks4Reply::granted))
            return {};
        if (isRefusal(reply_[1]))
            return make_error_code(Socks4Reply{reply_[1]});
        // Anything but 90 is no grant, and outside 91..93 it is no SOCKS4 at all.
        return protocolError();
    }

    // All live in the op, which every pending step holds.
    std::vector<tcp::endpoint> endpoints_;  // the target's IPv4 ones, in the resolver's order
    std::size_t next_ = 0;
    Bytes request_;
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
