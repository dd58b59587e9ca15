// A scripted peer for what real servers will not do: malformed or oversized headers, cut
// bodies, stalls, resets. It listens on an ephemeral 127.0.0.1 port, plain TCP or TLS (with
// the test peers' localhost certificate, so the fixture must have run), and plays the same
// script to every connection on a thread of its own. Test-only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantel {
namespace http {
namespace testing {

struct PeerStep {
    enum Kind {
        ReadRequest,         // read a request header (and a Content-Length body); recorded
        Send,                // write `bytes`
        Stall,               // wait `duration`, or until the peer is destroyed when it is 0
        Close,               // TLS close_notify (when TLS), then shut down and close the socket
        CloseWithoutNotify,  // close the TCP socket at once, even under TLS
        Reset,               // abort the connection with an RST
        ReadBytes,           // read exactly `count` bytes (binary protocols); recorded
    };
    Kind kind;
    std::string bytes;
    std::chrono::milliseconds duration{0};
    std::size_t count = 0;
};

[[nodiscard]] PeerStep readRequest();
[[nodiscard]] PeerStep send(std::string bytes);
[[nodiscard]] PeerStep stall(std::chrono::milliseconds duration = std::chrono::milliseconds(0));
[[nodiscard]] PeerStep closeConnection();
[[nodiscard]] PeerStep closeWithoutNotify();
[[nodiscard]] PeerStep resetConnection();
[[nodiscard]] PeerStep readBytes(std::size_t count);

class FakePeer {
public:
    enum class Mode { Tcp, Tls };

    // Listening when the constructor returns. A connection whose script ends is closed as by
    // Close. Throws what asio throws when the port cannot be opened.
    explicit FakePeer(std::vector<PeerStep> script, Mode mode = Mode::Tcp);
    // Closes the listener and every connection and joins the thread.
    ~FakePeer();
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    [[nodiscard]] unsigned short port() const;
    // Request texts read so far, in order. Any thread.
    [[nodiscard]] std::vector<std::string> requests() const;
    // TLS: the server name each client sent ("" for none), in handshake order. Any thread.
    [[nodiscard]] std::vector<std::string> serverNames() const;
    [[nodiscard]] std::size_t connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testing
}  // namespace http
}  // namespace vantel
