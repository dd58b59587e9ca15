/*
 * Drives HttpSimpleClient against the shared test servers described by peers() and against
 * scripted FakePeer servers. It checks bodies, the request text the servers received, and the
 * error_code each failure leaves in client.error(). Every test builds its client on the fixture's
 * HttpApplicationContext, whose settings (CA file, timeouts, proxy, session emulator) are set
 * before the client is made. Parameterised suites cover failing responses, response header sizes
 * around the read buffer, and cookie expiry dates, each case naming itself for gtest.
 */
#include "http/http_request.h"

#include <chrono>
#include <future>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <gtest/gtest.h>

#include "fake_peer.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_errors.h"
#include "http/http_session_emulator.h"
#include "peers.h"

namespace vantel {
namespace http {
namespace {

using namespace vantel::http::testing;

// A bound on waits for events, far beyond a loaded sanitizer run: an answer that never comes
// still fails the test instead of hanging it.
constexpr auto kEventWait = std::chrono::seconds(120);

class SimpleClient : public ::testing::Test {
protected:
    // The CA file lets HTTPS requests verify the test server, and the default user agent "A" is
    // what the header-override test expects to see replaced.
    SimpleClient() {
        context_.connectionSettings()->caFile = peers().caFile;
        context_.connectionSettings()->openTimeout = 5000;
        context_.connectionSettings()->readTimeout = 5000;
        context_.setUserAgent("A");
    }

    HttpApplicationContext context_;
};

// Counts overlapping matches: each search restarts one past the last hit, so "aa" occurs twice in
// "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(SimpleClient, GetAndHeadOverHttpAndHttps) {
    const std::string expected = readFile(peers().docroot + "/files/small.txt");
    // The same file is fetched over both schemes, with a fresh client for each.
    for (const std::string& url : {peers().httpUrl("/files/small.txt"), peers().httpsUrl("/files/small.txt")}) {
        HttpSimpleClient client(context_);
        ASSERT_TRUE(client.get(url)) << url << " " << client.error().message();
        EXPECT_EQ(client.body(), expected);
        EXPECT_EQ(client.url(), url);

        // With the true flag the body is empty while Content-Length still reports the file's full
        // size, as a HEAD answer does.
        ASSERT_TRUE(client.get(url, true)) << client.error().message();
        EXPECT_EQ(client.body(), "");
        EXPECT_EQ(headerValue(client.responseHeaders(), "Content-Length"), std::to_string(expected.size()));
    }
}

TEST_F(SimpleClient, RequestHeadersOverrideDefaultsAndCarryTheHostsPort) {
    HttpSimpleClient client(context_);
    // The /echo body carries the request lines as the server received them, which the counts below
    // inspect.
    ASSERT_TRUE(client.get(peers().httpUrl("/echo"), HttpCookies{{"a", "1"}}, HttpHeaders{{"user-agent", "B"}}));
    const std::string& seen = client.body();
    // A lower-case user-agent replaces the context's default instead of adding a second field, so
    // "A" never appears.
    EXPECT_EQ(occurrences(seen, "User-Agent: B\r\n"), 1u) << seen;
    EXPECT_EQ(occurrences(seen, "A\r\n"), 0u) << seen;
    // The Host field keeps the URL's port.
    EXPECT_EQ(occurrences(seen, "Host: 127.0.0.1:" + std::to_string(peers().httpPort) + "\r\n"), 1u) << seen;
    EXPECT_EQ(occurrences(seen, "Cookie: a=1\r\n"), 1u) << seen;
}

TEST_F(SimpleClient, PostSendsTheBody) {
    // The script reads one request and answers with a fixed two-byte body; the peer records the
    // raw request text.
    FakePeer peer({readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    HttpSimpleClient client(context_);
    HttpSimpleRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/form";
    request.method = 4;
    request.body = "a=1&b=2";
    ASSERT_TRUE(client.perform(request)) << client.error().message();
    EXPECT_EQ(client.body(), "ok");
    ASSERT_EQ(peer.requests().size(), 1u);
    const std::string sent = peer.requests()[0];
    // rfind at position 0 is a starts-with test on the request line.
    EXPECT_EQ(sent.rfind("POST /form HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("Content-Length: 7\r\n"), std::string::npos) << sent;
    // The body ends the request and matches the announced Content-Length of 7.
    EXPECT_EQ(sent.substr(sent.size() - 7), "a=1&b=2");
}

struct FailureCase {
    const char* name;
    std::vector<PeerStep> script;  // empty: nginx's 404
    std::string category;
    // Compared with error().value() only when category is not empty.
    int value;
};

class SimpleClientFailure : public SimpleClient, public ::testing::WithParamInterface<FailureCase> {};

// The first failure wins; a body cut short is never success with part of the data.
TEST_P(SimpleClientFailure, ReturnsFalseWithTheFirstFailure) {
    const FailureCase& c = GetParam();
    std::unique_ptr<FakePeer> peer;
    // An empty script means the shared server's 404 path; otherwise the scripted peer serves the
    // request.
    std::string url = peers().httpUrl("/status/404");
    if (!c.script.empty()) {
        peer = std::make_unique<FakePeer>(c.script);
        url = "http://127.0.0.1:" + std::to_string(peer->port()) + "/x";
    }
    // A short read timeout keeps the stalled case brief.
    context_.connectionSettings()->readTimeout = 300;
    HttpSimpleClient client(context_);
    EXPECT_FALSE(client.get(url));
    EXPECT_TRUE(client.error());
    if (c.category.empty())
        return;  // printed below only for the cases that name their code
    EXPECT_STREQ(client.error().category().name(), c.category.c_str()) << client.error().message();
    EXPECT_EQ(client.error().value(), c.value) << client.error().message();
}

// Two cases announce 100 body bytes but send 10: closing early must fail without a fixed code,
// stalling must end in ETIMEDOUT. An unsupported coding gives ENOPROTOOPT, and a gzip body that is
// not gzip must fail.
INSTANTIATE_TEST_SUITE_P(
    Client, SimpleClientFailure,
    ::testing::Values(
        FailureCase{"NotFound", {}, "vantel.http", 404},
        FailureCase{"BodyCutShort",
                    {readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"),
                     closeWithoutNotify()},
                    "", 0},
        FailureCase{"StallInBody",
                    {readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"), stall()},
                    "system", ETIMEDOUT},
        FailureCase{"UnsupportedCoding",
                    {readRequest(), send("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 3\r\n\r\nabc")},
                    "system", ENOPROTOOPT},
        FailureCase{"CorruptGzip",
                    {readRequest(),
                     send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzip at!")},
                    "", 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A client used on a thread serving the context's io_context must refuse by throwing logic_error.
// The promise carries the result back, and the bounded wait keeps the test from hanging if the
// posted work never runs.
TEST_F(SimpleClient, RefusedOnTheIoThread) {
    std::promise<bool> refused;
    boost::asio::post(context_.ioContext(), [this, &refused] {
        HttpSimpleClient client(context_);
        try {
            (void)client.get(peers().httpUrl("/files/small.txt"));
            refused.set_value(false);
        } catch (const std::logic_error&) {
            refused.set_value(true);
        }
    });
    auto result = refused.get_future();
    ASSERT_EQ(result.wait_for(kEventWait), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST_F(SimpleClient, SessionCookiesReturnToTheSameHostOnly) {
    // The session emulator stores cookies from responses and adds them to later requests for the
    // same host.
    context_.setSessionEmulator(HttpSessionEmulator::create());
    HttpSimpleClient client(context_);
    ASSERT_TRUE(client.get(peers().httpUrl("/cookies")));
    // cookies() reports only the cookies set by the latest response: /cookies sets three, /echo
    // sets none.
    EXPECT_EQ(client.cookies(), (HttpCookies{{"a", "1"}, {"b", "2"}, {"c", "3"}}));

    ASSERT_TRUE(client.get(peers().httpUrl("/echo")));
    EXPECT_NE(client.body().find("Cookie: "), std::string::npos) << client.body();
    EXPECT_NE(client.body().find("a=1"), std::string::npos) << client.body();
    EXPECT_TRUE(client.cookies().empty());

    // localhost reaches the same server but is a different host name, so the stored cookies are
    // not sent.
    ASSERT_TRUE(client.get("http://localhost:" + std::to_string(peers().httpPort) + "/echo"));
    EXPECT_EQ(client.body().find("Cookie:"), std::string::npos) << client.body();
}

TEST_F(SimpleClient, RedirectHopCookiesBelongToTheHopsHost) {
    context_.setSessionEmulator(HttpSessionEmulator::create());
    const std::string elsewhere = "http://localhost:" + std::to_string(peers().httpPort) + "/echo";
    FakePeer peer({readRequest(), send("HTTP/1.1 302 Found\r\nSet-Cookie: hop=1\r\nLocation: " + elsewhere +
                                       "\r\nContent-Length: 0\r\n\r\n")});
    HttpSimpleClient client(context_);
    ASSERT_TRUE(client.get("http://127.0.0.1:" + std::to_string(peer.port()) + "/start")) << client.error().message();
    EXPECT_EQ(client.body().find("hop=1"), std::string::npos) << client.body();

    ASSERT_TRUE(client.get(peers().httpUrl("/echo")));
    EXPECT_NE(client.body().find("hop=1"), std::string::npos) << client.body();
}

// A response header of exactly `size` bytes, its closing line end included: many cookies, as
// real sites send, and a padding field.
std::string headerOfSize(std::size_t size) {
    // Cookie fields of 117 bytes are added while at least 18 bytes would remain. The pad length
    // size minus header minus 11 is therefore at least 7, and the X-Pad line plus the final blank
    // line bring the total to exactly size. For the sizes used here the 36-byte start always fits.
    std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    for (int i = 0;; ++i) {
        const std::string field = "Set-Cookie: c" + std::to_string(i) + "=" + std::string(100, 'v') + "\r\n";
        if (header.size() + field.size() + 2 + 16 > size)
            break;
        header += field;
    }
    const std::string pad = "X-Pad: \r\n";
    header += "X-Pad: " + std::string(size - header.size() - pad.size() - 2, 'p') + "\r\n";
    return header + "\r\n";
}

struct HeaderSizeCase {
    const char* name;
    std::size_t size;
    bool opens;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const HeaderSizeCase& c, std::ostream* out) { *out << c.name; }

class ResponseHeaderSize : public SimpleClient, public ::testing::WithParamInterface<HeaderSizeCase> {};

// The header must fit whole into the stream's 16 KiB read buffer: a longer one overflows it,
// though the parser's own header limit is 32 KiB.
TEST_P(ResponseHeaderSize, OpensWhatFitsTheReadBuffer) {
    const std::string header = headerOfSize(GetParam().size);
    // Guards the helper's arithmetic: a header of the wrong size would test a different limit.
    ASSERT_EQ(header.size(), GetParam().size);
    FakePeer peer({readRequest(), send(header + "ok")});
    HttpSimpleClient client(context_);
    EXPECT_EQ(client.get("http://127.0.0.1:" + std::to_string(peer.port()) + "/"), GetParam().opens)
        << client.error().message();
    if (GetParam().opens) {
        EXPECT_EQ(client.body(), "ok");
        // Every Set-Cookie field has its own name, so the cookie count equals the field count.
        EXPECT_EQ(client.cookies().size(), occurrences(header, "Set-Cookie: "));
    } else {
        EXPECT_EQ(client.error(), boost::beast::http::error::buffer_overflow) << client.error().message();
    }
}

INSTANTIATE_TEST_SUITE_P(Client, ResponseHeaderSize,
                         ::testing::Values(HeaderSizeCase{"ten_kib", 10 * 1024, true},
                                           HeaderSizeCase{"sixteen_kib", 16 * 1024, true},
                                           HeaderSizeCase{"seventeen_kib", 17 * 1024, false},
                                           HeaderSizeCase{"forty_kib", 40 * 1024, false}),
                         [](const ::testing::TestParamInfo<HeaderSizeCase>& info) { return info.param.name; });

TEST_F(SimpleClient, UnsupportedSchemeIsSystem95) {
    // Schemes other than http and https, including one without "//", all fail with EOPNOTSUPP.
    for (const char* url : {"gopher://127.0.0.1/x", "ftp://127.0.0.1/file", "data:text/plain,hi"}) {
        HttpSimpleClient client(context_);
        EXPECT_FALSE(client.get(url)) << url;
        EXPECT_EQ(client.error(), boost::system::error_code(EOPNOTSUPP, boost::system::system_category()))
            << url << " " << client.error().category().name() << ":" << client.error().value();
    }
}

// Plain SOCKS4 (the fixture's dante takes no names): the client resolves the name itself.
TEST_F(SimpleClient, Socks4ProxyReachesANamedHost) {
    // A zero port fails the test at once instead of letting each request fail through the proxy.
    ASSERT_NE(peers().socksPort, 0);
    HttpProxySettings proxy;
    proxy.type = Socks4;
    proxy.address = "127.0.0.1";
    proxy.port = std::to_string(peers().socksPort);
    context_.connectionSettings()->proxy = proxy;
    const std::string expected = readFile(peers().docroot + "/files/small.txt");
    // The host is given by name, through the proxy, for both plain and TLS connections.
    for (const std::string& url : {"http://localhost:" + std::to_string(peers().httpPort) + "/files/small.txt",
                                   "https://localhost:" + std::to_string(peers().httpsPort) + "/files/small.txt"}) {
        HttpSimpleClient client(context_);
        EXPECT_TRUE(client.get(url)) << url << " " << client.error().category().name() << ":"
                                     << client.error().value();
        EXPECT_EQ(client.body(), expected) << url;
    }
}

// A cookie that "never expires" replaces the stored one of its name; any year from 2262 used to
// overflow the clock and wrap into the past, which deleted it.
struct FarExpiryCase {
    const char* name;
    std::string expires;
    std::string sent;  // the Cookie field the next request carries; "" for none
};

class CookieExpiry : public SimpleClient, public ::testing::WithParamInterface<FarExpiryCase> {};

TEST_P(CookieExpiry, KeepsOrDropsTheCookieByItsDate) {
    context_.setSessionEmulator(HttpSessionEmulator::create());
    FakePeer first({readRequest(), send("HTTP/1.1 200 OK\r\nSet-Cookie: a=old\r\nContent-Length: 0\r\n\r\n")});
    FakePeer second({readRequest(), send("HTTP/1.1 200 OK\r\nSet-Cookie: a=new; Expires=" + GetParam().expires +
                                         "\r\nContent-Length: 0\r\n\r\n")});
    HttpSimpleClient client(context_);
    ASSERT_TRUE(client.get("http://127.0.0.1:" + std::to_string(first.port()) + "/"));
    ASSERT_TRUE(client.get("http://127.0.0.1:" + std::to_string(second.port()) + "/"));
    ASSERT_TRUE(client.get(peers().httpUrl("/echo")));
    const std::string sent = "Cookie: " + GetParam().sent + "\r\n";
    // For the past date the request carries no Cookie field at all: the expired a=new removed the
    // stored a=old too.
    if (GetParam().sent.empty())
        EXPECT_EQ(client.body().find("Cookie:"), std::string::npos) << client.body();
    else
        EXPECT_NE(client.body().find(sent), std::string::npos) << client.body();
}

INSTANTIATE_TEST_SUITE_P(
    Session, CookieExpiry,
    ::testing::Values(FarExpiryCase{"year_9999", "Fri, 31 Dec 9999 23:59:59 GMT", "a=new"},
                      FarExpiryCase{"year_2262", "Sat, 12 Apr 2262 00:00:00 GMT", "a=new"},
                      FarExpiryCase{"year_2500", "Sun, 01 Jan 2500 00:00:00 GMT", "a=new"},
                      FarExpiryCase{"year_2100", "Fri, 01 Jan 2100 00:00:00 GMT", "a=new"},
                      FarExpiryCase{"past_deletes", "Thu, 01 Jan 1970 00:00:01 GMT", ""}),
    [](const ::testing::TestParamInfo<FarExpiryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace http
}  // namespace vantel
