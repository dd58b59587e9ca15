// Requests through the real proxies of the test fixture: dante (SOCKS4, SOCKS5 without
// authentication, a block rule on one nginx port) and microsocks (SOCKS5 with user and
// password), to nginx over HTTP and HTTPS with the test CA trusted.
#include "proxy_connect.h"

#include <unistd.h>

#include <boost/asio/ssl/error.hpp>

#include "http/http_connection_settings.h"
#include "http/http_errors.h"
#include "transport_harness.h"

namespace vantel {
namespace http {
namespace {

using namespace testing;

// Dante4 and Dante5 share one port and differ only in proxy.type; Microsocks has its own port and
// is the proxy that authenticates.
enum class Proxy { Dante4, Dante5, Microsocks };
enum class Target { Http, Https, HttpsWrongName, Blocked, Closed };
enum class Credentials { None, Right, Wrong };

struct PeerCase {
    const char* name;
    Proxy proxy;
    Credentials credentials;
    const char* host;
    Target target;
    const char* path;
    error_code open;
    // When set, only the error category is checked and the open code is ignored.
    bool tlsFailure = false;  // the open fails in asio's SSL category instead
};

void PrintTo(const PeerCase& c, std::ostream* out) {
    *out << c.name;
}

// Closed has no peer port of its own, so it falls through to closedPort().
unsigned short targetPort(Target target) {
    switch (target) {
    case Target::Http:
        return peers().httpPort;
    case Target::Https:
        return peers().httpsPort;
    case Target::HttpsWrongName:
        return peers().httpsWrongNamePort;
    case Target::Blocked:
        return peers().socksBlockedPort;
    case Target::Closed:
        break;
    }
    return closedPort();
}

Tree throughProxy(const PeerCase& c) {
    // Only the two HTTPS targets use the "https" scheme, so TLS runs inside the proxied
    // connection.
    const bool tls = c.target == Target::Https || c.target == Target::HttpsWrongName;
    Tree tree = urlOptions(tls ? "https" : "http", c.host, targetPort(c.target), c.path);
    // The limit equals the served file's exact size, so even the big file fits without
    // overflowing.
    tree.put("max_body_size", std::to_string(peers().files.at(c.path).size));
    tree.put("proxy", "1");
    tree.put("proxy.address", "127.0.0.1");
    if (c.proxy == Proxy::Microsocks) {
        tree.put("proxy.type", std::to_string(ProxyType::Socks5));
        tree.put("proxy.port", std::to_string(peers().socks5AuthPort));
    } else {
        tree.put("proxy.type", std::to_string(c.proxy == Proxy::Dante4 ? ProxyType::Socks4 : ProxyType::Socks5));
        tree.put("proxy.port", std::to_string(peers().socksPort));
    }
    // Wrong credentials keep the real user name and send the password "wrong".
    if (c.credentials != Credentials::None) {
        tree.put("proxy.user", peers().socks5AuthUser);
        tree.put("proxy.password", c.credentials == Credentials::Right ? peers().socks5AuthPassword : "wrong");
    }
    return tree;
}

class SocksPeer : public TransportTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(SocksPeer, CarriesTheRequestOrReportsTheRefusal) {
    // A zero port fails the case at once instead of attempting a connection to nothing.
    ASSERT_NE(peers().socksPort, 0);
    ASSERT_NE(peers().socks5AuthPort, 0);
    const PeerCase& c = GetParam();
    const Tree tree = throughProxy(c);
    auto stream = makeStream(io(), tree);
    const error_code error = openStream(stream, tree);
    // For a certificate name mismatch only the category is compared, not the specific SSL error
    // value.
    if (c.tlsFailure) {
        EXPECT_EQ(&error.category(), &boost::asio::error::get_ssl_category()) << error.message();
        return;
    }
    ASSERT_EQ(error, c.open) << error.category().name() << ":" << error.value() << " " << error.message();
    // A refused open leaves no response to check, so the case ends here.
    if (c.open)
        return;
    EXPECT_EQ(stream->result(), 200u);
    EXPECT_EQ(stream->transparent(), true);
    // The body must end with eof and match the served file in both size and SHA-256.
    const Body body = readBody(stream);
    EXPECT_EQ(body.end, boost::asio::error::eof);
    const ServedFile& file = peers().files.at(c.path);
    EXPECT_EQ(body.bytes.size(), file.size);
    EXPECT_EQ(sha256Hex(body.bytes), file.sha256);
}

error_code socks4(int value) {
    return make_error_code(Socks4Reply{value});
}
error_code socks5(int value) {
    return make_error_code(Socks5Reply{value});
}

const char* const kSmall = "/files/small.txt";

// A block rule surfaces as SOCKS4 code 91 and as SOCKS5 REP 2, a closed target port as REP 5, and
// a wrong password as permission_denied.
INSTANTIATE_TEST_SUITE_P(
    Proxies, SocksPeer,
    ::testing::Values(
        PeerCase{"dante_socks4_http", Proxy::Dante4, Credentials::None, "127.0.0.1", Target::Http, kSmall, {}},
        PeerCase{"dante_socks4_https", Proxy::Dante4, Credentials::None, "127.0.0.1", Target::Https, kSmall, {}},
        PeerCase{"dante_socks4_block_rule", Proxy::Dante4, Credentials::None, "127.0.0.1", Target::Blocked, kSmall,
                 socks4(91)},
        // This dante speaks no SOCKS4a: the name is resolved here and its address goes out.
        PeerCase{"dante_socks4_name", Proxy::Dante4, Credentials::None, "localhost", Target::Http, kSmall, {}},
        PeerCase{"dante_socks4_https_name", Proxy::Dante4, Credentials::None, "localhost", Target::Https, kSmall,
                 {}},
        PeerCase{"dante_socks5_http", Proxy::Dante5, Credentials::None, "127.0.0.1", Target::Http, kSmall, {}},
        PeerCase{"dante_socks5_https_name", Proxy::Dante5, Credentials::None, "localhost", Target::Https, kSmall, {}},
        PeerCase{"dante_socks5_big_file", Proxy::Dante5, Credentials::None, "localhost", Target::Http,
                 "/files/big.bin", {}},
        PeerCase{"dante_socks5_closed_port", Proxy::Dante5, Credentials::None, "127.0.0.1", Target::Closed, kSmall,
                 socks5(5)},
        PeerCase{"dante_socks5_block_rule", Proxy::Dante5, Credentials::None, "127.0.0.1", Target::Blocked, kSmall,
                 socks5(2)},
        PeerCase{"dante_socks5_wrong_certificate_name", Proxy::Dante5, Credentials::None, "localhost",
                 Target::HttpsWrongName, kSmall, {}, true},
        PeerCase{"microsocks_http", Proxy::Microsocks, Credentials::Right, "localhost", Target::Http, kSmall, {}},
        PeerCase{"microsocks_https", Proxy::Microsocks, Credentials::Right, "localhost", Target::Https, kSmall, {}},
        PeerCase{"microsocks_wrong_password", Proxy::Microsocks, Credentials::Wrong, "127.0.0.1", Target::Http,
                 kSmall, boost::system::errc::make_error_code(boost::system::errc::permission_denied)},
        // Without a user only "no authentication" is offered, which this proxy refuses.
        PeerCase{"microsocks_no_credentials", Proxy::Microsocks, Credentials::None, "127.0.0.1", Target::Http,
                 kSmall, {ENOPROTOOPT, boost::system::system_category()}}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace http
}  // namespace vantel
