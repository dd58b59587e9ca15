/*
 * Checks the scripted FakePeer that the downloader tests rely on, by talking to it over blocking
 * Boost.Asio sockets. A peer replays its script of steps on one connection to its loopback port:
 * read the request, send bytes, reset, end TLS without close_notify, or stall. It also records
 * each request it read. The TLS test checks the peer's certificate against the test CA file and
 * the name "localhost".
 */
#include "fake_peer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "peers.h"

namespace vantel {
namespace http {
namespace testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Reads until the peer ends the stream. The reason for the end lands in error instead of being
// thrown, so each test can assert how the peer closed.
template <class Stream>
std::string readAll(Stream& stream, boost::system::error_code& error) {
    std::string text;
    asio::read(stream, asio::dynamic_buffer(text), error);
    return text;
}

TEST(FakePeer, ReplaysItsBytesAndRecordsTheRequest) {
    FakePeer peer({readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), peer.port()});
    asio::write(socket, asio::buffer(std::string("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody")));
    boost::system::error_code error;
    EXPECT_EQ(readAll(socket, error), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // eof shows that the peer closes the connection in order after its last step.
    EXPECT_EQ(error, asio::error::eof);
    EXPECT_EQ(peer.requests(), std::vector<std::string>{"POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody"});
    EXPECT_EQ(peer.connections(), 1u);
}

TEST(FakePeer, ResetsWhenToldTo) {
    FakePeer peer({readRequest(), send("HTTP/1.1 200 OK\r\n"), resetConnection()});
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), peer.port()});
    asio::write(socket, asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
    boost::system::error_code error;
    std::string text = readAll(socket, error);
    // The partial status line may or may not arrive before the reset, so only the error is
    // checked.
    EXPECT_EQ(error, asio::error::connection_reset);
}

TEST(FakePeer, SpeaksTlsWithTheTestCertificateAndCanSkipCloseNotify) {
    FakePeer peer({readRequest(), send("HTTP/1.1 200 OK\r\n\r\nbody"), closeWithoutNotify()}, FakePeer::Mode::Tls);
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(peers().caFile);
    tls.set_verify_mode(asio::ssl::verify_peer);
    asio::ssl::stream<tcp::socket> stream(io, tls);
    stream.set_verify_callback(asio::ssl::host_name_verification("localhost"));
    stream.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), peer.port()});
    stream.handshake(asio::ssl::stream_base::client);
    asio::write(stream, asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
    boost::system::error_code error;
    EXPECT_EQ(readAll(stream, error), "HTTP/1.1 200 OK\r\n\r\nbody");
    // Asio reports stream_truncated for a TLS stream that ends without close_notify, which is what
    // the closeWithoutNotify step produces. The body is still delivered whole before it.
    EXPECT_EQ(error, asio::ssl::error::stream_truncated);
}

TEST(FakePeer, StallsUntilDestroyed) {
    asio::io_context io;
    tcp::socket socket(io);
    {
        // The peer lives only inside this block. Leaving the block destroys it, which ends the
        // stalled connection so that the read below returns.
        FakePeer peer({stall()});
        socket.connect({asio::ip::make_address("127.0.0.1"), peer.port()});
    }
    boost::system::error_code error;
    EXPECT_EQ(readAll(socket, error), "");
    // An orderly close and a reset are both accepted as the way the destroyed peer's connection
    // ends.
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset) << error.message();
}

}  // namespace
}  // namespace testing
}  // namespace http
}  // namespace vantel
