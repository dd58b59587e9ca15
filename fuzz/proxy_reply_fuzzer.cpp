// Feeds the input to a stream's connection through a proxy as the proxy's replies: SOCKS4,
// SOCKS5 without and with user and password, or an HTTP CONNECT tunnel, chosen by the first
// byte; the rest is what the proxy sends. Besides crashes, sanitizer reports and hangs it checks
// that the connection ends exactly once and that a granted SOCKS connection leaves the bytes
// after the proxy's reply unread, for the server.
#include "proxy_connect.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/asio/read.hpp>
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

struct Handshake {
    boost::shared_ptr<HttpBase> stream;
    int calls = 0;
    bool done = false;
    std::string next;  // read after a granted SOCKS handshake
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
    peer.serve(socks ? reply + kServerBytes : reply);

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
    auto handler = [handshake, socks](const error_code& error) {
        fuzzing::require(++handshake->calls == 1, "the handshake ends exactly once");
        if (error || !socks || !handshake->stream)
            return end(handshake);
        // The proxy's reply is read exactly: what follows is the server's.
        handshake->next.resize(kServerBytes.size());
        asio::async_read(handshake->stream->state().socket(), asio::buffer(handshake->next),
                         [handshake](const error_code& readError, std::size_t) {
                             if (!readError)
                                 fuzzing::require(handshake->next == kServerBytes,
                                                  "a granted handshake leaves the server's bytes unread");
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
