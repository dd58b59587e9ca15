// What the three proxy connections (SOCKS4, SOCKS5, CONNECT tunnel) share: the stream they work
// on, held weakly, the proxy and the target, the step driver and the one failure line. `Op`
// names the connection, befriends this base and has step(owner, error). Internal to the
// transport.
#pragma once

#include <cerrno>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "coro_frame.h"
#include "log/logger.h"
#include "proxy_connect.h"
#include "stream_state.h"
#include "transport_log.h"

namespace vantel {
namespace http {
namespace detail {

// What a proxy answers that is not the protocol we speak.
inline boost::system::error_code protocolError() {
    return {ENOPROTOOPT, boost::system::system_category()};
}

template <class Op>
class ProxyConnectOp : public std::enable_shared_from_this<Op>, public boost::asio::coroutine, protected CoroFrame<> {
protected:
    ProxyConnectOp(const char* name, ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner,
                   ProxyEndpoint proxy, std::string host, std::string service)
        : CoroFrame(std::move(handler), owner->state().socket().get_executor()),
          name_(name),
          owner_(owner),
          tag_(owner.get()),
          proxy_(std::move(proxy)),
          host_(std::move(host)),
          service_(std::move(service)) {}

    // Runs the next step: a stream gone meanwhile is a bad descriptor, and whatever the step
    // throws completes the connection with that error.
    void resume(boost::system::error_code error) {
        auto owner = owner_.lock();
        if (!owner && !error)
            error = boost::asio::error::bad_descriptor;
        try {
            static_cast<Op*>(this)->step(owner, error);
        } catch (...) {
            finish(errorFromException(std::current_exception()));
        }
    }

    // Refuses with what the launch found wrong, or runs the first step.
    void start(const boost::system::error_code& refusal) {
        if (refusal) {
            logFailure(refusal);
            return this->refuse(refusal);
        }
        resume(boost::system::error_code());
    }

    // The first step of every proxy connection: the socket connected to the proxy itself.
    void connectToProxy(const boost::shared_ptr<HttpBase>& owner) {
        connectDirect(owner, proxy_.address, proxy_.port,
                      [op = this->shared_from_this()](const boost::system::error_code& e) { op->resume(e); });
    }

    // The handler of a read or write step; it holds the op, which holds the step's bytes.
    std::function<void(const boost::system::error_code&, std::size_t)> next() {
        return [op = this->shared_from_this()](const boost::system::error_code& e, std::size_t) {
            op->resume(e);
        };
    }

    void logFailure(const boost::system::error_code& error) const {
        logWarning(name_, tag_,
                   finishedText(error, log::format_message(", proxy = %1%:%2%, host = %3%, service = %4%",
                                                           proxy_.address, proxy_.port, host_, service_)));
    }

    void finish(const boost::system::error_code& error) {
        if (error)
            logFailure(error);
        complete(error);
    }

    const char* const name_;  // the log's tag
    const boost::weak_ptr<HttpBase> owner_;
    const void* const tag_;
    const ProxyEndpoint proxy_;
    const std::string host_;
    const std::string service_;
};

}  // namespace detail
}  // namespace http
}  // namespace vantel
