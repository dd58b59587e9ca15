// Feeds the input to a stream's connection through a proxy as the proxy's replies: SOCKS4,
// SOCKS5 without and with user and password, or an HTTP CONNECT tunnel, chosen by the first
// byte; the rest is what the proxy sends. Besides crashes, sanitizer reports and hangs it checks
// that the connection ends exactly once and that a granted SOCKS connection has read the
// proxy's replies exactly: whatever the peer sent after them stays unread.
#include "proxy_connect.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/asio/read.hpp>
#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include "fuzz_support.h"
#include "reply_peer.h"
#include "stream_state.h"

namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using namespace vantel::http::detail;

// What the server says once the proxy has connected: a granted handshake must leave it unread.
const std::string kServerBytes = "\x01server\x02";

// The size of the replies a SOCKS proxy grants with, as RFC 1928 and 1929 (SOCKS5) and SOCKS4
// lay them out, at the start of `bytes`; none when `bytes` end before they do. Worked out
// here from the bytes alone, so that a client reading a byte too many or too few shows.
boost::optional<std::size_t> grantingRepliesSize(int protocol, const std::string& bytes) {
    const auto byte = [&bytes](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    if (protocol == 0)
        return bytes.size() >= 8 ? boost::optional<std::size_t>(8) : boost::none;
    // Method selection; the user and password exchange when asked for with a user set.
    std::size_t size = 2;
    if (bytes.size() < size)
        return boost::none;
    if (protocol == 2 && byte(1) == 2)
        size += 2;
    // VER REP RSV ATYP, the bound address, the port.
    if (bytes.size() < size + 5)
        return boost::none;
    switch (byte(size + 3)) {
    case 1:
        size += 4 + 4 + 2;
        break;
    case 3:
        size += 4 + 1 + byte(size + 4) + 2;
        break;
    case 4:
        size += 4 + 16 + 2;
        break;
    default:
        return boost::none;
    }
    return bytes.size() >= size ? boost::optional<std::size_t>(size) : boost::none;
}

struct Handshake {
    boost::shared_ptr<HttpBase> stream;
    int calls = 0;
    bool done = false;
    std::string rest;  // read after a granted SOCKS handshake, up to the peer's end
};

void end(const std::shared_ptr<Handshake>& handshake) {
    handshake->done = true;
    handshake->stream.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static fuzzing::ReplyPeer peer;
    const int protocol = data[0] % 4;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool socks = protocol < 3;
    const std::string sent = socks ? reply + kServerBytes : reply;
    peer.serve(sent);

    // The options a download writes for its proxy; the dispatcher reads them.
    boost::property_tree::iptree options;
    options.put("proxy", "true");
    options.put("proxy.type", protocol == 0 ? 2 : protocol == 3 ? 1 : 3);
    options.put("proxy.address", "127.0.0.1");
    options.put("proxy.port", std::to_string(peer.port()));
    if (protocol == 2 || (protocol == 3 && (data[0] & 4) != 0)) {
        options.put("proxy.user", "user");
        options.put("proxy.password", "secret");
    }
    auto handshake = std::make_shared<Handshake>();
    // A tunnel is asked for by TLS streams only; the handshake after it is not this target's.
    if (protocol == 3)
        handshake->stream = HttpSStream::create(peer.io(), options);
    else
        handshake->stream = HttpStream::create(peer.io(), options);
    auto handler = [handshake, socks, protocol, sent](const error_code& error) {
        fuzzing::require(++handshake->calls == 1, "the handshake ends exactly once");
        if (error || !socks || !handshake->stream)
            return end(handshake);
        // A short reply takes its end from the server's bytes: the client cannot tell them apart.
        const auto granting = grantingRepliesSize(protocol, sent);
        fuzzing::require(granting.has_value(), "a grant comes with complete replies");
        // The peer ends its side after the input: all that is left on the socket is what
        // follows the replies.
        const std::string expected = sent.substr(*granting);
        asio::async_read(handshake->stream->state().socket(), asio::dynamic_buffer(handshake->rest),
                         [handshake, expected](const error_code& readError, std::size_t) {
                             if (readError == asio::error::eof)
                                 fuzzing::require(handshake->rest == expected,
                                                  "a granted handshake reads the proxy's replies exactly");
                             end(handshake);
                         });
    };
    // Launched on the io_context's thread, as the opening coroutine launches it.
    asio::post(peer.io(), [handshake, protocol, handler] {
        connectStream(handshake->stream, protocol == 0 ? "127.0.0.1" : "example.test", protocol == 3 ? "443" : "80",
                      handler);
    });
    peer.run([&handshake] { return handshake->done; });
    fuzzing::require(handshake->done, "the handshake ends");
    return 0;
}
