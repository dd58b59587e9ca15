// TLS for the transport: the client context with its trust store, the server name (SNI and the
// host-name check) and the TLS client stream over a TCP socket, in place of asio's ssl::stream.
// OpenSSL reads and writes the socket itself (with read-ahead: one socket read a record), so
// a body read takes as many records as the socket has and the caller's memory holds, with no
// copy through a BIO pair and a readiness wait only when the socket is dry. Internal to the
// transport.
//
// Errors are those of asio's stream: asio::error::eof after the peer's close_notify,
// ssl::error::stream_truncated when the connection ends without it, the SSL category for TLS
// failures (alerts, certificate and name refusals), the system category for socket failures.
// All calls on the io_context's thread; one read and one write may be pending at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

namespace vantel {
namespace http {
namespace detail {

// Throws system_error in the SSL category with OpenSSL's first queued error, `what` failing.
[[noreturn]] void throwSslError(const char* what);

// The client context of one HTTPS stream: TLS 1.2 at least, and the peer verified against the
// system's trust anchors (as SSL_CERT_FILE and SSL_CERT_DIR name them) plus `caFile` (PEM; empty
// for none). The trust store is parsed once per set of files and shared by every context; a
// file changed since is read anew, and the store it replaces goes with the last context that
// uses it. Throws
// system_error in the SSL category when OpenSSL cannot set it up or read a file. Any thread.
[[nodiscard]] std::unique_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& caFile);

class TlsSocket {
public:
    using executor_type = boost::asio::any_io_executor;
    using IoHandler = boost::asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;
    using DoneHandler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

    // Throws system_error in the SSL category when OpenSSL cannot make the connection object.
    TlsSocket(boost::asio::io_context& io, boost::asio::ssl::context& context);
    ~TlsSocket();
    TlsSocket(const TlsSocket&) = delete;
    TlsSocket& operator=(const TlsSocket&) = delete;

    [[nodiscard]] boost::asio::ip::tcp::socket& next_layer() { return socket_; }
    [[nodiscard]] executor_type get_executor() { return socket_.get_executor(); }
    [[nodiscard]] SSL* native_handle() { return ssl_; }

    // The server's name: sent as SNI unless it is an address literal, and required of the
    // certificate (as a DNS name, or as an IP address for a literal). Before the handshake.
    void setPeerName(const std::string& host);

    // The client handshake on the connected socket, verifying the peer as the context says.
    void asyncHandshake(DoneHandler handler);
    // Sends close_notify and waits for the peer's; the caller bounds the wait (cancel the socket).
    void asyncShutdown(DoneHandler handler);

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, boost::asio::mutable_buffer buffer) { readSome(buffer, std::move(handler)); }, token,
            firstBuffer(buffers));
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, boost::asio::const_buffer buffer) { writeSome(buffer, std::move(handler)); }, token,
            gather(buffers));
    }

    // Non-template entry points of the two above.
    void readSome(boost::asio::mutable_buffer buffer, IoHandler handler);
    void writeSome(boost::asio::const_buffer buffer, IoHandler handler);

private:
    template <class Buffers>
    static boost::asio::mutable_buffer firstBuffer(const Buffers& buffers) {
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it)
            if (boost::asio::mutable_buffer(*it).size() > 0)
                return *it;
        return {};
    }

    // One buffer as it is; several (a serialized header) copied into one record's worth, so
    // they leave in one record rather than one each.
    template <class Buffers>
    boost::asio::const_buffer gather(const Buffers& buffers) {
        const std::size_t total = boost::asio::buffer_size(buffers);
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::const_buffer first(*it);
            if (first.size() == total)
                return first;
            if (first.size() > 0)
                break;
        }
        staged_.resize(std::min<std::size_t>(total, kStagedLimit));
        return boost::asio::buffer(staged_.data(), boost::asio::buffer_copy(boost::asio::buffer(staged_), buffers));
    }

    static constexpr std::size_t kStagedLimit = 16384;

    boost::asio::ip::tcp::socket socket_;
    SSL* ssl_;
    std::vector<char> staged_;  // the pending write's bytes when gathered
    // A read that placed bytes before the connection ended or failed reports that next time.
    boost::system::error_code heldReadError_;
};

}  // namespace detail
}  // namespace http
}  // namespace vantel
