/*
 * Drives one HTTP or HTTPS connection on its io_context. open dispatches an OpenOp coroutine that
 * connects, makes the TLS handshake when the connection reaches the server itself, and reads the
 * response header. read dispatches one body read on the TLS or plain stream, and close runs
 * TlsCloseOp for TLS or a plain shutdown. Each operation is moved onto the io_context first; the
 * coroutines hold the stream weakly and re-lock it at each step, and the header accessors copy
 * StreamState fields under its mutex.
 */
#include "http/http_stream.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>

#include <boost/asio/coroutine.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/make_shared.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "http/transport/coro_frame.h"
#include "http/transport/request_builder.h"
#include "http/transport/stream_state.h"
#include "http/transport/transport_log.h"
#include "log/logger.h"
#include "util/make_shared_helper.h"

namespace vantel {
namespace http {
namespace detail {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

#include <boost/asio/yield.hpp>

// Connection, TLS handshake where the connection reaches the server, request and response
// header. Holds the stream weakly.
class OpenOp : public std::enable_shared_from_this<OpenOp>, asio::coroutine, CoroFrame<> {
public:
    // The stream pointer is kept only as a log tag; the executor comes from the stream's socket,
    // so completions run on its io_context.
    OpenOp(ErrorHandler handler, HttpBase& stream, std::string host, std::string service, std::string target)
        : CoroFrame(std::move(handler), stream.state().socket().get_executor()),
          tag_(&stream),
          tls_(stream.state().isTls),
          host_(std::move(host)),
          service_(std::move(service)),
          target_(std::move(target)) {}

    void launch(const boost::shared_ptr<HttpBase>& owner) {
        logTrace(tag(), tag_, "starting coro");
        owner_ = owner;
        error_code error;
        // A missing owner gives bad_descriptor and an already open socket gives already_open;
        // either way the coroutine never starts and the handler gets the error through refuse.
        if (!owner)
            error = asio::error::bad_descriptor;
        else if (owner->state().socket().is_open())
            error = asio::error::already_open;
        if (error) {
            logWarning(tag(), tag_,
                       log::format_message("bad owner or stream was already opened, host = %1%, service = %2%, "
                                           "target = %3%",
                                           host_, service_, target_));
            return refuse(error);
        }
        resume(error_code());
    }

private:
    const char* tag() const { return tls_ ? "HttpSOpen" : "HttpOpen"; }

    void resume(error_code error) {
        // Each step re-locks the stream; if it has gone and the step brought no error of its own,
        // the step sees bad_descriptor and finishes with it.
        auto owner = owner_.lock();
        if (!owner && !error)
            error = asio::error::bad_descriptor;
        // An exception thrown by a step is turned into an error code and ends the operation
        // instead of escaping into the io_context.
        try {
            step(owner, error);
        } catch (...) {
            finish(errorFromException(std::current_exception()));
        }
    }

    ErrorHandler next() {
        // Each continuation holds the op itself, which keeps it alive until the pending step
        // resumes it.
        return [op = shared_from_this()](const error_code& e) { op->resume(e); };
    }

    void step(const boost::shared_ptr<HttpBase>& owner, const error_code& error) {
        reenter(this) {
            logTrace(tag(), tag_,
                     log::format_message(tls_ ? "connecting to %1%@%2%" : "connection to %1%@%2%", service_, host_));
            yield connectStream(owner, host_, service_, next());
            if (error)
                return finish(error);
            // From here on state().transparent is dereferenced, so the connection step must have
            // set it whenever it reports no error.
            logTrace(tag(), tag_, *owner->state().transparent ? "transparent connection" : "opaque connection");
            // The handshake and the request go over TLS only when the connection reaches the
            // server itself; through an HTTP proxy the request goes in plain text on the socket.
            if (tls_ && *owner->state().transparent) {
                owner->state().tls->setPeerName(host_);
                logTrace(tag(), tag_, "making handshake");
                yield owner->state().tls->asyncHandshake(next());
                if (error)
                    return finish(error);
                // Records the finished handshake, so that close later knows a close_notify must be
                // sent.
                owner->state().handshakeDone = true;
                logTrace(tag(), tag_, "reading headers, url = " + target_);
                yield readHeaders(owner, *owner->state().tls, target_, next());
                return finish(error);
            }
            if (!*owner->state().transparent)
                target_ = absoluteTarget(owner->state().values);
            logTrace(tag(), tag_, "reading headers, url = " + target_);
            yield readHeaders(owner, owner->state().socket(), target_, next());
            return finish(error);
        }
    }

    void finish(const error_code& error) {
        if (error)
            logWarning(tag(), tag_,
                       finishedText(error, log::format_message(", host = %1%, service = %2%, target = %3%", host_,
                                                               service_, target_)));
        complete(error);
    }

    boost::weak_ptr<HttpBase> owner_;
    const void* tag_;
    const bool tls_;
    std::string host_;
    std::string service_;
    std::string target_;
};

// The TLS close: close_notify, a bounded wait for the peer's, then the TCP shutdown and close.
class TlsCloseOp : public std::enable_shared_from_this<TlsCloseOp>, asio::coroutine, CoroFrame<> {
public:
    TlsCloseOp(ErrorHandler handler, const boost::shared_ptr<HttpBase>& owner)
        : CoroFrame(std::move(handler), owner->state().socket().get_executor()),
          owner_(owner),
          timer_(owner->state().socket().get_executor()) {}

    void launch() {
        // Called from close while it holds the stream, so this lock finds it alive.
        auto owner = owner_.lock();
        if (!owner->state().socket().is_open())
            return refuse(asio::error::not_connected);
        step(owner, error_code());
    }

private:
    void step(const boost::shared_ptr<HttpBase>& owner, const error_code&) {
        reenter(this) {
            // close_notify is sent only after a completed handshake; otherwise the TCP connection
            // is shut down directly.
            if (owner->state().handshakeDone) {
                // If the peer sends no close_notify within one second, the timer cancels the
                // socket so that asyncShutdown completes and the close goes on.
                timer_.expires_after(std::chrono::seconds(1));
                timer_.async_wait([weak = owner_](const error_code& e) {
                    // The peer did not answer in time: stop waiting for its close_notify.
                    if (auto stream = weak.lock(); stream && !e) {
                        error_code ignored;
                        stream->state().socket().cancel(ignored);
                    }
                });
                // Whatever the shutdown's result, the timer is cancelled and the coroutine resumes
                // with the stream re-locked, which is null if the stream went meanwhile.
                yield owner->state().tls->asyncShutdown([op = shared_from_this()](const error_code&) {
                    op->timer_.cancel();
                    op->step(op->owner_.lock(), error_code());
                });
            }
            // A failed, cut or timed-out TLS shutdown does not change the close's result.
            if (!owner || !owner->state().socket().is_open())
                return complete(asio::error::bad_descriptor);
            return complete(shutdownAndClose(owner->state().socket()));
        }
    }

public:
    // A not_connected from shutdown is ignored, so a socket whose peer already went is still
    // closed; any other shutdown error is returned and the socket is left open.
    static error_code shutdownAndClose(tcp::socket& socket) {
        error_code error;
        socket.shutdown(tcp::socket::shutdown_both, error);
        if (error && error != asio::error::not_connected)
            return error;
        socket.close(error);
        return error;
    }

private:
    boost::weak_ptr<HttpBase> owner_;
    asio::steady_timer timer_;
};

#include <boost/asio/unyield.hpp>

}  // namespace

StreamState::StreamState(asio::io_context& context, const boost::property_tree::iptree& tree, bool withTls)
    : io(context), options(tree), values(readStreamOptions(options)), isTls(withTls), plain(context) {
    // Only a TLS stream builds the TLS context, from the ca_file option, and the TLS stream over
    // it; this happens at construction.
    if (isTls) {
        tlsContext = makeTlsContext(values.caFile);
        tls.emplace(context, *tlsContext);
    }
}

std::uint64_t StreamState::maxBodySize() const {
    const auto& value = values.maxBodySize;
    // A missing or negative max_body_size falls back to the default: -1 gives kDefaultMaxBodySize,
    // while 0 gives a zero limit.
    return value && *value >= 0 ? static_cast<std::uint64_t>(*value) : kDefaultMaxBodySize;
}

std::string absoluteTarget(const StreamOptions& options) {
    const auto& original = options.originalUrl;
    if (!original)
        return "/";
    auto parsed = boost::urls::parse_uri(*original);
    if (!parsed)
        return *original;
    boost::urls::url url = *parsed;
    url.remove_userinfo();
    url.remove_fragment();
    return std::string(url.buffer());
}

// A system_error keeps its code, bad_alloc maps to not_enough_memory and anything else to
// invalid_argument.
error_code errorFromException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
    } catch (...) {
        return boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    }
}

HttpBase::HttpBase(asio::io_context& io, const boost::property_tree::iptree& options, bool tls)
    : state_(std::make_unique<StreamState>(io, options, tls)) {}

HttpBase::~HttpBase() = default;

void HttpBase::open(const std::string& host, const std::string& service, const std::string& target,
                    ErrorHandler handler) {
    auto op = std::make_shared<OpenOp>(std::move(handler), *this, host, service, target);
    // Every step runs on the io_context's thread, so the socket is never used from two threads.
    asio::dispatch(state_->io, [op, weak = boost::weak_ptr<HttpBase>(sharedFromThis())] { op->launch(weak.lock()); });
}

void HttpBase::read(asio::mutable_buffer buffer, ReadHandler handler) {
    // Unlike open and close, read holds the stream strongly until the body read completes.
    asio::dispatch(state_->io, [owner = sharedFromThis(), state = state_.get(), buffer, handler = std::move(handler)] {
        // The body comes through TLS unless the connection is known to go through an HTTP proxy;
        // before the connection sets it, transparent counts as true.
        if (state->tls && state->transparent.value_or(true))
            readBody(owner, *state->tls, buffer, handler);
        else
            readBody(owner, state->socket(), buffer, handler);
    });
}

void HttpBase::close(ErrorHandler handler) {
    asio::dispatch(state_->io, [weak = boost::weak_ptr<HttpBase>(sharedFromThis()), state = state_.get(),
                                handler = std::move(handler)]() mutable {
        auto owner = weak.lock();
        // Early results are posted rather than called, so the handler never runs inside this
        // dispatch, which may execute inline on the io_context's thread.
        auto post = [&](const error_code& error) {
            asio::post(state->io, [handler = std::move(handler), error] { handler(error); });
        };
        if (!owner)
            return post(asio::error::bad_descriptor);
        if (!owner->state().socket().is_open())
            return post(asio::error::not_connected);
        // A TLS stream hands the handler to TlsCloseOp, which completes it itself.
        if (owner->state().isTls) {
            std::make_shared<TlsCloseOp>(std::move(handler), owner)->launch();
            return;
        }
        post(TlsCloseOp::shutdownAndClose(owner->state().socket()));
    });
}

error_code HttpBase::closeSocket() {
    StreamState& state = *state_;
    return runOnIoThread(state, [&state] {
        error_code error;
        // Also cancels a pending name resolution, so a connection that is still resolving ends
        // too.
        if (state.resolver)
            state.resolver->cancel();
        state.socket().close(error);
        return error;
    });
}

bool HttpBase::isOpen() const {
    StreamState& state = *state_;
    return runOnIoThread(state, [&state] { return state.socket().is_open(); });
}

boost::optional<unsigned> HttpBase::result() const {
    // The status, headers, completion flag and transparent flag are copied under the state mutex,
    // so any thread may read them.
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->status;
}

HttpHeaders HttpBase::responseHeaders() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->headers;
}

bool HttpBase::messageComplete() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->complete;
}

boost::optional<bool> HttpBase::transparent() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->transparentSeen;
}

// Read without the mutex, so only the io_context's thread may call it.
std::chrono::steady_clock::time_point HttpBase::lastBodyActivity() const { return state_->bodyActivity; }

HttpStream::HttpStream(asio::io_context& io, const boost::property_tree::iptree& options)
    : HttpBase(io, options, false) {}

HttpStream::~HttpStream() = default;

boost::shared_ptr<HttpStream> HttpStream::create(asio::io_context& io, const boost::property_tree::iptree& options) {
    boost::shared_ptr<HttpStream> stream = boost::make_shared<MakeSharedHelper<HttpStream>>(io, options);
    // The weak self pointer is set right after construction; sharedFromThis returns it locked, and
    // the handlers above rely on it.
    stream->self_ = stream;
    return stream;
}

HttpSStream::HttpSStream(asio::io_context& io, const boost::property_tree::iptree& options)
    : HttpBase(io, options, true) {}

HttpSStream::~HttpSStream() = default;

boost::shared_ptr<HttpSStream> HttpSStream::create(asio::io_context& io, const boost::property_tree::iptree& options) {
    boost::shared_ptr<HttpSStream> stream = boost::make_shared<MakeSharedHelper<HttpSStream>>(io, options);
    stream->self_ = stream;
    return stream;
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
