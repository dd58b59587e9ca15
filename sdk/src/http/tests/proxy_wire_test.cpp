#include "proxy_connect.h"

#include <cctype>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace vantel {
namespace http {
namespace {

using namespace detail;

// One message of a proxy protocol as built, against its bytes on the wire ("" for a message
// that cannot be carried).
struct WireCase {
    const char* name;
    Bytes bytes;
    std::string hex;
};

void PrintTo(const WireCase& c, std::ostream* out) {
    *out << c.name;
}

class ProxyWire : public ::testing::TestWithParam<WireCase> {};

// The request for `user`, filled for one IPv4 endpoint.
Bytes socks4Request(const char* address, unsigned short port, const std::string& user) {
    Bytes request = makeSocks4ConnectRequest(user);
    setSocks4RequestEndpoint(request, {boost::asio::ip::make_address(address), port});
    return request;
}

TEST(Socks4Request, TakesNoIpv6Endpoint) {
    Bytes request = makeSocks4ConnectRequest("");
    EXPECT_THROW(setSocks4RequestEndpoint(request, {boost::asio::ip::make_address("::1"), 80}),
                 boost::asio::ip::bad_address_cast);
}

TEST_P(ProxyWire, MessageHasItsBytes) {
    EXPECT_EQ(hexBytes(GetParam().bytes.data(), GetParam().bytes.size()), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ProxyWire,
    ::testing::Values(
        WireCase{"socks4_no_user", socks4Request("10.0.0.1", 80, ""), "04 01 00 50 0a 00 00 01 00"},
        WireCase{"socks4_user", socks4Request("127.0.0.1", 8080, "bob"), "04 01 1f 90 7f 00 00 01 62 6f 62 00"},
        WireCase{"socks4_unfilled", makeSocks4ConnectRequest("u"), "04 01 00 00 00 00 00 00 75 00"},
        WireCase{"socks4_user_with_nul", makeSocks4ConnectRequest(std::string("a\0b", 3)), ""},
        WireCase{"socks5_greeting_without_user", makeSocks5Greeting(false), "05 01 00"},
        WireCase{"socks5_greeting_with_user", makeSocks5Greeting(true), "05 02 00 02"},
        WireCase{"socks5_auth", makeSocks5AuthRequest("ab", "xyz"), "01 02 61 62 03 78 79 7a"},
        WireCase{"socks5_auth_empty_password", makeSocks5AuthRequest("a", ""), "01 01 61 00"},
        WireCase{"socks5_auth_password_256", makeSocks5AuthRequest("a", std::string(256, 'p')), ""},
        WireCase{"socks5_connect_ipv4", makeSocks5ConnectRequest("10.0.0.1", 443),
                 "05 01 00 01 0a 00 00 01 01 bb"},
        WireCase{"socks5_connect_ipv6_bracketed", makeSocks5ConnectRequest("[::1]", 80),
                 "05 01 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 50"},
        WireCase{"socks5_connect_ipv6_scope_dropped", makeSocks5ConnectRequest("fe80::1%eth0", 80),
                 "05 01 00 04 fe 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 50"},
        WireCase{"socks5_connect_name", makeSocks5ConnectRequest("example.test", 443),
                 "05 01 00 03 0c 65 78 61 6d 70 6c 65 2e 74 65 73 74 01 bb"},
        WireCase{"socks5_connect_name_255", makeSocks5ConnectRequest(std::string(255, 'a'), 1),
                 "05 01 00 03 ff " + [] {
                     std::string hex;
                     for (int i = 0; i < 255; ++i)
                         hex += "61 ";
                     return hex;
                 }() + "00 01"},
        WireCase{"socks5_connect_name_256", makeSocks5ConnectRequest(std::string(256, 'a'), 1), ""}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

struct BoundCase {
    const char* name;
    std::uint8_t addressType;
    std::uint8_t nameLength;
    boost::optional<std::size_t> size;
};

void PrintTo(const BoundCase& c, std::ostream* out) {
    *out << c.name;
}

class Socks5BoundSize : public ::testing::TestWithParam<BoundCase> {};

// The bytes a reply still owes after its address type: reading one too few leaves them for the
// server's response, one too many waits for bytes that never come.
TEST_P(Socks5BoundSize, FollowsTheAddressType) {
    EXPECT_EQ(socks5BoundSize(GetParam().addressType, GetParam().nameLength), GetParam().size);
}

// Address types as a reply carries them on the wire (the requests' bytes above carry the same).
INSTANTIATE_TEST_SUITE_P(Replies, Socks5BoundSize,
                         ::testing::Values(BoundCase{"ipv4", 1, 9, 6},
                                           BoundCase{"ipv6", 4, 0, 18},
                                           BoundCase{"name", 3, 12, 14},
                                           BoundCase{"empty_name", 3, 0, 2},
                                           BoundCase{"longest_name", 3, 255, 257},
                                           BoundCase{"type_0", 0, 0, boost::none},
                                           BoundCase{"type_2", 2, 0, boost::none},
                                           BoundCase{"type_5", 5, 0, boost::none}),
                         [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

struct PortCase {
    const char* service;
    boost::optional<std::uint16_t> port;
};

void PrintTo(const PortCase& c, std::ostream* out) {
    *out << '"' << c.service << '"';
}

class TargetPort : public ::testing::TestWithParam<PortCase> {};

TEST_P(TargetPort, ComesFromTheUrlOrTheSchemeDefault) {
    EXPECT_EQ(targetPort(GetParam().service), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Services, TargetPort,
                         ::testing::Values(PortCase{"http", 80}, PortCase{"https", 443}, PortCase{"8443", 8443},
                                           PortCase{"65535", 65535}, PortCase{"65536", boost::none},
                                           PortCase{"0", boost::none}, PortCase{"", boost::none},
                                           PortCase{"ftp", boost::none}, PortCase{"80 ", boost::none},
                                           PortCase{"-1", boost::none}, PortCase{"999999", boost::none}),
                         [](const ::testing::TestParamInfo<PortCase>& info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char c : std::string(info.param.service))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(TunnelAuthority, PutsIpv6LiteralsInBrackets) {
    EXPECT_EQ(tunnelAuthority("::1", 443), "[::1]:443");
    EXPECT_EQ(tunnelAuthority("[::1]", 443), "[::1]:443");
    EXPECT_EQ(tunnelAuthority("localhost", 8443), "localhost:8443");
    EXPECT_EQ(tunnelAuthority("10.0.0.1", 80), "10.0.0.1:80");
}

}  // namespace
}  // namespace http
}  // namespace vantel
