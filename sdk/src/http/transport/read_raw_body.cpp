// A body framed by Content-Length or by the end of the connection, read past the parser straight
// into the caller's memory: no copy through the read buffer, and socket reads as large as the
// caller's piece rather than beast's 64 KiB. A read ends with the first socket read that
// brought body bytes. Chunked bodies stay with the parser (read_coros.cpp).
// The outcomes are the parser's: partial_message for a Content-Length body cut short,
// body_limit for a body without length that outgrows the limit.
#include <cstring>

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>

#include "coro_frame.h"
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

template <class Stream>
class ReadRawBodyOp : public std::enable_shared_from_this<ReadRawBodyOp<Stream>>,
                      asio::coroutine,
                      CoroFrame<std::size_t> {
public:
    ReadRawBodyOp(ReadHandler handler, boost::shared_ptr<HttpBase> owner, Stream& stream, asio::mutable_buffer buffer)
        : CoroFrame(std::move(handler), stream.get_executor()),
          owner_(std::move(owner)),
          stream_(stream),
          body_(*owner_->state().rawBody),
          buffer_(buffer) {}

    void launch() {
        if (body_.done)
            return refuse(asio::error::eof, 0);
        step(error_code(), 0);
    }

private:
    void step(error_code error, std::size_t bytes) {
        reenter(this) {
            // What the header's read brought along comes first, and alone: it is at hand, and
            // the handler must not run inside the call that started the read.
            if (!takeBuffered())
                return finish(beast::http::error::body_limit, true);
            if (placed_ > 0)
                return finish(error_code(), true);
            // What one socket read brings goes on at once: a server that stalls or trickles must
            // not hold back the bytes it did send.
            while (placed_ == 0 && !body_.done) {
                yield stream_.async_read_some(asio::buffer(buffer_ + placed_, room()),
                                              [op = this->shared_from_this()](const error_code& e, std::size_t n) {
                                                  op->step(e, n);
                                              });
                if (!account(bytes))
                    return finish(beast::http::error::body_limit);
                if (bytes > 0)
                    owner_->state().bodyActivity = std::chrono::steady_clock::now();
                if (error)
                    return finish(error);
            }
            finish(error_code());
        }
    }

    [[nodiscard]] std::size_t room() const {
        const std::size_t free = buffer_.size() - placed_;
        return body_.left && *body_.left < free ? static_cast<std::size_t>(*body_.left) : free;
    }

    bool takeBuffered() {
        auto& buffered = owner_->state().buffer;
        const std::size_t count = std::min(buffered.size(), room());
        if (count == 0)
            return true;
        std::memcpy(static_cast<char*>(buffer_.data()) + placed_, buffered.data().data(), count);
        buffered.consume(count);
        return account(count);
    }

    // Counts bytes placed; false when a body without length passes the limit.
    bool account(std::size_t count) {
        if (!body_.left && body_.read + count > body_.limit)
            return false;
        placed_ += count;
        body_.read += count;
        if (body_.left) {
            *body_.left -= count;
            body_.done = *body_.left == 0;
        }
        return true;
    }

    // Reads never report success: need_buffer while more follows, eof once complete. `atLaunch`:
    // still inside the call that started the read, so the handler is posted.
    void finish(error_code error, bool atLaunch = false) {
        if (error == asio::error::eof && !body_.left)
            body_.done = true;  // the connection's end is this body's end
        if (body_.done)
            error = asio::error::eof;
        else if (!error)
            error = beast::http::error::need_buffer;
        else if (body_.left && (error == asio::error::eof || error == asio::ssl::error::stream_truncated))
            error = beast::http::error::partial_message;
        {
            std::lock_guard<std::mutex> lock(owner_->state().mutex);
            owner_->state().complete = body_.done;
        }
        if (error != beast::http::error::need_buffer && error != asio::error::eof)
            logWarning("ReadCoro", owner_.get(), finishedText(error, ""));
        if (atLaunch)
            refuse(error, placed_);
        else
            complete(error, placed_);
    }

    boost::shared_ptr<HttpBase> owner_;  // strong: the stream lives until the read ends
    Stream& stream_;
    RawBody& body_;  // in the stream's state
    asio::mutable_buffer buffer_;
    std::size_t placed_ = 0;
};

#include <boost/asio/unyield.hpp>

}  // namespace

template <class Stream>
void readRawBody(const boost::shared_ptr<HttpBase>& owner, Stream& stream, asio::mutable_buffer buffer,
                 ReadHandler handler) {
    std::make_shared<ReadRawBodyOp<Stream>>(std::move(handler), owner, stream, buffer)->launch();
}

template void readRawBody<tcp::socket>(const boost::shared_ptr<HttpBase>&, tcp::socket&, asio::mutable_buffer,
                                       ReadHandler);
template void readRawBody<TlsStream>(const boost::shared_ptr<HttpBase>&, TlsStream&, asio::mutable_buffer,
                                     ReadHandler);

}  // namespace detail
}  // namespace http
}  // namespace vantel
