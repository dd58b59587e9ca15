/*
 * Drives the proxy handshakes of detail::connectStream against a scripted FakePeer and checks the
 * exact bytes sent, the error code reported and what is left unread on the socket. Each test
 * builds an option tree with proxied(), makes a stream and runs connect() on the IO thread.
 * connect() also asserts that the handler fires exactly once and never synchronously from inside
 * the launch. Parameterized suites cover SOCKS4 replies and name resolution, SOCKS5 method,
 * authentication and connect exchanges, CONNECT tunnel responses, and refusals raised before any
 * socket opens. A final test checks that credentials stay out of the captured output.
 */
#include "proxy_connect.h"

#include <atomic>

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/http/error.hpp>

#include "capture_output.h"
#include "fake_peer.h"
#include "http/http_connection_settings.h"
#include "http/http_errors.h"
#include "stream_state.h"
#include "transport_harness.h"

namespace vantel {
namespace http {
namespace {

using namespace testing;

// Wraps a plain errno value such as ENOPROTOOPT in the system category, matching how the handshake
// reports such failures.
error_code systemError(int value) {
    return {value, boost::system::system_category()};
}

// Reads two hex digits at offsets 0, 3, 6 and so on, so "00 5a 00" gives three bytes; a trailing
// lone digit is dropped by the at + 1 < size check.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 3)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// Uses the same hex formatter as the connection code, so expected requests can be compared as
// spaced hex text.
std::string toHex(const std::string& bytes) {
    return detail::hexBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::string> toHex(const std::vector<std::string>& messages) {
    std::vector<std::string> hex;
    for (const auto& message : messages)
        hex.push_back(toHex(message));
    return hex;
}

// The options of a URL on `host` and `service`, through the proxy on the fake peer.
Tree proxied(const std::string& scheme, const std::string& host, const std::string& service, int type,
             unsigned short proxyPort) {
    // Scheme, host and service describe the final target; the proxy keys point at the fake peer on
    // loopback.
    Tree tree;
    tree.put("scheme", scheme);
    tree.put("host", host);
    tree.put("service", service);
    tree.put("target", "/");
    tree.put("proxy", "1");
    tree.put("proxy.type", std::to_string(type));
    tree.put("proxy.address", "127.0.0.1");
    tree.put("proxy.port", std::to_string(proxyPort));
    return tree;
}

class ProxyConnectTest : public TransportTest {
protected:
    // Runs the dispatcher on the IO thread as the open does; the handler's code. The handler
    // must come once, and never from inside the launch.
    error_code connect(const boost::shared_ptr<detail::HttpBase>& stream, const Tree& tree) {
        // The promise and flags are shared because the posted lambda and the handler can outlive
        // this frame after a timeout.
        auto done = std::make_shared<std::promise<error_code>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto launching = std::make_shared<std::atomic<bool>>(false);
        auto insideLaunch = std::make_shared<std::atomic<bool>>(false);
        // Posting runs connectStream on the IO thread, as the real open does.
        boost::asio::post(io(), [=] {
            *launching = true;
            detail::connectStream(stream, tree.get<std::string>("host"), tree.get<std::string>("service"),
                                  [=](const error_code& error) {
                                      // If launching is still true, the handler was called
                                      // synchronously from within connectStream, which the test
                                      // forbids.
                                      if (*launching)
                                          *insideLaunch = true;
                                      // Only the first call sets the promise, because a second
                                      // set_value would throw; later calls are only counted and
                                      // then fail the check below.
                                      if (++*calls == 1)
                                          done->set_value(error);
                                  });
            *launching = false;
        });
        auto result = done->get_future();
        // The bounded wait turns a hung handshake into a failure instead of a stuck test.
        if (result.wait_for(kWait) != std::future_status::ready) {
            ADD_FAILURE() << "connect never completed";
            // Returns timed_out so that the caller's comparison with the expected code fails as
            // well.
            return boost::asio::error::timed_out;
        }
        const error_code error = result.get();
        EXPECT_FALSE(*insideLaunch);
        EXPECT_EQ(*calls, 1);
        return error;
    }

    // The next `size` bytes on the stream's socket: what the connection left unread.
    std::string readLeft(const boost::shared_ptr<detail::HttpBase>& stream, std::size_t size) {
        // The buffer is shared so the async read still has valid storage if this call returns
        // early.
        auto bytes = std::make_shared<std::string>(size, '\0');
        auto done = std::make_shared<std::promise<error_code>>();
        boost::asio::post(io(), [=] {
            boost::asio::async_read(stream->state().socket(), boost::asio::buffer(&(*bytes)[0], size),
                                    [=](const error_code& error, std::size_t) { done->set_value(error); });
        });
        auto result = done->get_future();
        if (result.wait_for(kWait) != std::future_status::ready) {
            // On timeout, closing the socket cancels the read, and the wait below keeps the
            // handler from running after the test moves on.
            stream->closeSocket();
            result.wait();
            return "<nothing left>";
        }
        // A failed read yields a marker rather than partial bytes, so a mismatch with kLeft shows
        // clearly.
        return result.get() ? "<read failed>" : *bytes;
    }
};

// Reading this back after the handshake shows that the client consumed exactly the reply and
// nothing past it.
const std::string kLeft = "after";  // what the peer sends after a granting reply

// SOCKS4 replies, to a request for 127.0.0.1:80 from user "u".
struct Socks4Case {
    const char* name;
    std::string reply;  // hex, then the peer stalls
    error_code error;
};

// Makes gtest print only the case name instead of dumping the struct's bytes.
void PrintTo(const Socks4Case& c, std::ostream* out) {
    *out << c.name;
}

class Socks4Grant : public ProxyConnectTest, public ::testing::WithParamInterface<Socks4Case> {};

TEST_P(Socks4Grant, ComesOnlyWith90) {
    // Only granting cases append kLeft after the reply; refusals send nothing more.
    const bool granted = !GetParam().error;
    // Ten bytes is the full request: 8 fixed bytes, the one-byte user "u" and its terminating NUL.
    FakePeer proxy({readBytes(10), send(fromHex(GetParam().reply) + (granted ? kLeft : "")), stall()});
    Tree tree = proxied("http", "127.0.0.1", "http", ProxyType::Socks4, proxy.port());
    tree.put("proxy.user", "u");
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(connect(stream, tree), GetParam().error);
    // The single request must match byte for byte, with the service "http" turned into a port
    // before anything is sent.
    EXPECT_EQ(toHex(proxy.requests()), std::vector<std::string>{"04 01 00 50 7f 00 00 01 75 00"});
    // The stream reports transparent both when the proxy grants and when it refuses.
    EXPECT_EQ(stream->transparent(), true);
    if (granted) {
        EXPECT_EQ(readLeft(stream, kLeft.size()), kLeft);
    }
    stream->closeSocket();
}

error_code socks4(int value) {
    return make_error_code(http::Socks4Reply{value});
}

// Only code 90 grants. Codes 91 to 93 map to Socks4Reply values, while any other code, or a reply
// version byte other than 0, yields ENOPROTOOPT.
INSTANTIATE_TEST_SUITE_P(
    Replies, Socks4Grant,
    ::testing::Values(Socks4Case{"granted_90", "00 5a 00 50 7f 00 00 01", {}},
                      Socks4Case{"rejected_91", "00 5b 00 00 00 00 00 00", socks4(91)},
                      Socks4Case{"no_identd_92", "00 5c 00 00 00 00 00 00", socks4(92)},
                      Socks4Case{"identd_mismatch_93", "00 5d 00 00 00 00 00 00", socks4(93)},
                      Socks4Case{"unknown_94_is_no_grant", "00 5e 00 00 00 00 00 00", systemError(ENOPROTOOPT)},
                      Socks4Case{"zero_is_no_grant", "00 00 00 00 00 00 00 00", systemError(ENOPROTOOPT)},
                      Socks4Case{"version_4_is_no_reply", "04 5a 00 00 00 00 00 00", systemError(ENOPROTOOPT)}),
    [](const ::testing::TestParamInfo<Socks4Case>& info) { return std::string(info.param.name); });

// SOCKS4 carries addresses only: a name is resolved here, and its IPv4 address goes out.
struct Socks4NameCase {
    const char* name;
    std::string host;
    // An empty string means the proxy must receive nothing, because resolution fails before any
    // write.
    std::string request;  // hex; "" when none may be written
    error_code error;
};

void PrintTo(const Socks4NameCase& c, std::ostream* out) {
    *out << c.name;
}

class Socks4Names : public ProxyConnectTest, public ::testing::WithParamInterface<Socks4NameCase> {};

TEST_P(Socks4Names, AreResolvedByTheClient) {
    const Socks4NameCase& c = GetParam();
    // Nine bytes: the 8 fixed request bytes plus the NUL of an empty user id.
    FakePeer proxy({readBytes(9), send(fromHex("00 5a 00 00 00 00 00 00")), stall()});
    // Service "8443" is numeric, so every request carries port 8443 however the host is written.
    const Tree tree = proxied("https", c.host, "8443", ProxyType::Socks4, proxy.port());
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(connect(stream, tree), c.error);
    EXPECT_EQ(toHex(proxy.requests()),
              c.request.empty() ? std::vector<std::string>() : std::vector<std::string>{c.request});
    stream->closeSocket();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Socks4Names,
    ::testing::Values(Socks4NameCase{"localhost", "localhost", "04 01 20 fb 7f 00 00 01 00", {}},
                      Socks4NameCase{"address", "127.0.0.1", "04 01 20 fb 7f 00 00 01 00", {}},
                      Socks4NameCase{"unknown_name", "example.invalid", "", boost::asio::error::host_not_found},
                      Socks4NameCase{"name_of_256", std::string(256, 'h'), "", boost::asio::error::host_not_found}),
    [](const ::testing::TestParamInfo<Socks4NameCase>& info) { return std::string(info.param.name); });

TEST_F(ProxyConnectTest, Socks4ShortReplyIsEndOfFile) {
    // Only 3 of the 8 reply bytes arrive before the peer closes, so the reply read ends in eof.
    FakePeer proxy({readBytes(9), send(fromHex("00 5a 00")), closeConnection()});
    const Tree tree = proxied("http", "127.0.0.1", "80", ProxyType::Socks4, proxy.port());
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(connect(stream, tree), boost::asio::error::eof);
}

// SOCKS5 exchanges: each request the client must send, and the peer's answer to it.
struct Exchange {
    std::string request;  // hex
    std::string reply;    // hex
};

struct Socks5Case {
    const char* name;
    // With a user, the password options are added and the greeting must offer method 2 besides
    // method 0.
    bool withUser;
    std::vector<Exchange> exchanges;
    error_code error;
};

void PrintTo(const Socks5Case& c, std::ostream* out) {
    *out << c.name;
}

// Target example.invalid:80: a name no resolver knows goes to the proxy as ATYP 3.
const std::string kGreeting = "05 01 00";
const std::string kGreetingWithUser = "05 02 00 02";
// The length bytes 04 and 09 are the byte counts of "user" and "secret-pw".
const std::string kAuth = "01 04 " + toHex("user") + " 09 " + toHex("secret-pw");
// 0f is 15, the byte length of "example.invalid", and the name is sent for the proxy to resolve.
const std::string kConnect = "05 01 00 03 0f " + toHex("example.invalid") + " 00 50";
const std::string kBoundV4 = "05 00 00 01 7f 00 00 01 d4 31";

// Builds a ten-byte IPv4 reply with the given REP as the second byte; for example, refusal(5)
// gives "05 05 00 01 00 00 00 00 00 00". Only single-digit values format correctly, which covers 1
// to 8.
std::string refusal(int rep) {
    return "05 0" + std::to_string(rep) + " 00 01 00 00 00 00 00 00";
}

error_code socks5(int value) {
    return make_error_code(Socks5Reply{value});
}

class Socks5Exchange : public ProxyConnectTest, public ::testing::WithParamInterface<Socks5Case> {};

TEST_P(Socks5Exchange, EndsAsTheRepliesSay) {
    const Socks5Case& c = GetParam();
    std::vector<PeerStep> script;
    std::vector<std::string> expected;
    for (const Exchange& exchange : c.exchanges) {
        // Spaced hex of n bytes takes 3n-1 characters, so "05 01 00" (8 characters) reads (8+1)/3
        // = 3 bytes.
        script.push_back(readBytes((exchange.request.size() + 1) / 3));
        script.push_back(send(fromHex(exchange.reply)));
        expected.push_back(exchange.request);
    }
    // Only successful cases get trailing bytes, which readLeft later expects to find unread.
    if (!c.error)
        script.push_back(send(kLeft));
    // A cut reply ends with the connection; every other script leaves it to the client.
    script.push_back(c.error == boost::asio::error::eof ? closeConnection() : stall());
    FakePeer proxy(script);
    Tree tree = proxied("http", "example.invalid", "http", ProxyType::Socks5, proxy.port());
    if (c.withUser) {
        tree.put("proxy.user", "user");
        tree.put("proxy.password", "secret-pw");
    }
    auto stream = makeStream(io(), tree);
    const error_code error = connect(stream, tree);
    // Printing the category and value makes a mismatch readable when the codes differ.
    EXPECT_EQ(error, c.error) << error.category().name() << ":" << error.value();
    EXPECT_EQ(toHex(proxy.requests()), expected);
    if (!c.error) {
        EXPECT_EQ(readLeft(stream, kLeft.size()), kLeft);
    }
    stream->closeSocket();
}

std::vector<Socks5Case> socks5Cases() {
    // ENOPROTOOPT is the outcome here for any reply field the client cannot accept as a valid
    // protocol step.
    const error_code protocol = systemError(ENOPROTOOPT);
    std::vector<Socks5Case> cases{
        {"granted_ipv4", false, {{kGreeting, "05 00"}, {kConnect, kBoundV4}}, {}},
        {"granted_ipv6", false,
         {{kGreeting, "05 00"}, {kConnect, "05 00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 d4 31"}}, {}},
        {"granted_empty_name", false, {{kGreeting, "05 00"}, {kConnect, "05 00 00 03 00 d4 31"}}, {}},
        {"granted_name", false, {{kGreeting, "05 00"}, {kConnect, "05 00 00 03 09 " + toHex("localhost") + " d4 31"}},
         {}},
        {"rep_9_is_no_reply", false, {{kGreeting, "05 00"}, {kConnect, "05 09 00 01 00 00 00 00 00 00"}}, protocol},
        {"version_4_with_rep_0", false, {{kGreeting, "05 00"}, {kConnect, "04" + kBoundV4.substr(2)}}, protocol},
        {"bound_atyp_2", false, {{kGreeting, "05 00"}, {kConnect, "05 00 00 02 00 00 00 00 00 00"}},
         systemError(EOPNOTSUPP)},
        {"no_acceptable_method", false, {{kGreeting, "05 ff"}}, protocol},
        {"user_password_asked_without_user", false, {{kGreeting, "05 02"}}, protocol},
        {"method_not_offered", true, {{kGreetingWithUser, "05 01"}}, protocol},
        {"method_reply_version_4", false, {{kGreeting, "04 00"}}, protocol},
        {"authenticated", true, {{kGreetingWithUser, "05 02"}, {kAuth, "01 00"}, {kConnect, kBoundV4}}, {}},
        {"no_authentication_chosen_with_user", true, {{kGreetingWithUser, "05 00"}, {kConnect, kBoundV4}}, {}},
        {"credentials_refused", true, {{kGreetingWithUser, "05 02"}, {kAuth, "01 01"}},
         boost::system::errc::make_error_code(boost::system::errc::permission_denied)},
        {"auth_reply_version_5", true, {{kGreetingWithUser, "05 02"}, {kAuth, "05 00"}}, protocol},
        {"cut_reply", false, {{kGreeting, "05 00"}, {kConnect, "05 00 00 01 7f"}}, boost::asio::error::eof},
    };
    // Adds one unnamed case for each REP from 1 to 8; each must surface as the Socks5Reply of the
    // same value.
    for (int rep = 1; rep <= 8; ++rep)
        cases.push_back({nullptr, false, {{kGreeting, "05 00"}, {kConnect, refusal(rep)}}, socks5(rep)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Replies, Socks5Exchange, ::testing::ValuesIn(socks5Cases()),
                         [](const ::testing::TestParamInfo<Socks5Case>& info) {
                             // Unnamed cases take their name from the expected code, for example
                             // "rep_5".
                             if (info.param.name)
                                 return std::string(info.param.name);
                             return "rep_" + std::to_string(info.param.error.value());
                         });

TEST_F(ProxyConnectTest, Socks5AuthenticatesWithAUserOf255Bytes) {
    const std::string user(255, 'u');
    // Four bytes is the greeting with a user. 258 is the version byte, the length byte, 255 user
    // bytes and one length byte for the empty password. 22 is kConnect: 4 header bytes, 1 length
    // byte, 15 name bytes and 2 port bytes.
    FakePeer proxy({readBytes(4), send(fromHex("05 02")), readBytes(258), send(fromHex("01 00")), readBytes(22),
                    send(fromHex(kBoundV4)), stall()});
    Tree tree = proxied("http", "example.invalid", "http", ProxyType::Socks5, proxy.port());
    tree.put("proxy.user", user);
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(connect(stream, tree), error_code());
    ASSERT_EQ(proxy.requests().size(), 3u);
    // The user length 255 appears as the byte 0xff, and the absent password goes out as a zero
    // length byte.
    EXPECT_EQ(proxy.requests()[1], std::string("\x01\xff", 2) + user + std::string(1, '\0'));
    stream->closeSocket();
}

// CONNECT answers, to a tunnel for [::1]:443.
struct TunnelCase {
    const char* name;
    std::string response;
    error_code error;
};

void PrintTo(const TunnelCase& c, std::ostream* out) {
    *out << c.name;
}

class TunnelResponse : public ProxyConnectTest, public ::testing::WithParamInterface<TunnelCase> {};

TEST_P(TunnelResponse, AnySuccessStatusOpensTheTunnel) {
    FakePeer proxy({readRequest(), send(GetParam().response), stall()});
    // The IPv6 host must appear bracketed in both the request line and the Host header, and
    // "https" becomes port 443.
    const Tree tree = proxied("https", "::1", "https", ProxyType::HttpConnect, proxy.port());
    auto stream = makeStream(io(), tree);
    const error_code error = connect(stream, tree);
    EXPECT_EQ(error, GetParam().error) << error.category().name() << ":" << error.value();
    EXPECT_EQ(stream->transparent(), true);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0],
              "CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\nProxy-Connection: keep-alive\r\n\r\n");
    stream->closeSocket();
}

error_code status(int value) {
    return make_error_code(HttpStatus{value});
}

// Any status from 200 to 299 opens the tunnel and any other status maps to the HttpStatus of that
// code. An oversized header overflows the parser buffer, bytes arriving right after the response
// give ENOPROTOOPT, and a non-HTTP banner gives bad_version.
INSTANTIATE_TEST_SUITE_P(
    Responses, TunnelResponse,
    ::testing::Values(
        TunnelCase{"established", "HTTP/1.1 200 Connection established\r\n\r\n", {}},
        TunnelCase{"http_1_0_ok", "HTTP/1.0 200 OK\r\n\r\n", {}},
        TunnelCase{"no_content_204", "HTTP/1.1 204 No Content\r\n\r\n", {}},
        TunnelCase{"unnamed_299", "HTTP/1.1 299 Whatever\r\n\r\n", {}},
        TunnelCase{"proxy_auth_407", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n",
                   status(407)},
        TunnelCase{"continue_100", "HTTP/1.1 100 Continue\r\n\r\n", status(100)},
        TunnelCase{"found_302", "HTTP/1.1 302 Found\r\nLocation: /\r\n\r\n", status(302)},
        TunnelCase{"unnamed_600", "HTTP/1.1 600 Beyond\r\n\r\n", status(600)},
        TunnelCase{"header_over_4096", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(5000, 'a') + "\r\n\r\n",
                   boost::beast::http::error::buffer_overflow},
        TunnelCase{"bytes_before_the_server_spoke", "HTTP/1.1 200 OK\r\n\r\nhello", systemError(ENOPROTOOPT)},
        TunnelCase{"not_http", "SSH-2.0-OpenSSH\r\n\r\n", boost::beast::http::error::bad_version}),
    [](const ::testing::TestParamInfo<TunnelCase>& info) { return std::string(info.param.name); });

TEST_F(ProxyConnectTest, TunnelProxyClosingWithoutAnswerIsEndOfStream) {
    // The proxy closes after reading the request, so the response parser sees end_of_stream.
    FakePeer proxy({readRequest(), closeConnection()});
    const Tree tree = proxied("https", "localhost", "8443", ProxyType::HttpConnect, proxy.port());
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(connect(stream, tree), boost::beast::http::error::end_of_stream);
}

TEST_F(ProxyConnectTest, TunnelSendsCredentialsOnlyWithAUser) {
    FakePeer proxy({readRequest(), send("HTTP/1.1 200 OK\r\n\r\n"), stall()});
    Tree tree = proxied("https", "localhost", "8443", ProxyType::Http, proxy.port());
    // A password without a user must not produce any Proxy-Authorization header.
    tree.put("proxy.password", "lonely");
    auto anonymous = makeStream(io(), tree);
    EXPECT_EQ(connect(anonymous, tree), error_code());
    // The same tree with a user added makes the second request carry Basic credentials built from
    // both values.
    tree.put("proxy.user", "user");
    auto named = makeStream(io(), tree);
    EXPECT_EQ(connect(named, tree), error_code());
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests()[0].find("Proxy-Authorization"), std::string::npos);
    EXPECT_NE(proxy.requests()[1].find("\r\nProxy-Authorization: " + makeBasicCredentials("user", "lonely") + "\r\n"),
              std::string::npos);
    anonymous->closeSocket();
    named->closeSocket();
}

// Refusals at launch: nothing reaches the proxy and no socket is opened.
struct RefusalCase {
    const char* name;
    std::string scheme;
    std::string host;
    std::string service;
    int type;
    std::string user;
    std::string password;
    error_code error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class LaunchRefusal : public ProxyConnectTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LaunchRefusal, OpensNoSocket) {
    const RefusalCase& c = GetParam();
    // The peer only stalls; connections() staying at zero proves that the refusal came before any
    // connect.
    FakePeer proxy({stall()});
    Tree tree = proxied(c.scheme, c.host, c.service, c.type, proxy.port());
    tree.put("proxy.user", c.user);
    tree.put("proxy.password", c.password);
    auto stream = makeStream(io(), tree);
    EXPECT_EQ(connect(stream, tree), c.error);
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(proxy.connections(), 0u);
}

// Type values outside the known ones give EOPNOTSUPP. SOCKS5 fields longer than 255 bytes and a
// SOCKS4 user containing a NUL give ENOPROTOOPT. Unknown services and an IPv6 target for SOCKS4
// fail with asio's own codes.
INSTANTIATE_TEST_SUITE_P(
    Options, LaunchRefusal,
    ::testing::Values(
        RefusalCase{"type_4", "http", "127.0.0.1", "80", 4, "", "", systemError(EOPNOTSUPP)},
        RefusalCase{"type_minus_1", "https", "127.0.0.1", "443", -1, "", "", systemError(EOPNOTSUPP)},
        RefusalCase{"socks5_user_256", "http", "127.0.0.1", "80", 3, std::string(256, 'u'), "p",
                    systemError(ENOPROTOOPT)},
        RefusalCase{"socks5_password_256", "http", "127.0.0.1", "80", 3, "u", std::string(256, 'p'),
                    systemError(ENOPROTOOPT)},
        RefusalCase{"socks5_host_256", "http", std::string(256, 'h'), "80", 3, "", "", systemError(ENOPROTOOPT)},
        RefusalCase{"socks5_unknown_service", "http", "127.0.0.1", "gopher", 3, "", "",
                    boost::asio::error::service_not_found},
        RefusalCase{"socks4_ipv6_target", "http", "::1", "80", 2, "", "",
                    boost::asio::error::address_family_not_supported},
        RefusalCase{"socks4_user_with_nul", "http", "127.0.0.1", "80", 2, std::string("a\0b", 3), "",
                    systemError(ENOPROTOOPT)},
        RefusalCase{"tunnel_unknown_service", "https", "localhost", "gopher", 1, "", "",
                    boost::asio::error::service_not_found}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The exchanges are logged, the credentials are not.
TEST_F(ProxyConnectTest, CredentialsNeverReachTheLog) {
    const std::string user = "log-user";
    const std::string password = "log-secret-pw";
    CaptureOutput capture;
    {
        // 3 + 8 + 13 bytes: the version byte and two length bytes, plus the user and the password.
        FakePeer socks5Proxy({readBytes(4), send(fromHex("05 02")), readBytes(3 + user.size() + password.size()),
                         send(fromHex("01 01")), stall()});
        Tree tree = proxied("http", "example.invalid", "http", ProxyType::Socks5, socks5Proxy.port());
        tree.put("proxy.user", user);
        tree.put("proxy.password", password);
        auto stream = makeStream(io(), tree);
        EXPECT_EQ(connect(stream, tree), boost::system::errc::permission_denied);

        // 9 + 8 bytes: the 8 fixed request bytes, the user id and its NUL.
        FakePeer socks4Proxy({readBytes(9 + user.size()), send(fromHex("00 5b 00 00 00 00 00 00")), stall()});
        tree = proxied("http", "127.0.0.1", "http", ProxyType::Socks4, socks4Proxy.port());
        tree.put("proxy.user", user);
        stream = makeStream(io(), tree);
        EXPECT_EQ(connect(stream, tree), socks4(91));

        FakePeer tunnelProxy({readRequest(), send("HTTP/1.1 407 No\r\nContent-Length: 0\r\n\r\n"), stall()});
        tree = proxied("https", "localhost", "https", ProxyType::HttpConnect, tunnelProxy.port());
        tree.put("proxy.user", user);
        tree.put("proxy.password", password);
        stream = makeStream(io(), tree);
        EXPECT_EQ(connect(stream, tree), status(407));
    }
    capture.restore();
    const std::string log = capture.out() + capture.err();
    // The log must mention the credentials only through their sizes and placeholders.
    EXPECT_NE(log.find("emitting user/password request: user 8 bytes, password 13 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("<user id, 8 bytes>"), std::string::npos) << log;
    EXPECT_NE(log.find("Proxy-Authorization: <hidden>"), std::string::npos) << log;
    // Neither the raw values, the hex form of the password nor the Basic credentials may appear
    // anywhere in the output.
    for (const std::string& secret : {user, password, toHex(password), makeBasicCredentials(user, password)})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace http
}  // namespace vantel
