// One HTTP connection: HttpStream for "http" URLs, HttpSStream for "https" URLs.
//
// A stream object serves one opening: open connects (directly or through the proxy named in
// its options), makes the TLS handshake where it reaches an HTTPS server, writes the request
// and reads the response header; read then fills caller memory with body bytes piece by
// piece; close ends the connection. The download's options are copied at creation; besides the
// request options of transport/request_builder.h the stream reads "original_url" (the absolute URL, sent
// to an HTTP proxy without userinfo and fragment),
// "proxy", "proxy.type", "proxy.address", "proxy.port", "proxy.user", "proxy.password",
// "ca_file" (further trusted CAs), "max_body_size" (bytes, default 64 MiB).
//
// Completion handlers are called exactly once, never from inside the call that starts the
// operation, on the thread that runs the io_context. The connection and handshake steps of
// open, and close, hold the stream only weakly and end with system error 9 (EBADF) when it has
// gone; the request-response exchange and each read hold it until they complete.
// Threads: every call from any thread. Operations run on the io_context's thread; closeSocket
// and isOpen run there too and wait for it (up to two seconds, then they act directly), and
// result, responseHeaders, messageComplete and transparent read copies under the stream's mutex.
// Logging: each step writes a trace record on the channel "http" (requests and responses as
// sent and received, with the values of Authorization, Proxy-Authorization, Cookie and
// Set-Cookie left out), which the channel log's level for "http" keeps or drops; failures are
// warnings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/weak_ptr.hpp>

#include "http/http_headers.h"

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

namespace vantel {
namespace http {
namespace detail {

using ErrorHandler = std::function<void(const boost::system::error_code&)>;
// Body reads never report success: beast's need_buffer means more follows, asio's eof that the
// message is complete; the count is the body bytes placed.
using ReadHandler = std::function<void(const boost::system::error_code&, std::size_t)>;

struct StreamState;  // transport/stream_state.h

class HttpBase {
public:
    virtual ~HttpBase();
    HttpBase(const HttpBase&) = delete;
    HttpBase& operator=(const HttpBase&) = delete;

    [[nodiscard]] virtual boost::shared_ptr<HttpBase> sharedFromThis() = 0;

    // Connects to host:service (or the proxy), makes the TLS handshake for HTTPS and sends the
    // request for `target` (the URL's path and query). A status other than 200 is no error
    // here: read it with result(). A response header must fit whole into the stream's 16 KiB
    // read buffer: a longer one fails with beast's buffer_overflow. Refused with asio's
    // already_open on an open stream.
    void open(const std::string& host, const std::string& service, const std::string& target,
              ErrorHandler handler);
    // The next piece of the body into `buffer` (valid until the handler runs): what the first
    // socket read that brings body bytes placed there (up to the buffer's size), so bytes go on
    // as they arrive. A peer that closes inside a Content-Length or chunked body
    // gives beast's partial_message (a TLS peer without close_notify too); a TLS peer that ends
    // a close-delimited body so gives stream_truncated, which is not a complete message. A
    // body beyond "max_body_size" gives beast's body_limit.
    void read(boost::asio::mutable_buffer buffer, ReadHandler handler);
    // Shuts the connection down (TLS: sends close_notify and waits about a second for the
    // peer's) and closes the socket.
    void close(ErrorHandler handler);
    // Closes the socket at once: pending operations end with operation_aborted.
    boost::system::error_code closeSocket();

    [[nodiscard]] bool isOpen() const;
    // The status of the response header; none before a header was read.
    [[nodiscard]] boost::optional<unsigned> result() const;
    // The response header fields in the order received; empty before a header was read.
    [[nodiscard]] HttpHeaders responseHeaders() const;
    // True once the body was read to the end its framing announced.
    [[nodiscard]] bool messageComplete() const;
    // Set by the connection: true when it reaches the server itself (directly or through a
    // tunnel), false when an HTTP proxy reads the request. None before the connection.
    [[nodiscard]] boost::optional<bool> transparent() const;
    // When a body read last placed bytes; the clock's epoch before any. The io_context's
    // thread only.
    [[nodiscard]] std::chrono::steady_clock::time_point lastBodyActivity() const;

    // The transport's own view of the connection (transport/stream_state.h); not for other callers.
    StreamState& state() { return *state_; }

protected:
    HttpBase(boost::asio::io_context& io, const boost::property_tree::iptree& options, bool tls);

private:
    std::unique_ptr<StreamState> state_;
};

class HttpStream : public HttpBase {
public:
    [[nodiscard]] static boost::shared_ptr<HttpStream> create(boost::asio::io_context& io,
                                                              const boost::property_tree::iptree& options);
    ~HttpStream() override;
    [[nodiscard]] boost::shared_ptr<HttpStream> lockSelf() const { return self_.lock(); }
    [[nodiscard]] boost::shared_ptr<HttpBase> sharedFromThis() override { return lockSelf(); }

protected:
    HttpStream(boost::asio::io_context& io, const boost::property_tree::iptree& options);

private:
    boost::weak_ptr<HttpStream> self_;
};

class HttpSStream : public HttpBase {
public:
    // Throws boost::system::system_error when the TLS context cannot be set up (for example
    // an unreadable "ca_file").
    [[nodiscard]] static boost::shared_ptr<HttpSStream> create(boost::asio::io_context& io,
                                                               const boost::property_tree::iptree& options);
    ~HttpSStream() override;
    [[nodiscard]] boost::shared_ptr<HttpSStream> lockSelf() const { return self_.lock(); }
    [[nodiscard]] boost::shared_ptr<HttpBase> sharedFromThis() override { return lockSelf(); }

protected:
    HttpSStream(boost::asio::io_context& io, const boost::property_tree::iptree& options);

private:
    boost::weak_ptr<HttpSStream> self_;
};

}  // namespace detail

}  // namespace http
}  // namespace vantel
