/*
 * Tests the TlsSocket transport directly, along with the trust-store sharing of
 * `detail::makeTlsContext`. The fixture builds a verifying client context from the test peers' CA
 * and one TlsSocket. It drives the io_context on the test thread through `runUntil`, which is
 * bounded by kWait. Each helper starts one async operation, stores its result in an optional, and
 * runs the loop until that optional is set; the helpers must run one at a time on that thread. The
 * cases cover record splitting and draining, the three ways a peer can end a connection, handshake
 * alerts, concurrent read and write, socket close and TLS shutdown.
 */
#include "tls_socket.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "fake_peer.h"
#include "peers.h"

namespace vantel {
namespace http {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using detail::TlsSocket;
using namespace testing;

// A bound on waits for events, far beyond a loaded sanitizer run: an operation that never
// completes still fails the test instead of hanging it.
constexpr auto kWait = std::chrono::seconds(120);

// A pattern that shows a misplaced or repeated byte.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// Result of readAll: every byte read, the error that stopped it, and the size of the biggest
// single read.
struct Reading {
    std::string bytes;
    error_code end;
    std::size_t largestRead = 0;
};

// One TlsSocket run on the test thread, trusting the test peers' CA.
class TlsSocketTest : public ::testing::Test {
protected:
    TlsSocketTest() : context_(asio::ssl::context::tls_client) {
        // Verification is on, so the handshake fails unless the peer's certificate chains to the
        // CA file.
        context_.set_verify_mode(asio::ssl::verify_peer);
        context_.load_verify_file(peers().caFile);
        // The socket keeps using context_, which is declared before socket_ and so outlives it.
        socket_ = std::make_unique<TlsSocket>(io_, context_);
    }

    // Runs the io_context until `done` holds, bounded in time.
    void runUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + kWait;
        // A previous run may have stopped the io_context after running out of work, and asio needs
        // restart() before it runs again.
        io_.restart();
        while (!done() && std::chrono::steady_clock::now() < until)
            io_.run_one_for(std::chrono::milliseconds(100));
        // A failed ASSERT only leaves this helper, so callers fall back to timed_out through
        // value_or.
        ASSERT_TRUE(done()) << "the operation never completed";
    }

    error_code connect(unsigned short port, const std::string& name = "localhost") {
        // A blocking TCP connect on the lowest layer; only the TLS handshake is asynchronous.
        socket_->next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
        // The peer name is set before the handshake starts.
        socket_->setPeerName(name);
        std::optional<error_code> result;
        socket_->asyncHandshake([&](const error_code& error) { result = error; });
        runUntil([&] { return result.has_value(); });
        return result.value_or(asio::error::timed_out);
    }

    error_code write(const std::string& bytes) {
        std::optional<error_code> result;
        // async_write completes only after all of `bytes` is written or an error occurs.
        asio::async_write(*socket_, asio::buffer(bytes), [&](const error_code& error, std::size_t) { result = error; });
        runUntil([&] { return result.has_value(); });
        return result.value_or(asio::error::timed_out);
    }

    // One read into `piece` bytes: its error and its bytes.
    std::pair<error_code, std::string> readOnce(std::size_t piece) {
        std::vector<char> buffer(piece);
        std::optional<std::pair<error_code, std::size_t>> result;
        socket_->async_read_some(asio::buffer(buffer), [&](const error_code& error, std::size_t bytes) {
            result.emplace(error, bytes);
        });
        runUntil([&] { return result.has_value(); });
        if (!result)
            return {asio::error::timed_out, ""};
        // Only the first `bytes` bytes of the buffer came from this read.
        return {result->first, std::string(buffer.data(), result->second)};
    }

    // Reads in pieces of `piece` bytes until a read fails.
    Reading readAll(std::size_t piece) {
        Reading reading;
        for (;;) {
            const auto [error, bytes] = readOnce(piece);
            // Bytes from the failing read are kept as well, so nothing delivered alongside an
            // error is lost.
            reading.bytes += bytes;
            reading.largestRead = std::max(reading.largestRead, bytes.size());
            if (error) {
                reading.end = error;
                return reading;
            }
        }
    }

    asio::io_context io_;
    asio::ssl::context context_;
    std::unique_ptr<TlsSocket> socket_;
};

// Marks the bool a trust store carries at `storeFlagIndex()` when OpenSSL frees the store.
void markFreed(void*, void* flag, CRYPTO_EX_DATA*, int, long, void*) {
    if (flag)
        *static_cast<bool*>(flag) = true;
}

int storeFlagIndex() {
    // Function-local static, so the index is registered once per process and shared by every call.
    static const int index = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, markFreed);
    return index;
}

// Contexts share the store of unchanged files; once a file changes, the store read before goes
// with the last context that uses it, so a long-running client does not keep every store.
TEST(TrustStoreCache, ReplacedStoreGoesWithItsLastContext) {
    // A fresh folder, so the cache never sees this file from an earlier run.
    const auto folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vantel-ca-%%%%-%%%%");
    boost::filesystem::create_directories(folder);
    const std::string caFile = (folder / "ca.pem").string();
    boost::filesystem::copy_file(peers().caFile, caFile);
    bool freed = false;
    auto first = detail::makeTlsContext(caFile);
    X509_STORE* store = SSL_CTX_get_cert_store(first->native_handle());
    ASSERT_EQ(X509_STORE_set_ex_data(store, storeFlagIndex(), &freed), 1);
    // A second context built from the unchanged file shares the first one's store.
    EXPECT_EQ(SSL_CTX_get_cert_store(detail::makeTlsContext(caFile)->native_handle()), store);
    EXPECT_FALSE(freed);
    // Appending a newline changes the file while its certificates stay the same; a new store is
    // still expected.
    std::ofstream(caFile, std::ios::app) << "\n";
    auto replaced = detail::makeTlsContext(caFile);
    EXPECT_NE(SSL_CTX_get_cert_store(replaced->native_handle()), store);
    EXPECT_FALSE(freed) << "still used by the first context";
    // Dropping the first context releases the last reference to the old store, so its free
    // callback runs.
    first.reset();
    EXPECT_TRUE(freed);
    boost::system::error_code ignored;
    boost::filesystem::remove_all(folder, ignored);
}

TEST_F(TlsSocketTest, RecordsLargerThanAReadArriveWholeInReadSizedPieces) {
    const std::string body = pattern(100000);  // several full 16 KiB records
    // The peer reads "ping", sends 100000 bytes and then closes with close_notify.
    FakePeer peer({readBytes(4), send(body), closeConnection()}, FakePeer::Mode::Tls);
    ASSERT_EQ(connect(peer.port()), error_code());
    ASSERT_EQ(write("ping"), error_code());
    const Reading reading = readAll(1000);
    EXPECT_EQ(reading.end, asio::error::eof) << reading.end.message();
    EXPECT_EQ(reading.bytes, body);
    // 1000 is the cap, so each 16 KiB record is handed over in several reads.
    EXPECT_EQ(reading.largestRead, 1000u);
    EXPECT_EQ(peer.requests(), std::vector<std::string>{"ping"});
}

TEST_F(TlsSocketTest, OneReadTakesEveryRecordTheSocketHolds) {
    // "x" first, so the server's session tickets are read before the records that count.
    std::vector<PeerStep> script{readBytes(4), send("x"), readBytes(4)};
    std::string sent;
    for (int i = 0; i < 20; ++i) {
        // 20 sends of 100 bytes each, 'a' through 't', so 2000 bytes in 20 records.
        script.push_back(send(std::string(100, static_cast<char>('a' + i))));  // a record each
        sent += script.back().bytes;
    }
    script.push_back(stall());
    FakePeer peer(script, FakePeer::Mode::Tls);
    ASSERT_EQ(connect(peer.port()), error_code());
    ASSERT_EQ(write("ping"), error_code());
    EXPECT_EQ(readOnce(1), std::make_pair(error_code(), std::string("x")));
    ASSERT_EQ(write("pong"), error_code());
    // Every record is in the socket before the read: a TLS 1.3 record adds 22 bytes.
    const std::size_t all = sent.size() + 20 * 22;
    // Waits at most 200 * 10 ms for the records to arrive.
    for (int i = 0; i < 200 && socket_->next_layer().available() < all; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(socket_->next_layer().available(), all);
    // A single large read must return all 2000 bytes, so the socket keeps decrypting records
    // already buffered instead of returning after the first one.
    EXPECT_EQ(readOnce(65536), std::make_pair(error_code(), sent));
}

struct EndCase {
    const char* name;
    // The peer's last script step after "abcde".
    PeerStep end;
    // The error that must end the reads.
    error_code expected;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class TlsSocketEnd : public TlsSocketTest, public ::testing::WithParamInterface<EndCase> {};

// The bytes before the end come first, then the end as the peer made it.
TEST_P(TlsSocketEnd, FollowsTheBytesAsThePeerEnds) {
    FakePeer peer({readBytes(4), send("abcde"), GetParam().end}, FakePeer::Mode::Tls);
    ASSERT_EQ(connect(peer.port()), error_code());
    ASSERT_EQ(write("ping"), error_code());
    const Reading reading = readAll(4096);
    EXPECT_EQ(reading.bytes, "abcde");
    EXPECT_EQ(reading.end, GetParam().expected) << reading.end.message();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, TlsSocketEnd,
    ::testing::Values(EndCase{"close_notify", closeConnection(), asio::error::eof},
                      EndCase{"without_close_notify", closeWithoutNotify(), asio::ssl::error::stream_truncated},
                      EndCase{"reset", resetConnection(), asio::error::connection_reset}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(TlsSocketTest, PeerAlertFailsTheHandshakeInTheSslCategory) {
    // A plain TCP peer that answers the ClientHello's record header with a fatal
    // handshake_failure alert.
    FakePeer peer({readBytes(5), send(std::string("\x15\x03\x03\x00\x02\x02\x28", 7)), stall()});
    const error_code error = connect(peer.port());
    // The handshake error must be in the SSL category, and its value carries the OpenSSL reason
    // code.
    EXPECT_EQ(&error.category(), &asio::error::get_ssl_category()) << error.message();
    EXPECT_EQ(ERR_GET_REASON(static_cast<unsigned long>(error.value())), SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE)
        << error.message();
}

TEST_F(TlsSocketTest, ReadAndWriteRunAtOnceOnOneStream) {
    // 1 MiB.
    const std::string upload = pattern(1 << 20);  // more than the socket buffers take at once
    // The peer answers only after reading the whole upload, so the write must make progress while
    // the read is pending.
    FakePeer peer({readBytes(upload.size()), send("done"), closeConnection()}, FakePeer::Mode::Tls);
    ASSERT_EQ(connect(peer.port()), error_code());
    std::string received;
    std::vector<char> buffer(4096);
    std::optional<error_code> readEnd;
    // Re-arms itself after each successful read, so a read stays pending for the whole upload.
    std::function<void()> readNext = [&] {
        socket_->async_read_some(asio::buffer(buffer), [&](const error_code& error, std::size_t bytes) {
            received.append(buffer.data(), bytes);
            if (error)
                readEnd = error;
            else
                readNext();
        });
    };
    readNext();  // pending before the first byte goes out
    std::optional<std::pair<error_code, std::size_t>> written;
    asio::async_write(*socket_, asio::buffer(upload),
                      [&](const error_code& error, std::size_t bytes) { written.emplace(error, bytes); });
    // Waits for both operations, since either one can finish first.
    runUntil([&] { return written.has_value() && readEnd.has_value(); });
    ASSERT_TRUE(written && readEnd);
    EXPECT_EQ(written->first, error_code());
    EXPECT_EQ(written->second, upload.size());
    EXPECT_EQ(received, "done");
    EXPECT_EQ(*readEnd, asio::error::eof) << readEnd->message();
    ASSERT_EQ(peer.requests().size(), 1u);
    // Compared with == inside EXPECT_TRUE, so a failure does not print both 1 MiB strings.
    EXPECT_TRUE(peer.requests()[0] == upload);
}

TEST_F(TlsSocketTest, ClosingTheSocketEndsAPendingReadAndRefusesTheNext) {
    FakePeer peer({stall()}, FakePeer::Mode::Tls);
    ASSERT_EQ(connect(peer.port()), error_code());
    char byte = 0;
    std::optional<error_code> first;
    socket_->async_read_some(asio::buffer(&byte, 1), [&](const error_code& error, std::size_t) { first = error; });
    io_.restart();
    // poll runs only handlers that are already ready and never blocks, so the read must still be
    // pending afterwards.
    io_.poll();
    EXPECT_FALSE(first.has_value());
    // Closes the TCP layer directly, without any TLS shutdown.
    socket_->next_layer().close();
    runUntil([&] { return first.has_value(); });
    EXPECT_EQ(first.value_or(error_code()), asio::error::operation_aborted);
    std::optional<error_code> second;
    socket_->async_read_some(asio::buffer(&byte, 1), [&](const error_code& error, std::size_t) { second = error; });
    runUntil([&] { return second.has_value(); });
    // Once the descriptor is closed, a new read fails with bad_descriptor instead of waiting.
    EXPECT_EQ(second.value_or(error_code()), asio::error::bad_descriptor);
}

TEST_F(TlsSocketTest, ShutdownExchangesCloseNotifyWithThePeer) {
    FakePeer peer({readBytes(4), closeConnection()}, FakePeer::Mode::Tls);
    ASSERT_EQ(connect(peer.port()), error_code());
    ASSERT_EQ(write("ping"), error_code());
    std::optional<error_code> result;
    // The peer answers with its own close_notify after reading "ping".
    socket_->asyncShutdown([&](const error_code& error) { result = error; });
    runUntil([&] { return result.has_value(); });
    EXPECT_EQ(result.value_or(asio::error::timed_out), error_code());
    // The received-shutdown bit shows that the peer's close_notify was actually read, not just
    // that ours was sent.
    EXPECT_TRUE(SSL_get_shutdown(socket_->native_handle()) & SSL_RECEIVED_SHUTDOWN);
}

}  // namespace
}  // namespace http
}  // namespace vantel
