// Writing the request and reading the response: header first, then the body piece by piece
// straight into caller memory; the parser reads chunked bodies, read_raw_body.cpp the others.
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "coro_frame.h"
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

template <class Stream>
class ReadHeadersOp : public std::enable_shared_from_this<ReadHeadersOp<Stream>>, asio::coroutine, CoroFrame<> {
public:
    ReadHeadersOp(ErrorHandler handler, boost::shared_ptr<HttpBase> owner, Stream& stream, std::string target)
        : CoroFrame(std::move(handler), owner->state().socket().get_executor()),
          owner_(std::move(owner)),
          stream_(stream),
          target_(std::move(target)) {}

    void resume(const error_code& error) {
        try {
            step(error);
        } catch (...) {
            finish(errorFromException(std::current_exception()));
        }
    }

private:
    void step(const error_code& error) {
        StreamState& state = owner_->state();
        reenter(this) {
            // The request's body is a view into the options, which the stream keeps unchanged.
            request_ = std::make_unique<Request>(makeRequest(target_, state.values, !state.transparent.value_or(true)));
            logTrace("ReadHeaders", owner_.get(), "emitting request:\n" + headerForLog(request_->base()));
            yield beast::http::async_write(stream_, *request_,
                                           [op = this->shared_from_this()](const error_code& e, std::size_t) {
                                               op->resume(e);
                                           });
            if (error)
                return finish(error);
            state.buffer.consume(state.buffer.size());
            // Interim answers (100 Continue, 103 Early Hints) may come before the response: each
            // is read and passed over, up to a few. 101 switches protocols and ends the exchange.
            for (interimAnswers_ = 0;; ++interimAnswers_) {
                parser_ = std::make_unique<ResponseParser>();
                parser_->body_limit(state.maxBodySize());
                parser_->header_limit(kHeaderLimit);
                // A HEAD response announces a body that never comes.
                if (state.values.method.value_or(2) ==
                    static_cast<long long>(beast::http::verb::head))
                    parser_->skip(true);
                yield beast::http::async_read_header(stream_, state.buffer, *parser_,
                                                     [op = this->shared_from_this()](const error_code& e, std::size_t) {
                                                         op->resume(e);
                                                     });
                if (error)
                    return finish(error);
                if (!isInterim(parser_->get().result_int()) || interimAnswers_ == kMaxInterimAnswers)
                    break;
            }
            logTrace("ReadHeaders", owner_.get(), "got response:\n" + headerForLog(parser_->get().base()));
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                state.status = parser_->get().result_int();
                state.headers.clear();
                for (const auto& field : parser_->get())
                    state.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
                state.complete = parser_->is_done();
                state.parser = std::move(parser_);
                state.rawBody.reset();
            }
            return finish(error_code());
        }
    }

    void finish(const error_code& error) {
        if (error)
            logWarning("ReadHeaders", owner_.get(), finishedText(error, ", target = " + target_));
        complete(error);
    }

    static bool isInterim(unsigned status) { return status >= 100 && status < 200 && status != 101; }

    static constexpr int kMaxInterimAnswers = 8;

    boost::shared_ptr<HttpBase> owner_;  // strong: the stream lives until the exchange ends
    Stream& stream_;
    std::string target_;
    std::unique_ptr<Request> request_;
    std::unique_ptr<ResponseParser> parser_;
    int interimAnswers_ = 0;
};

template <class Stream>
class ReadBodyOp : public std::enable_shared_from_this<ReadBodyOp<Stream>>, asio::coroutine, CoroFrame<std::size_t> {
public:
    ReadBodyOp(ReadHandler handler, boost::shared_ptr<HttpBase> owner, Stream& stream, ResponseParser* parser,
               asio::mutable_buffer buffer)
        : CoroFrame(std::move(handler), stream.get_executor()),
          owner_(std::move(owner)),
          stream_(stream),
          parser_(parser),
          buffer_(buffer) {}

    void launch() {
        if (!owner_)
            return refuse(asio::error::bad_descriptor, 0);
        if (!parser_)
            return refuse(asio::error::not_connected, 0);
        if (parser_->is_done())
            return refuse(asio::error::eof, 0);
        step(error_code());
    }

private:
    void step(error_code error, std::size_t bytes = 0) {
        StreamState& state = owner_->state();
        reenter(this) {
            // The parser sees this read's memory only while the read runs.
            parser_->get().body().data = buffer_.data();
            parser_->get().body().size = buffer_.size();
            parser_->get().body().more = true;
            parser_->eager(true);
            // Room for a whole socket read from the start: the buffer otherwise keeps the
            // capacity the header needed and the body is read 512 bytes at a time.
            state.buffer.reserve(kReadBufferLimit);
            // Beast's own read of a parser goes on reading until the caller's memory is full;
            // here the read ends with the first socket read that brought body bytes (chunk
            // framing alone brings none), so bytes go on as they arrive.
            for (;;) {
                error = parseBuffered();
                if (error || parser_->is_done() || placed() > 0)
                    break;
                if (beast::read_size(state.buffer, kReadBufferLimit) == 0) {
                    error = beast::http::error::buffer_overflow;
                    break;
                }
                stepped_ = true;
                yield stream_.async_read_some(
                    state.buffer.prepare(beast::read_size(state.buffer, kReadBufferLimit)),
                    [op = this->shared_from_this()](const error_code& e, std::size_t n) { op->step(e, n); });
                state.buffer.commit(bytes);
                if (bytes > 0)
                    state.bodyActivity = std::chrono::steady_clock::now();
                if (error == asio::error::eof) {
                    // The connection's end: the end of a body without framing, else a cut one.
                    if (parser_->got_some()) {
                        error = error_code();
                        parser_->put_eof(error);
                    } else {
                        error = beast::http::error::end_of_stream;
                    }
                    break;
                }
                if (error)
                    break;
            }
            {
                const std::size_t bytes = placed();
                parser_->get().body().data = nullptr;
                parser_->get().body().size = 0;
                error = outcome(error);
                {
                    std::lock_guard<std::mutex> lock(state.mutex);
                    state.complete = parser_->is_done();
                }
                if (error != beast::http::error::need_buffer && error != asio::error::eof)
                    logWarning("ReadCoro", owner_.get(), finishedText(error, ""));
                // Bytes already at hand: still inside the call that started the read.
                if (stepped_)
                    complete(error, bytes);
                else
                    refuse(error, bytes);
            }
        }
    }

    [[nodiscard]] std::size_t placed() const { return buffer_.size() - parser_->get().body().size; }

    // Feeds the bytes at hand to the parser; need_buffer once the caller's memory is full.
    error_code parseBuffered() {
        auto& buffered = owner_->state().buffer;
        if (buffered.size() == 0)
            return {};
        error_code error;
        buffered.consume(parser_->put(buffered.data(), error));
        return error == beast::http::error::need_more ? error_code() : error;
    }

    // Reads never report success: need_buffer while more follows, eof once complete.
    error_code outcome(const error_code& error) const {
        if (parser_->is_done() && (!error || error == beast::http::error::need_buffer ||
                                   error == asio::ssl::error::stream_truncated))
            return asio::error::eof;
        if (error == asio::ssl::error::stream_truncated && (parser_->chunked() || parser_->content_length()))
            return beast::http::error::partial_message;
        if (!error)
            return beast::http::error::need_buffer;
        return error;
    }

    boost::shared_ptr<HttpBase> owner_;  // strong: the stream lives until the read ends
    Stream& stream_;
    ResponseParser* parser_;  // owned by the stream's state
    asio::mutable_buffer buffer_;
    bool stepped_ = false;  // a socket read ran: the launch has returned
};

#include <boost/asio/unyield.hpp>

}  // namespace

template <class Stream>
void readHeaders(const boost::shared_ptr<HttpBase>& owner, Stream& stream, const std::string& target,
                 ErrorHandler handler) {
    auto op = std::make_shared<ReadHeadersOp<Stream>>(std::move(handler), owner, stream, target);
    logTrace("ReadHeaders", owner.get(), "starting coro");
    op->resume(error_code());
}

template <class Stream>
void readBody(const boost::shared_ptr<HttpBase>& owner, Stream& stream, asio::mutable_buffer buffer,
              ReadHandler handler) {
    ResponseParser* parser = nullptr;
    if (owner) {
        std::lock_guard<std::mutex> lock(owner->state().mutex);
        parser = owner->state().parser.get();
    }
    if (parser) {
        StreamState& state = owner->state();
        if (!state.rawBody && !parser->is_done() && !parser->chunked()) {
            state.rawBody.emplace();
            state.rawBody->left = parser->content_length();
            state.rawBody->limit = state.maxBodySize();
        }
        if (state.rawBody)
            return readRawBody(owner, stream, buffer, std::move(handler));
    }
    auto op = std::make_shared<ReadBodyOp<Stream>>(std::move(handler), owner, stream, parser, buffer);
    op->launch();
}

template void readHeaders<tcp::socket>(const boost::shared_ptr<HttpBase>&, tcp::socket&, const std::string&,
                                       ErrorHandler);
template void readHeaders<TlsStream>(const boost::shared_ptr<HttpBase>&, TlsStream&, const std::string&,
                                     ErrorHandler);
template void readBody<tcp::socket>(const boost::shared_ptr<HttpBase>&, tcp::socket&, asio::mutable_buffer,
                                    ReadHandler);
template void readBody<TlsStream>(const boost::shared_ptr<HttpBase>&, TlsStream&, asio::mutable_buffer, ReadHandler);

}  // namespace detail
}  // namespace http
}  // namespace vantel
