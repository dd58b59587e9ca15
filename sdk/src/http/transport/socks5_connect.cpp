// A stream's connection through a SOCKS5 proxy (RFC 1928), with user and password (RFC 1929)
// when a user is set.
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

#include <boost/asio/yield.hpp>

// Runs the SOCKS5 handshake as one coroutine in `step`: it connects to the proxy, sends the
// greeting, runs the user/password exchange when the proxy picks it, then sends CONNECT and reads
// the reply piece by piece. `launch` builds the requests beforehand, so an oversized field fails
// before any byte goes out.
class Socks5ConnectOp : public ProxyConnectOp<Socks5ConnectOp> {
public:
    Socks5ConnectOp(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner, ProxyEndpoint proxy,
                    std::string host, std::string service)
        : ProxyConnectOp("Socks5Connect", std::move(handler), owner, std::move(proxy), std::move(host),
                         std::move(service)) {}

    // The port is checked first: without it no CONNECT request can be built. `auth_` is built only
    // when a user is set, so it stays empty otherwise.
    void launch() {
        logTrace("Socks5Connect", tag_, "starting coro");
        const auto port = targetPort(service_);
        error_code error;
        if (!port)
            error = asio::error::service_not_found;
        else if ((connect_ = makeSocks5ConnectRequest(host_, *port)).empty() ||
                 (withCredentials() && (auth_ = makeSocks5AuthRequest(proxy_.user, proxy_.password)).empty()))
            error = protocolError();  // a field over 255 bytes: nothing is sent
        start(error);
    }

private:
    friend class ProxyConnectOp<Socks5ConnectOp>;

    // Only the user decides: a user with an empty password still offers user/password, while a
    // password without a user sends no credentials.
    bool withCredentials() const { return !proxy_.user.empty(); }

    void step(const boost::shared_ptr<HttpBase>& owner, error_code error) {
        reenter(this) {
            yield connectToProxy(owner);
            if (error)
                return finish(error);

            // What the greeting offers follows `withCredentials`, which the method check below
            // relies on.
            request_ = makeSocks5Greeting(withCredentials());
            logTrace("Socks5Connect", tag_, "emitting method selection request: " + hex(request_));
            yield write(owner, request_);
            if (error)
                return finish(error);
            // The method selection reply is two bytes: the version, then the method the proxy
            // chose.
            yield read(owner, 2);
            if (error)
                return finish(error);
            logTrace("Socks5Connect", tag_, "got method selection response: " + hex(reply_));
            if (reply_[0] != kSocks5Version)
                return finish(protocolError());
            // Both conditions are needed: a proxy that picks user/password when none was offered
            // falls to the else branch and fails as a protocol error.
            if (reply_[1] == kSocks5UserPassword && withCredentials()) {
                logTrace("Socks5Connect", tag_,
                         log::format_message("emitting user/password request: user %1% bytes, password %2% bytes",
                                             proxy_.user.size(), proxy_.password.size()));
                yield write(owner, auth_);
                if (error)
                    return finish(error);
                yield read(owner, 2);
                if (error)
                    return finish(error);
                logTrace("Socks5Connect", tag_, "got user/password response: " + hex(reply_));
                if (reply_[0] != kSocks5AuthVersion)
                    return finish(protocolError());
                // Any non-zero status is a refusal of the credentials, reported as
                // permission_denied rather than a protocol error.
                if (reply_[1] != 0)
                    return finish(boost::system::errc::make_error_code(boost::system::errc::permission_denied));
            } else if (reply_[1] != kSocks5NoAuthentication) {
                // 255 (nothing acceptable) or a method that was not offered.
                return finish(protocolError());
            }

            logTrace("Socks5Connect", tag_, "emitting connect request: " + hex(connect_));
            yield write(owner, connect_);
            if (error)
                return finish(error);
            // Reply piece by piece, exactly: the bytes after it belong to the server.
            yield read(owner, 2);
            if (error)
                return finish(error);
            if (auto refused = checkConnectReply())
                return finish(refused);
            // `reply_` is reassigned at every read, so `response_` keeps the pieces read so far.
            response_ = reply_;
            yield read(owner, 2);
            if (error)
                return finish(error);
            response_.insert(response_.end(), reply_.begin(), reply_.end());
            // VER REP RSV ATYP so far; a name's length byte comes next.
            if (response_[3] == kSocks5AddressName) {
                yield read(owner, 1);
                if (error)
                    return finish(error);
                response_.push_back(reply_[0]);
            }
            // For an address type other than a name, `response_` has only four bytes and 0 goes as
            // the length. A missing or zero size stands for an address type that cannot be read,
            // and it ends the op before any further read.
            boundSize_ = socks5BoundSize(response_[3], response_.size() > 4 ? response_[4] : 0).value_or(0);
            if (boundSize_ == 0)
                return finish(error_code(EOPNOTSUPP, boost::system::system_category()));
            yield read(owner, boundSize_);
            if (error)
                return finish(error);
            response_.insert(response_.end(), reply_.begin(), reply_.end());
            logTrace("Socks5Connect", tag_, "got connect response: " + hex(response_));
            // The socket now stands at the first byte after the reply, ready for the tunnelled
            // traffic.
            return finish(error_code());
        }
    }

    // Rules for the first two bytes of the CONNECT reply: REP 0 succeeds, 1 to 8 map to their
    // Socks5Reply codes, and a higher value or a wrong version is a protocol error.
    error_code checkConnectReply() const {
        if (reply_[0] != kSocks5Version)
            return protocolError();
        if (reply_[1] == 0)
            return {};
        if (reply_[1] <= 8)
            return make_error_code(Socks5Reply{reply_[1]});
        return protocolError();
    }

    // Callers pass members of the op, never temporaries, because the buffer must stay valid until
    // the write completes.
    void write(const boost::shared_ptr<HttpBase>& owner, const Bytes& bytes) {
        asio::async_write(owner->state().socket(), asio::buffer(bytes), next());
    }
    // `reply_` is resized to exactly `size`, so once the read completes it holds just this piece,
    // and `transfer_exactly` keeps the read from taking more.
    void read(const boost::shared_ptr<HttpBase>& owner, std::size_t size) {
        reply_.assign(size, 0);
        asio::async_read(owner->state().socket(), asio::buffer(reply_), asio::transfer_exactly(size), next());
    }

    static std::string hex(const Bytes& bytes) { return hexBytes(bytes.data(), bytes.size()); }

    Bytes connect_;   // the CONNECT request, built at launch
    Bytes auth_;      // the user/password request, built at launch when a user is set
    Bytes request_;   // the greeting
    Bytes reply_;     // the piece being read
    Bytes response_;  // the CONNECT reply so far, for the log
    std::size_t boundSize_ = 0;
};

#include <boost/asio/unyield.hpp>

}  // namespace

// The op is created in a shared_ptr because its pending steps share ownership of it; the arguments
// are copied into it.
void connectSocks5(const boost::shared_ptr<HttpBase>& owner, const ProxyEndpoint& proxy, const std::string& host,
                   const std::string& service, ErrorHandler handler) {
    std::make_shared<Socks5ConnectOp>(std::move(handler), owner, proxy, host, service)->launch();
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
