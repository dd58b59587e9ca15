#include "http/http_stream.h"

#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>

#include "fake_peer.h"
#include "log_capture.h"
#include "log/channel_log.h"
#include "http/http_errors.h"
#include "transport_harness.h"
#include "stream_state.h"
#include "transport_log.h"

namespace vantel {
namespace http {
namespace {

using namespace testing;
namespace bhttp = boost::beast::http;

TEST_F(TransportTest, NotFoundOpensWithItsStatus) {
    const Tree tree = urlOptions("http", peers().host, peers().httpPort, "/status/404");
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(openStream(stream, tree), error_code());
    EXPECT_EQ(stream->result(), 404u);
    EXPECT_EQ(stream->transparent(), true);
}

TEST_F(TransportTest, RefusedConnectionIsSystem111AndTheStreamIsSpent) {
    const Tree tree = urlOptions("http", "127.0.0.1", closedPort(), "/");
    auto stream = makeStream(io(), tree);
    const error_code error = openStream(stream, tree);
    EXPECT_EQ(error, error_code(ECONNREFUSED, boost::system::system_category())) << error.message();
    // The failed attempt leaves the socket open, so the stream cannot be opened again.
    EXPECT_EQ(openStream(stream, tree), boost::asio::error::already_open);
}

TEST_F(TransportTest, ConnectedSocketHasNoDelay) {
    const Tree tree = urlOptions("http", peers().host, peers().httpPort, "/files/small.txt");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    std::promise<bool> noDelay;
    boost::asio::post(io(), [&] {
        boost::asio::ip::tcp::no_delay option;
        stream->state().socket().get_option(option);
        noDelay.set_value(option.value());
    });
    EXPECT_TRUE(noDelay.get_future().get());
}

// Server name indication carries names only; an address literal is checked against the
// certificate's IP names instead.
struct SniCase {
    const char* host;
    const char* serverName;
};

class ServerName : public TransportTest, public ::testing::WithParamInterface<SniCase> {};

TEST_P(ServerName, IsSentForNamesOnly) {
    FakePeer peer({readRequest(), send("HTTP/1.1 204 No Content\r\n\r\n")}, FakePeer::Mode::Tls);
    const Tree tree = urlOptions("https", GetParam().host, peer.port(), "/");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    EXPECT_EQ(stream->result(), 204u);
    EXPECT_EQ(peer.serverNames(), std::vector<std::string>{GetParam().serverName});
}

INSTANTIATE_TEST_SUITE_P(Hosts, ServerName,
                         ::testing::Values(SniCase{"localhost", "localhost"}, SniCase{"127.0.0.1", ""}));

TEST_F(TransportTest, OversizedHeaderOverflowsTheReadBuffer) {
    const std::string header = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(40 * 1024, 'a') + "\r\n\r\n";
    FakePeer peer({readRequest(), send(header), stall()});
    const Tree tree = urlOptions("http", "127.0.0.1", peer.port(), "/");
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(openStream(stream, tree), bhttp::error::buffer_overflow);
    stream->closeSocket();
}

// An io_context that stays busy past the two-second wait: the callers' tasks run on their own
// threads, once, and the copies posted for the io_context find them taken, even when the stream
// they would touch has gone meanwhile.
TEST(RunOnIoThread, TaskRunsOnceWhenTheIoThreadIsBusy) {
    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);
    std::thread ioThread([&io] { io.run(); });
    boost::asio::post(io, [] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
    const Tree tree = urlOptions("http", "127.0.0.1", 1, "/");
    auto kept = makeStream(io, tree);
    auto gone = makeStream(io, tree);
    std::atomic<int> runs{0};
    std::thread closer([&gone] {
        EXPECT_EQ(gone->closeSocket(), error_code());
        gone.reset();
    });
    const bool open = detail::runOnIoThread(kept->state(), [&runs, &kept] {
        ++runs;
        return kept->state().socket().is_open();
    });
    closer.join();
    EXPECT_FALSE(open);
    EXPECT_EQ(runs, 1);
    work.reset();
    ioThread.join();
    EXPECT_EQ(runs, 1);
}

// A task that throws on the io_context's thread hands its exception to the caller, which would
// otherwise wait for a result that never comes.
TEST(RunOnIoThread, ExceptionOnTheIoThreadReachesTheCaller) {
    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);
    std::thread ioThread([&io] { io.run(); });
    auto stream = makeStream(io, urlOptions("http", "127.0.0.1", 1, "/"));
    std::atomic<int> runs{0};
    EXPECT_THROW(detail::runOnIoThread(stream->state(),
                                       [&runs]() -> bool {
                                           ++runs;
                                           throw std::runtime_error("refused");
                                       }),
                 std::runtime_error);
    work.reset();
    ioThread.join();
    EXPECT_EQ(runs, 1);
}

TEST_F(TransportTest, SecondOpenOfAStreamIsRefused) {
    const Tree tree = urlOptions("http", peers().host, peers().httpPort, "/files/small.txt");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    EXPECT_EQ(openStream(stream, tree), boost::asio::error::already_open);
    EXPECT_EQ(stream->closeSocket(), error_code());
    EXPECT_EQ(openStream(stream, tree), error_code(EINPROGRESS, boost::system::system_category()));
}

struct RefusedOption {
    const char* name;
    const char* path;
    const char* value;
};

void PrintTo(const RefusedOption& c, std::ostream* out) {
    *out << c.name;
}

class RefusedRequest : public TransportTest, public ::testing::WithParamInterface<RefusedOption> {};

TEST_P(RefusedRequest, CompletesTheOpenWithAnError) {
    Tree tree = urlOptions("http", peers().host, peers().httpPort, "/echo");
    tree.put(GetParam().path, GetParam().value);
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(openStream(stream, tree), boost::system::errc::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Options, RefusedRequest,
                         ::testing::Values(RefusedOption{"crlf_in_field", "additional.X-Evil", "1\r\nX-Injected: 1"},
                                           RefusedOption{"method_names_no_verb", "method", "0"},
                                           RefusedOption{"method_past_the_last_verb", "method", "1000"}),
                         [](const ::testing::TestParamInfo<RefusedOption>& info) { return std::string(info.param.name); });

TEST_F(TransportTest, OpenOfAReleasedStreamEndsWithBadDescriptor) {
    const Tree tree = urlOptions("http", peers().host, peers().httpPort, "/");
    auto stream = makeStream(io(), tree);
    std::promise<void> release;
    boost::asio::post(io(), [gate = release.get_future().share()] { gate.wait(); });
    std::promise<error_code> opened;
    stream->open("127.0.0.1", "80", "/", [&](const error_code& error) { opened.set_value(error); });
    stream.reset();  // the launch, queued behind the gate, finds no stream
    release.set_value();
    auto result = opened.get_future();
    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(result.get(), boost::asio::error::bad_descriptor);
}

TEST_F(TransportTest, UnsupportedProxyTypeIsRefused) {
    Tree tree = urlOptions("http", peers().host, peers().httpPort, "/");
    tree.put("proxy", "true");
    tree.put("proxy.type", "4");
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(openStream(stream, tree), error_code(EOPNOTSUPP, boost::system::system_category()));
}

struct TlsFailureCase {
    const char* name;
    std::string host;
    unsigned short Peers::*port;
};

void PrintTo(const TlsFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class TlsVerification : public TransportTest, public ::testing::WithParamInterface<TlsFailureCase> {};

TEST_P(TlsVerification, UntrustedOrMisnamedServersFailInTheSslCategory) {
    const Tree tree = urlOptions("https", GetParam().host, peers().*GetParam().port, "/files/small.txt");
    auto stream = makeStream(io(), tree);
    const error_code error = openStream(stream, tree);
    EXPECT_EQ(&error.category(), &boost::asio::error::get_ssl_category()) << error.category().name();
    EXPECT_EQ(stream->result(), boost::none);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsVerification,
    ::testing::Values(TlsFailureCase{"wrong_name_by_name", "localhost", &Peers::httpsWrongNamePort},
                      TlsFailureCase{"wrong_name_by_address", "127.0.0.1", &Peers::httpsWrongNamePort},
                      TlsFailureCase{"self_signed", "localhost", &Peers::httpsSelfSignedPort}),
    [](const ::testing::TestParamInfo<TlsFailureCase>& info) { return std::string(info.param.name); });

TEST_F(TransportTest, HttpsToAnAddressLiteralVerifiesItsIpName) {
    const Tree tree = urlOptions("https", "127.0.0.1", peers().httpsPort, "/files/small.txt");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    EXPECT_EQ(readBody(stream).bytes, readFile(peers().docroot + "/files/small.txt"));
}

TEST(TransportCaFile, ExtraCaFileIsTrustedWithoutTheEnvironment) {
    ::unsetenv("SSL_CERT_FILE");
    auto thread = IoContextWithThread::create({});
    Tree tree = urlOptions("https", "localhost", peers().httpsPort, "/files/small.txt");
    auto untrusted = makeStream(thread->ioContext(), tree);
    EXPECT_EQ(&openStream(untrusted, tree).category(), &boost::asio::error::get_ssl_category());
    tree.put("ca_file", peers().caFile);
    auto trusted = makeStream(thread->ioContext(), tree);
    EXPECT_EQ(openStream(trusted, tree), error_code());
}

// Connections share the trust read from a CA file, until the file is rewritten.
TEST(TransportCaFile, RewrittenCaFileIsReadAnew) {
    ::unsetenv("SSL_CERT_FILE");
    const std::string path = ::testing::TempDir() + "sonvex-ca-" + std::to_string(::getpid()) + ".pem";
    const auto write = [&](const std::string& from) { std::ofstream(path, std::ios::trunc) << readFile(from); };
    auto thread = IoContextWithThread::create({});
    Tree tree = urlOptions("https", "localhost", peers().httpsPort, "/files/small.txt");
    tree.put("ca_file", path);

    write(peers().serverCert);  // a certificate, but not the one that signed the server's
    for (int i = 0; i < 2; ++i) {
        auto stream = makeStream(thread->ioContext(), tree);
        EXPECT_EQ(&openStream(stream, tree).category(), &boost::asio::error::get_ssl_category());
    }
    write(peers().caFile);
    auto trusted = makeStream(thread->ioContext(), tree);
    EXPECT_EQ(openStream(trusted, tree), error_code());
    ::unlink(path.c_str());
}

TEST_F(TransportTest, TlsCloseWaitsBoundedForAPeerThatNeverAnswers) {
    FakePeer peer({readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), stall()}, FakePeer::Mode::Tls);
    const Tree tree = urlOptions("https", "localhost", peer.port(), "/");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    std::promise<error_code> closed;
    stream->close([&](const error_code& error) { closed.set_value(error); });
    auto result = closed.get_future();
    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(result.get(), error_code());
    EXPECT_FALSE(stream->isOpen());

    std::promise<error_code> again;
    stream->close([&](const error_code& error) { again.set_value(error); });
    EXPECT_EQ(again.get_future().get(), boost::asio::error::not_connected);
}

// The fake peer plays an HTTP proxy: what reaches it is what a proxy would read.
TEST_F(TransportTest, ProxyGetsTheAbsoluteFormWithoutUserinfoOrFragment) {
    FakePeer proxy({readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    Tree tree = urlOptions("http", "example.invalid", 81, "/p?q=1");
    tree.put("original_url", "http://user:secret@example.invalid:81/p?q=1#part");
    tree.put("proxy", "1");
    tree.put("proxy.type", "0");
    tree.put("proxy.address", "127.0.0.1");
    tree.put("proxy.port", std::to_string(proxy.port()));
    tree.put("proxy.user", "u");
    tree.put("proxy.password", "p");
    auto stream = makeStream(io(), tree);
    ASSERT_EQ(openStream(stream, tree), error_code());
    EXPECT_EQ(stream->transparent(), false);
    ASSERT_EQ(proxy.requests().size(), 1u);
    const std::string request = proxy.requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET http://example.invalid:81/p?q=1 HTTP/1.1");
    EXPECT_NE(request.find("\r\nProxy-Authorization: " + makeBasicCredentials("u", "p") + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nHost: example.invalid:81\r\n"), std::string::npos);
}

// tinyproxy from the fixture, with BasicAuth.
struct ProxyCase {
    const char* name;
    const char* scheme;
    bool withUser;
    bool rightPassword;
    error_code open;
    boost::optional<unsigned> status;
};

void PrintTo(const ProxyCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpProxy : public TransportTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(HttpProxy, CarriesTheRequestOrItsRefusal) {
    ASSERT_NE(peers().httpProxyPort, 0);
    const bool tls = std::string(GetParam().scheme) == "https";
    Tree tree = urlOptions(GetParam().scheme, tls ? "localhost" : peers().host,
                           tls ? peers().httpsPort : peers().httpPort, "/files/small.txt");
    tree.put("proxy", "1");
    tree.put("proxy.address", "127.0.0.1");
    tree.put("proxy.port", std::to_string(peers().httpProxyPort));
    if (GetParam().withUser) {
        tree.put("proxy.user", peers().httpProxyUser);
        tree.put("proxy.password", GetParam().rightPassword ? peers().httpProxyPassword : "wrong");
    }
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(openStream(stream, tree), GetParam().open);
    EXPECT_EQ(stream->result(), GetParam().status);
    if (GetParam().status == 200u) {
        EXPECT_EQ(stream->transparent(), tls);
        EXPECT_EQ(readBody(stream).bytes, readFile(peers().docroot + "/files/small.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tinyproxy, HttpProxy,
    ::testing::Values(ProxyCase{"http_get", "http", true, true, {}, 200u},
                      ProxyCase{"http_wrong_password", "http", true, false, {}, 401u},
                      ProxyCase{"http_no_credentials", "http", false, false, {}, 407u},
                      ProxyCase{"https_tunnel", "https", true, true, {}, 200u},
                      ProxyCase{"https_tunnel_wrong_password", "https", true, false,
                                make_error_code(HttpStatus{401}), boost::none},
                      ProxyCase{"https_tunnel_no_credentials", "https", false, false,
                                make_error_code(HttpStatus{407}), boost::none}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

TEST_F(TransportTest, TraceRecordsNeverHoldCredentialsOrCookies) {
    FakePeer proxy({readRequest(), send("HTTP/1.1 200 OK\r\nSet-Cookie: session=s3cr3t-cookie\r\nContent-Length: 0\r\n\r\n")});
    Tree tree = urlOptions("http", "example.invalid", 80, "/");
    tree.put("proxy", "1");
    tree.put("proxy.address", "127.0.0.1");
    tree.put("proxy.port", std::to_string(proxy.port()));
    tree.put("proxy.user", "user");
    tree.put("proxy.password", "pa55word");
    tree.put("additional.Cookie", "id=c00kie-value");
    tree.put("additional.Authorization", "Bearer t0ken");
    LogCapture capture;
    auto stream = makeStream(io(), tree);
    const error_code opened = openStream(stream, tree);
    const std::string logged = capture.text();
    ASSERT_EQ(opened, error_code());
    EXPECT_NE(logged.find("Proxy-Authorization: <hidden>"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Set-Cookie: <hidden>"), std::string::npos) << logged;
    for (const std::string& secret : {makeBasicCredentials("user", "pa55word"), std::string("c00kie-value"),
                                     std::string("t0ken"), std::string("s3cr3t-cookie")})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
}

// The "log" option's level for the channel "http" is what keeps or drops the trace records.
TEST_F(TransportTest, TraceRecordsFollowTheChannelLevel) {
    namespace bl = boost::log;
    bl::core::get()->set_filter([](const bl::attribute_value_set& values) {
        boost::optional<int> severity;
        if (const auto level = bl::extract<bl::trivial::severity_level>("Severity", values))
            severity = static_cast<int>(*level);
        const auto channel = bl::extract<std::string>("Channel", values);
        return log::channel_filter(severity, channel ? &*channel : nullptr, 1);
    });
    for (const int level : {1, 0}) {
        log::set_channel_level("http", level);
        const Tree tree = urlOptions("http", peers().host, peers().httpPort, "/files/small.txt");
        LogCapture capture;
        auto stream = makeStream(io(), tree);
        ASSERT_EQ(openStream(stream, tree), error_code());
        const std::string logged = capture.text();
        EXPECT_EQ(logged.find("emitting request:\nGET /files/small.txt HTTP/1.1") != std::string::npos, level == 0)
            << logged;
        EXPECT_EQ(logged.find("got response:\nHTTP/1.1 200 OK") != std::string::npos, level == 0) << logged;
    }
    bl::core::get()->reset_filter();
}

TEST(TransportLog, SecretsAreHidden) {
    bhttp::request<bhttp::empty_body> request(bhttp::verb::get, "/x", 11);
    request.set(bhttp::field::authorization, "Basic c2VjcmV0");
    request.set(bhttp::field::proxy_authorization, "Basic c2VjcmV0");
    request.set("cookie", "session=secret");
    request.set(bhttp::field::accept, "*/*");
    EXPECT_EQ(detail::headerForLog(request.base()),
              "GET /x HTTP/1.1\r\nAuthorization: <hidden>\r\nProxy-Authorization: <hidden>\r\ncookie: <hidden>\r\n"
              "Accept: */*\r\n");
    bhttp::response<bhttp::empty_body> response(bhttp::status::ok, 11);
    response.insert(bhttp::field::set_cookie, "session=secret");
    response.insert(bhttp::field::content_length, "0");
    EXPECT_EQ(detail::headerForLog(response.base()),
              "HTTP/1.1 200 OK\r\nSet-Cookie: <hidden>\r\nContent-Length: 0\r\n");
}

}  // namespace
}  // namespace http
}  // namespace vantel
