// The state of one stream object and the entry points of the transport's coroutines.
// Internal to the transport: include only from its .cpp files and tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include "http/http_stream.h"
#include "request_builder.h"
#include "tls_socket.h"

namespace vantel {
namespace http {
namespace detail {

using tcp = boost::asio::ip::tcp;
using TlsStream = TlsSocket;
using ResponseParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

// The read buffer's limit. A response header must fit in it whole, so a longer header fails
// with beast's buffer_overflow before the parser's header limit is reached. Chunked bodies pass
// through it; bodies framed by length or by the connection's end bypass it (read_raw_body.cpp),
// so its size does not bound their socket reads.
constexpr std::size_t kReadBufferLimit = 16384;
constexpr std::uint64_t kDefaultMaxBodySize = 64ull << 20;
constexpr std::uint32_t kHeaderLimit = 32768;

// A body that is not chunked, read past the parser (read_raw_body.cpp).
struct RawBody {
    boost::optional<std::uint64_t> left;  // Content-Length bytes still due; none: up to the end
    std::uint64_t limit = 0;              // for a body without length
    std::uint64_t read = 0;
    bool done = false;
};

struct StreamState {
    StreamState(boost::asio::io_context& context, const boost::property_tree::iptree& tree, bool withTls);

    [[nodiscard]] tcp::socket& socket() { return tls ? tls->next_layer() : plain; }
    [[nodiscard]] std::uint64_t maxBodySize() const;

    // Immutable after construction.
    boost::asio::io_context& io;
    const boost::property_tree::iptree options;
    // What the transport reads from `options`, read once when the stream is made: every lookup
    // in the tree compares keys through the locale, letter by letter.
    const StreamOptions values;
    const bool isTls;
    std::unique_ptr<boost::asio::ssl::context> tlsContext;  // HTTPS only

    // Written by the coroutines on the io_context's thread; the stream's mutex orders the
    // launches and closeSocket against each other.
    tcp::socket plain;
    boost::optional<TlsStream> tls;
    boost::optional<tcp::resolver> resolver;  // filled by the connection: one connect per stream
    boost::optional<bool> transparent;
    bool handshakeDone = false;
    boost::beast::flat_buffer buffer{kReadBufferLimit};
    // When a body read last placed bytes; the downloader's inactivity time-out reads it.
    std::chrono::steady_clock::time_point bodyActivity;
    boost::optional<RawBody> rawBody;  // set by the first body read when the body is not chunked

    // Guarded by mutex. The parser is filled once the response header is read and then used
    // by the body reads on the io_context's thread; other threads see only the copies of its
    // results below, taken when a step ends.
    mutable std::mutex mutex;
    std::unique_ptr<ResponseParser> parser;
    boost::optional<unsigned> status;
    HttpHeaders headers;
    bool complete = false;
    boost::optional<bool> transparentSeen;  // `transparent` as other threads may read it
};

// The hand-over between runOnIoThread's caller and the copy it posts: whichever takes the task
// first runs it, the other never does.
template <class Result>
struct IoThreadHandover {
    enum class Stage { Waiting, Running, Done, TakenByCaller };
    std::mutex mutex;
    std::condition_variable changed;
    Stage stage = Stage::Waiting;
    boost::optional<Result> result;
    std::exception_ptr failure;  // what the task threw on the io_context's thread
};

// Runs `task` exactly once and returns its result: at once when called on the io_context's
// thread, else on that thread by posting it and waiting. When the io_context has not started it
// within two seconds, it runs here under the stream's mutex, and the posted copy, when it comes,
// finds it taken and touches nothing but the hand-over it shares.
template <class Task>
auto runOnIoThread(StreamState& state, Task task) -> decltype(task()) {
    using Result = decltype(task());
    using Handover = IoThreadHandover<Result>;
    if (state.io.get_executor().running_in_this_thread())
        return task();
    auto handover = std::make_shared<Handover>();
    boost::asio::post(state.io, [handover, task] {
        {
            std::lock_guard<std::mutex> lock(handover->mutex);
            if (handover->stage != Handover::Stage::Waiting)
                return;
            handover->stage = Handover::Stage::Running;
        }
        boost::optional<Result> result;
        std::exception_ptr failure;
        try {
            result = task();
        } catch (...) {
            // The caller rethrows it; left here it would keep the caller waiting for ever.
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(handover->mutex);
        handover->result = std::move(result);
        handover->failure = failure;
        handover->stage = Handover::Stage::Done;
        handover->changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(handover->mutex);
        handover->changed.wait_for(lock, std::chrono::seconds(2),
                                   [&] { return handover->stage == Handover::Stage::Done; });
        // Once started on the io_context's thread the task is its own: wait for its end.
        handover->changed.wait(lock, [&] { return handover->stage != Handover::Stage::Running; });
        if (handover->stage == Handover::Stage::Done) {
            if (handover->failure)
                std::rethrow_exception(handover->failure);
            return std::move(*handover->result);
        }
        handover->stage = Handover::Stage::TakenByCaller;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    return task();
}

// The connection dispatcher: direct, or through the HTTP proxy of the options (a CONNECT
// tunnel for TLS). Sets the transparent flag; the handler gets the connection's outcome.
void connectStream(const boost::shared_ptr<HttpBase>& owner, const std::string& host, const std::string& service,
                   ErrorHandler handler);

// Writes the request for `target` on `stream` and reads the response header into the
// stream's parser slot.
template <class Stream>
void readHeaders(const boost::shared_ptr<HttpBase>& owner, Stream& stream, const std::string& target,
                 ErrorHandler handler);

// Reads the next piece of the body from `stream`.
template <class Stream>
void readBody(const boost::shared_ptr<HttpBase>& owner, Stream& stream, boost::asio::mutable_buffer buffer,
              ReadHandler handler);

// readBody's path for a body in the state's rawBody; `owner` must be set.
template <class Stream>
void readRawBody(const boost::shared_ptr<HttpBase>& owner, Stream& stream, boost::asio::mutable_buffer buffer,
                 ReadHandler handler);

// The request target for an HTTP proxy: "original_url" without userinfo and fragment, else
// "/" when there is none.
[[nodiscard]] std::string absoluteTarget(const StreamOptions& options);

// An error code for an exception caught inside a coroutine.
[[nodiscard]] boost::system::error_code errorFromException(std::exception_ptr error);

}  // namespace detail
}  // namespace http
}  // namespace vantel
