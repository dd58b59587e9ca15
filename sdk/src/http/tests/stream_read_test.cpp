/*
 * Tests how an HttpStream hands over a response body and how it reports the end of that body. The
 * cases cover a large file over plain and TLS connections, a chunked gzip body, bodies with no
 * content, a read before any header, the body size limit, and peers that close or cut the
 * connection mid-body. Each test builds options with `urlOptions`, opens a stream with
 * `makeStream` and `openStream`, and then reads with `readBody` or a `BodyReader`. The resulting
 * `Body` records the error that ended the reads, the bytes read, the largest piece and the number
 * of reads.
 */
#include "http/http_stream.h"

#include <zlib.h>

#include <boost/asio/ssl/error.hpp>

#include "fake_peer.h"
#include "transport_harness.h"

namespace vantel {
namespace http {
namespace {

using namespace testing;
namespace bhttp = boost::beast::http;

class BigFile : public TransportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BigFile, ArrivesWholeIn32KiBPieces) {
    // The parameter chooses the scheme: "https" goes to the name "localhost" on the peers' https
    // port, and anything else goes to the peers' host on the http port.
    const bool tls = std::string(GetParam()) == "https";
    Tree tree = urlOptions(GetParam(), tls ? "localhost" : peers().host, tls ? peers().httpsPort : peers().httpPort,
                           "/files/big.bin");
    // 128 << 20 is 134217728 bytes, which is 128 MiB.
    tree.put("max_body_size", std::to_string(128 << 20));  // above the 64 MiB default
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    ASSERT_EQ(stream->result(), 200u);
    const Body body = readBody(stream);
    EXPECT_EQ(body.end, boost::asio::error::eof);
    // The largest piece must equal 32768 exactly, so reads are capped at 32 KiB and at least one
    // read filled that cap.
    EXPECT_EQ(body.largestPiece, 32768u);
    EXPECT_EQ(body.bytes.size(), peers().files.at("/files/big.bin").size);
    // The size check alone would pass if pieces were reordered or repeated; the hash catches those
    // cases too.
    EXPECT_EQ(sha256Hex(body.bytes), peers().files.at("/files/big.bin").sha256);
    EXPECT_TRUE(stream->messageComplete());
}

INSTANTIATE_TEST_SUITE_P(Schemes, BigFile, ::testing::Values("http", "https"));

// Inflates a complete gzip stream with zlib; 16 + MAX_WBITS makes inflate expect the gzip header
// and trailer. The loop refills the 16 KiB output chunk until inflate stops returning Z_OK.
// Anything other than Z_STREAM_END, such as truncated or non-gzip input, fails the expectation,
// and the partial output is still returned.
std::string gunzip(const std::string& compressed) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    std::string out;
    char chunk[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof(chunk);
        status = inflate(&z, Z_NO_FLUSH);
        // The bytes produced are the chunk size minus the space left; for example, 16384 - 1000
        // leaves 15384 bytes to append.
        out.append(chunk, sizeof(chunk) - z.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

TEST_F(TransportTest, ChunkedGzipBodyArrivesWithoutChunkFraming) {
    const Tree tree = urlOptions("http", peers().host, peers().httpPort, "/gzip/text.txt");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    const HttpHeaders headers = stream->responseHeaders();
    // The wire carries chunk framing and gzip, but only the framing must be gone from the bytes
    // read. gunzip would fail on chunk-size lines, so a match shows de-chunking without
    // decompression.
    EXPECT_EQ(headerValue(headers, "transfer-encoding"), "chunked");
    EXPECT_EQ(headerValue(headers, "content-encoding"), "gzip");
    // Reads in pieces of 1000 bytes.
    const Body body = readBody(stream, 1000);
    EXPECT_EQ(body.end, boost::asio::error::eof);
    EXPECT_EQ(gunzip(body.bytes), readFile(peers().docroot + "/gzip/text.txt"));
}

TEST_F(TransportTest, HeadResponseHasNoBodyToWaitFor) {
    Tree tree = urlOptions("http", peers().host, peers().httpPort, "/files/small.txt");
    // Sets the method option to 3.
    tree.put("method", "3");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    // The header announces 36 bytes, yet the body must be empty and still end with eof.
    EXPECT_EQ(headerValue(stream->responseHeaders(), "content-length"), "36");
    const Body body = readBody(stream);
    EXPECT_EQ(body.end, boost::asio::error::eof);
    EXPECT_EQ(body.bytes, "");
}

TEST_F(TransportTest, EmptyBodyEndsAtOnceAndClosesCleanly) {
    const Tree tree = urlOptions("http", peers().host, peers().httpPort, "/status/204");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    EXPECT_EQ(stream->result(), 204u);
    // A 204 response is complete as soon as the headers are read, before any body read.
    EXPECT_TRUE(stream->messageComplete());
    const Body body = readBody(stream);
    EXPECT_EQ(body.end, boost::asio::error::eof);
    // A single read returns eof at once, with no wait for bytes.
    EXPECT_EQ(body.reads, 1u);

    std::promise<error_code> closed;
    stream->close([&](const error_code& error) { closed.set_value(error); });
    EXPECT_EQ(closed.get_future().get(), error_code());
    EXPECT_FALSE(stream->isOpen());
    std::promise<error_code> again;
    // A second close on a closed stream reports not_connected instead of succeeding again.
    stream->close([&](const error_code& error) { again.set_value(error); });
    EXPECT_EQ(again.get_future().get(), boost::asio::error::not_connected);
}

TEST_F(TransportTest, ReadBeforeAnyHeaderIsNotConnected) {
    auto stream = makeStream(io(), urlOptions("http", peers().host, peers().httpPort, "/"));
    // No status exists before the stream is opened, and reading then fails with not_connected.
    EXPECT_EQ(stream->result(), boost::none);
    const Body body = readBody(stream);
    EXPECT_EQ(body.end, boost::asio::error::not_connected);
    EXPECT_EQ(body.bytes, "");
}

TEST_F(TransportTest, BodyLargerThanTheLimitIsRefused) {
    Tree tree = urlOptions("http", peers().host, peers().httpPort, "/files/small.txt");
    tree.put("max_body_size", "10");
    auto announced = makeStream(io(), tree);
    // small.txt announces 36 bytes against a limit of 10, so the refusal comes from the header at
    // open time.
    EXPECT_EQ(openStream(announced, tree), bhttp::error::body_limit);

    // The chunked response announces no length, so it opens normally and the limit of 100 is only
    // hit while the body is counted.
    Tree chunked = urlOptions("http", peers().host, peers().httpPort, "/gzip/text.txt");
    chunked.put("max_body_size", "100");
    auto counted = makeStream(io(), chunked);
    ASSERT_EQ(openStream(counted, chunked), error_code());
    EXPECT_EQ(readBody(counted).end, bhttp::error::body_limit);
}

// How a plain peer that closes the connection ends the body, by its framing; pieces of 4 bytes,
// so the bodies span several reads.
struct ClosingCase {
    // Case name, used as the test suffix and by PrintTo.
    const char* name;
    std::string response;
    // The max_body_size option, as a string.
    const char* maxBodySize;
    // The error expected to end the reads.
    error_code end;
    std::string body;
    // The expected value of messageComplete after the reads.
    bool complete;
};

// Lets gtest print a case by its name instead of dumping the raw response.
void PrintTo(const ClosingCase& c, std::ostream* out) {
    *out << c.name;
}

class PeerCloses : public TransportTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(PeerCloses, EndsTheBodyByItsFraming) {
    // The peer reads the request, sends the whole response, waits 50 ms, and then closes.
    FakePeer peer({readRequest(), send(GetParam().response), stall(std::chrono::milliseconds(50)), closeConnection()});
    Tree tree = urlOptions("http", "127.0.0.1", peer.port(), "/");
    tree.put("max_body_size", GetParam().maxBodySize);
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    const Body body = readBody(stream, 4);
    EXPECT_EQ(body.end, GetParam().end) << body.end.message();
    EXPECT_EQ(body.bytes, GetParam().body);
    EXPECT_EQ(stream->messageComplete(), GetParam().complete);
}

// With 4-byte pieces and a 10-byte close-delimited body, a limit of 10 still ends in eof. A limit
// of 9 delivers "0123" and "4567" (8 bytes) and then refuses the rest. A Content-Length of 20 with
// 10 bytes sent is partial. A Content-Length of 6 stops at "012345" and ignores the extra bytes.
INSTANTIATE_TEST_SUITE_P(
    Framing, PeerCloses,
    ::testing::Values(
        ClosingCase{"close_delimited", "HTTP/1.1 200 OK\r\n\r\n0123456789", "100", boost::asio::error::eof,
                    "0123456789", true},
        ClosingCase{"close_delimited_at_the_limit", "HTTP/1.1 200 OK\r\n\r\n0123456789", "10",
                    boost::asio::error::eof, "0123456789", true},
        ClosingCase{"close_delimited_over_the_limit", "HTTP/1.1 200 OK\r\n\r\n0123456789", "9",
                    bhttp::error::body_limit, "01234567", false},
        ClosingCase{"inside_content_length", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n0123456789", "100",
                    bhttp::error::partial_message, "0123456789", false},
        ClosingCase{"bytes_past_content_length", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n0123456789",
                    "100", boost::asio::error::eof, "012345", true}),
    [](const ::testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

TEST_F(TransportTest, ClosingTheSocketDuringAReadAbortsIt) {
    // The response announces 100 bytes but sends 10, and the peer then stalls, so the next read
    // stays pending.
    FakePeer peer({readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"), stall()});
    const Tree tree = urlOptions("http", "127.0.0.1", peer.port(), "/");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    // Reads in pieces of 32768 bytes; the future is taken before start() so no result can be
    // missed.
    auto reader = std::make_shared<BodyReader>(stream, 32768);
    auto result = reader->result();
    reader->start();
    // The 10 bytes at hand go on at once; the read after them waits until the close ends it.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Closing the socket is the only thing that ends the pending read.
    EXPECT_EQ(stream->closeSocket(), error_code());
    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    const Body body = result.get();
    EXPECT_EQ(body.end, boost::asio::error::operation_aborted);
    EXPECT_EQ(body.bytes, "0123456789");
    // Two reads: one delivers the 10 bytes and the other is aborted by the close.
    EXPECT_EQ(body.reads, 2u);
    EXPECT_FALSE(stream->isOpen());
}

// How a TLS peer that leaves without close_notify ends the body, by its framing.
struct TruncationCase {
    const char* name;
    std::string response;
    // The error expected to end the reads.
    error_code end;
    std::string body;
    // The expected value of messageComplete.
    bool complete;
};

void PrintTo(const TruncationCase& c, std::ostream* out) {
    *out << c.name;
}

class TlsTruncation : public TransportTest, public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(TlsTruncation, EndsTheBodyByItsFraming) {
    // The peer sends the response and then drops the TLS connection without close_notify.
    FakePeer peer({readRequest(), send(GetParam().response), closeWithoutNotify()}, FakePeer::Mode::Tls);
    const Tree tree = urlOptions("https", "localhost", peer.port(), "/");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    const Body body = readBody(stream);
    EXPECT_EQ(body.end, GetParam().end) << body.end.message();
    EXPECT_EQ(body.bytes, GetParam().body);
    EXPECT_EQ(stream->messageComplete(), GetParam().complete);
}

// Length and chunked framing show where the body stops, so a cut inside them is partial_message
// and a cut after a complete length is a normal eof. Close-delimited bodies end only at the close,
// and without close_notify that end is reported as stream_truncated.
INSTANTIATE_TEST_SUITE_P(
    Framing, TlsTruncation,
    ::testing::Values(
        TruncationCase{"inside_content_length", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n0123456789",
                       bhttp::error::partial_message, "0123456789", false},
        TruncationCase{"inside_chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n",
                       bhttp::error::partial_message, "abcde", false},
        TruncationCase{"close_delimited", "HTTP/1.1 200 OK\r\n\r\nabcde", boost::asio::ssl::error::stream_truncated,
                       "abcde", false},
        TruncationCase{"after_complete_length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde",
                       boost::asio::error::eof, "abcde", true}),
    [](const ::testing::TestParamInfo<TruncationCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace http
}  // namespace vantel
