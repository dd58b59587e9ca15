#include "fake_peer.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <thread>

#include <sys/ioctl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "peers.h"

namespace vantel {
namespace http {
namespace testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Each factory fills only the fields its kind uses and leaves the rest at their defaults.
PeerStep readRequest() {
    return {PeerStep::ReadRequest, {}, {}};
}
PeerStep send(std::string bytes) {
    return {PeerStep::Send, std::move(bytes), {}};
}
PeerStep stall(std::chrono::milliseconds duration) {
    return {PeerStep::Stall, {}, duration};
}
PeerStep closeConnection() {
    return {PeerStep::Close, {}, {}};
}
PeerStep closeWithoutNotify() {
    return {PeerStep::CloseWithoutNotify, {}, {}};
}
PeerStep resetConnection() {
    return {PeerStep::Reset, {}, {}};
}
PeerStep readBytes(std::size_t count) {
    return {PeerStep::ReadBytes, {}, {}, count};
}

namespace {

// Written by session handlers on the IO thread and read by the getters on other threads, so every
// access takes the mutex.
struct Shared {
    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<std::string> serverNames;
    std::size_t connections = 0;
};

// Lets Impl keep sessions of both stream types in one list and abort them alike.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    virtual void abort() = 0;
};

// Plays the script on one connection. Stream is a TCP socket or a TLS stream over one.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    // script_ and shared_ refer into Impl; the timer uses the stream's executor, so its handlers
    // run on the same io_context as the stream's.
    Session(Stream stream, const std::vector<PeerStep>& script, Shared& shared)
        : stream_(std::move(stream)), script_(script), shared_(shared), timer_(stream_.get_executor()) {}

    void start() { handshake(); }

    // Closing the socket makes pending operations complete with an error, which every handler
    // ignores, so the last shared_ptr to the session is released; cancelling the timer ends a
    // stall the same way.
    void abort() override {
        aborted_ = true;
        error_code ignored;
        timer_.cancel();
        socket().close(ignored);
    }

private:
    // For plain TCP this is the socket itself; under TLS it is the socket below the TLS layer.
    tcp::socket::lowest_layer_type& socket() { return stream_.lowest_layer(); }

    void handshake();

    void next() {
        // A completion queued before abort() must not start the next step.
        if (aborted_)
            return;
        // A script that runs out ends the connection just as a Close step would.
        if (step_ == script_.size()) {
            close(true);
            return;
        }
        // step_ is advanced before the operation starts, so the completion's call to next() plays
        // the following step.
        const PeerStep& step = script_[step_++];
        // Each handler holds a copy of self, which keeps the session alive while an operation is
        // pending; Impl keeps only weak pointers.
        auto self = this->shared_from_this();
        switch (step.kind) {
        case PeerStep::ReadRequest:
            // read_until may pull bytes beyond "\r\n\r\n" into buffer_; `header` counts the bytes
            // up to and including that terminator, and readBody accounts for the surplus.
            asio::async_read_until(stream_, asio::dynamic_buffer(buffer_), "\r\n\r\n",
                                   [self](const error_code& error, std::size_t header) {
                                       if (!error)
                                           self->readBody(header);
                                   });
            break;
        case PeerStep::Send:
            asio::async_write(stream_, asio::buffer(step.bytes), [self](const error_code& error, std::size_t) {
                if (!error)
                    self->next();
            });
            break;
        case PeerStep::Stall:
            // A zero duration becomes 24 hours, so the stall effectively lasts until abort()
            // cancels the timer; the cancellation arrives as an error, and next() is not called.
            timer_.expires_after(step.duration.count() > 0 ? std::chrono::steady_clock::duration(step.duration)
                                                           : std::chrono::hours(24));
            timer_.async_wait([self](const error_code& error) {
                if (!error)
                    self->next();
            });
            break;
        case PeerStep::Close:
            close(true);
            break;
        case PeerStep::CloseWithoutNotify:
            close(false);
            break;
        case PeerStep::ReadBytes: {
            const std::size_t count = step.count;
            // Bytes left in buffer_ by an earlier read count toward `count`. For example, with 10
            // bytes buffered and count 4, have is 4 and nothing more is read.
            const std::size_t have = std::min(buffer_.size(), count);
            asio::async_read(stream_, asio::dynamic_buffer(buffer_), asio::transfer_exactly(count - have),
                             [self, count](const error_code& error, std::size_t) {
                                 if (error)
                                     return;
                                 {
                                     std::lock_guard<std::mutex> lock(self->shared_.mutex);
                                     // Exactly `count` bytes are recorded; any surplus stays in
                                     // buffer_ for the next step.
                                     self->shared_.requests.push_back(self->buffer_.substr(0, count));
                                 }
                                 self->buffer_.erase(0, count);
                                 self->next();
                             });
            break;
        }
        case PeerStep::Reset:
            // 1000 tries at 1 ms each bound the wait to about one second.
            resetWhenAcknowledged(1000);
            break;
        }
    }

    // An RST may overtake bytes still on their way (loopback hands packets over per CPU), and
    // the other side then never sees them: the reset waits, for up to `tries` ms, until every
    // byte sent is acknowledged.
    void resetWhenAcknowledged(int tries) {
        int unacknowledged = 0;
        // TIOCOUTQ reports the bytes still queued on the socket for sending; if ioctl fails or the
        // tries run out, the reset goes ahead at once.
        if (tries > 0 && ::ioctl(socket().native_handle(), TIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
            timer_.expires_after(std::chrono::milliseconds(1));
            timer_.async_wait([self = this->shared_from_this(), tries](const error_code& error) {
                if (!error)
                    self->resetWhenAcknowledged(tries - 1);
            });
            return;
        }
        error_code ignored;
        // Linger on with a zero timeout makes close() send an RST and drop queued data instead of
        // a FIN.
        socket().set_option(asio::socket_base::linger(true, 0), ignored);
        socket().close(ignored);
    }

    void readBody(std::size_t headerLength) {
        // The header text includes the terminating blank line.
        const std::string header = buffer_.substr(0, headerLength);
        std::size_t length = 0;
        std::string lower = header;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The search runs on a lower-cased copy, so the field name matches in any case, and the
        // number is parsed from the original text at the same offset. The leading "\r\n" keeps the
        // request line from matching, and 17 is the length of "\r\ncontent-length:". strtoul skips
        // the blanks after the colon.
        const auto at = lower.find("\r\ncontent-length:");
        if (at != std::string::npos)
            length = std::strtoul(header.c_str() + at + 17, nullptr, 10);
        // Body bytes already buffered: with headerLength 100, buffer_ 130 and length 50, have is
        // 30 and 20 more bytes are read.
        const std::size_t have = buffer_.size() - headerLength;
        auto self = this->shared_from_this();
        auto done = [self, headerLength, length](const error_code& error, std::size_t) {
            if (error)
                return;
            {
                std::lock_guard<std::mutex> lock(self->shared_.mutex);
                // Header and body are recorded together; any bytes beyond them stay in buffer_ for
                // the next step.
                self->shared_.requests.push_back(self->buffer_.substr(0, headerLength + length));
            }
            self->buffer_.erase(0, headerLength + length);
            self->next();
        };
        // When the body is already complete, or there is none (length 0), the request is recorded
        // at once without reading.
        if (have >= length) {
            done(error_code(), 0);
            return;
        }
        asio::async_read(stream_, asio::dynamic_buffer(buffer_), asio::transfer_exactly(length - have), done);
    }

    void close(bool notify);

    Stream stream_;
    const std::vector<PeerStep>& script_;  // owned by the peer, which outlives its sessions
    Shared& shared_;
    asio::steady_timer timer_;
    std::size_t step_ = 0;
    std::string buffer_;
    bool aborted_ = false;
};

// Plain TCP has no handshake, so the script starts right away.
template <>
void Session<tcp::socket>::handshake() {
    next();
}

template <>
void Session<tcp::socket>::close(bool) {
    error_code ignored;
    // shutdown_send sends a FIN before the descriptor is closed.
    stream_.shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close(ignored);
}

using TlsStream = asio::ssl::stream<tcp::socket>;

template <>
void Session<TlsStream>::handshake() {
    auto self = shared_from_this();
    stream_.async_handshake(asio::ssl::stream_base::server, [self](const error_code& error) {
        if (error)
            return;
        // The SNI host name is null when the client sent none and is then recorded as "".
        const char* name = SSL_get_servername(self->stream_.native_handle(), TLSEXT_NAMETYPE_host_name);
        {
            std::lock_guard<std::mutex> lock(self->shared_.mutex);
            self->shared_.serverNames.push_back(name ? name : "");
        }
        self->next();
    });
}

template <>
void Session<TlsStream>::close(bool notify) {
    // Closes the socket under the TLS layer without any close_notify.
    if (!notify) {
        error_code ignored;
        socket().close(ignored);
        return;
    }
    auto self = shared_from_this();
    // Close_notify goes out first; the client's answer is not awaited beyond the socket close.
    stream_.async_shutdown([self](const error_code&) {
        error_code ignored;
        self->socket().close(ignored);
    });
}

}  // namespace

struct FakePeer::Impl {
    // The acceptor needs io and port reads the acceptor, so the members must stay declared in this
    // order. Port 0 lets the system pick a free port.
    Impl(std::vector<PeerStep> steps, Mode peerMode)
        : script(std::move(steps)), mode(peerMode), acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          tls(asio::ssl::context::tls_server), port(acceptor.local_endpoint().port()) {
        // peers() throws when the peers file is missing, so TLS mode needs the fixture to have
        // run.
        if (mode == Mode::Tls) {
            tls.use_certificate_chain_file(peers().serverCert);
            tls.use_private_key_file(peers().serverKey, asio::ssl::context::pem);
        }
    }

    void accept() {
        // The handler captures this; Impl outlives every handler because the destructor joins the
        // IO thread before impl_ goes.
        acceptor.async_accept([this](const error_code& error, tcp::socket socket) {
            // Once abortAll() has closed the acceptor, the pending accept completes with an error
            // and the loop ends.
            if (error)
                return;
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                ++shared.connections;
            }
            if (mode == Mode::Tls)
                startSession(std::make_shared<Session<TlsStream>>(TlsStream(std::move(socket), tls), script, shared));
            else
                startSession(std::make_shared<Session<tcp::socket>>(std::move(socket), script, shared));
            // Re-arms the accept, so every later connection is served too.
            accept();
        });
    }

    template <class S>
    void startSession(const std::shared_ptr<S>& session) {
        // Sessions own themselves through their handlers; entries of finished sessions simply fail
        // to lock later.
        sessions.push_back(session);
        session->start();
    }

    // IO thread only.
    void abortAll() {
        error_code ignored;
        // With the acceptor closed and every session's socket closed, the io_context runs out of
        // work.
        acceptor.close(ignored);
        for (const auto& weak : sessions)
            if (auto session = weak.lock())
                session->abort();
    }

    asio::io_context io;
    const std::vector<PeerStep> script;
    const Mode mode;
    tcp::acceptor acceptor;
    asio::ssl::context tls;
    const unsigned short port;
    Shared shared;
    std::list<std::weak_ptr<SessionBase>> sessions;  // IO thread only
    std::thread thread;
};

// The accept is queued before the thread starts run(), so the io_context has work and run() does
// not return at once.
FakePeer::FakePeer(std::vector<PeerStep> script, Mode mode) : impl_(std::make_unique<Impl>(std::move(script), mode)) {
    impl_->accept();
    // The raw Impl pointer stays valid because the destructor joins this thread before impl_ is
    // destroyed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

FakePeer::~FakePeer() {
    // Without work left (listener and connections closed) run() returns and the thread ends.
    asio::post(impl_->io, [impl = impl_.get()] { impl->abortAll(); });
    // Blocks until run() returns, that is, until every pending handler has completed.
    impl_->thread.join();
}

unsigned short FakePeer::port() const {
    // Fixed at construction, so it is read without the lock.
    return impl_->port;
}

std::vector<std::string> FakePeer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->shared.mutex);
    // Returns a copy taken under the lock, so the caller never sees a vector being appended to.
    return impl_->shared.requests;
}

std::vector<std::string> FakePeer::serverNames() const {
    std::lock_guard<std::mutex> lock(impl_->shared.mutex);
    return impl_->shared.serverNames;
}

std::size_t FakePeer::connections() const {
    std::lock_guard<std::mutex> lock(impl_->shared.mutex);
    return impl_->shared.connections;
}

}  // namespace testing
}  // namespace http
}  // namespace vantel
