// Wire messages of the proxy protocols and the target forms they carry.
#include <algorithm>

#include <boost/asio/ip/address.hpp>

#include "proxy_connect.h"

namespace vantel {
namespace http {
namespace detail {
namespace {

namespace ip = boost::asio::ip;
using boost::system::error_code;

// The largest value a one-byte length prefix can state.
constexpr std::size_t kMaxField = 255;

// Gives none for anything that is not a dotted IPv4 literal, names included.
boost::optional<ip::address_v4> parseV4(const std::string& host) {
    error_code error;
    const auto address = ip::make_address_v4(host, error);
    if (error)
        return boost::none;
    return address;
}

// The scope of a link-local literal means nothing to the proxy's host, so it is dropped.
boost::optional<ip::address_v6> parseV6(const std::string& host) {
    error_code error;
    // "fe80::1%eth0" is parsed as "fe80::1". Without a '%', find returns npos and the whole host
    // is parsed.
    const auto address = ip::make_address_v6(host.substr(0, host.find('%')), error);
    if (error)
        return boost::none;
    return address;
}

// Network byte order: 443 becomes 0x01, 0xbb.
void appendPort(Bytes& bytes, std::uint16_t port) {
    bytes.push_back(static_cast<std::uint8_t>(port >> 8));
    bytes.push_back(static_cast<std::uint8_t>(port & 0xff));
}

void appendText(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

// "http" gives 80 and "8080" gives 8080; "0", "70000", "ftp" and "" give none.
boost::optional<std::uint16_t> targetPort(const std::string& service) {
    if (service == "http")
        return 80;
    if (service == "https")
        return 443;
    if (service.empty() || service.size() > 5 || service.find_first_not_of("0123456789") != std::string::npos)
        return boost::none;
    // At most five digits, so stoul cannot overflow here.
    const unsigned long value = std::stoul(service);
    if (value == 0 || value > 65535)
        return boost::none;
    return static_cast<std::uint16_t>(value);
}

std::string bareHost(const std::string& host) {
    // "[::1]" becomes "::1". A lone "[" is returned as it is, because the size check needs both
    // brackets.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

std::string tunnelAuthority(const std::string& host, std::uint16_t port) {
    const std::string bare = bareHost(host);
    // Any colon is taken as IPv6. For example, ("::1", 443) and ("[::1]", 443) both give
    // "[::1]:443", while ("example.com", 80) gives "example.com:80".
    const bool ipv6 = bare.find(':') != std::string::npos;
    return (ipv6 ? "[" + bare + "]" : bare) + ":" + std::to_string(port);
}

Bytes makeSocks4ConnectRequest(const std::string& user) {
    // The user id ends at its terminating NUL, so an embedded NUL would cut it short; such input
    // yields an empty request.
    if (user.find('\0') != std::string::npos)
        return {};
    // Version 4, command 1 (connect), then two port bytes and four address bytes left zero for
    // setSocks4RequestEndpoint.
    Bytes bytes{4, 1, 0, 0, 0, 0, 0, 0};
    appendText(bytes, user);
    bytes.push_back(0);
    return bytes;
}

void setSocks4RequestEndpoint(Bytes& request, const ip::tcp::endpoint& endpoint) {
    // to_v4 throws before any byte is written, so an IPv6 endpoint leaves the request unchanged.
    const auto address = endpoint.address().to_v4().to_bytes();  // throws for IPv6
    // Port big-endian at offsets 2 and 3, IPv4 address at offsets 4 to 7.
    request[2] = static_cast<std::uint8_t>(endpoint.port() >> 8);
    request[3] = static_cast<std::uint8_t>(endpoint.port() & 0xff);
    std::copy(address.begin(), address.end(), request.begin() + 4);
}

// Layout is the version byte, then the count of methods, then the methods themselves.
Bytes makeSocks5Greeting(bool withCredentials) {
    // Offer only what will be accepted: a proxy must then pick one of these or refuse.
    if (withCredentials)
        return {kSocks5Version, 2, kSocks5NoAuthentication, kSocks5UserPassword};
    return {kSocks5Version, 1, kSocks5NoAuthentication};
}

Bytes makeSocks5AuthRequest(const std::string& user, const std::string& password) {
    // Each length must fit its one length byte, otherwise the result is empty.
    if (user.size() > kMaxField || password.size() > kMaxField)
        return {};
    // Layout is auth version, user length, user, password length, password.
    Bytes bytes{kSocks5AuthVersion, static_cast<std::uint8_t>(user.size())};
    appendText(bytes, user);
    bytes.push_back(static_cast<std::uint8_t>(password.size()));
    appendText(bytes, password);
    return bytes;
}

Bytes makeSocks5ConnectRequest(const std::string& host, std::uint16_t port) {
    const std::string bare = bareHost(host);
    // Version, command and a reserved zero byte.
    Bytes bytes{kSocks5Version, kSocks5Connect, 0};
    // An IPv4 literal is tried before IPv6, and both before a name. "[::1]" loses its brackets and
    // goes as type 4 with 16 bytes.
    if (const auto v4 = parseV4(bare)) {
        bytes.push_back(kSocks5AddressV4);
        const auto address = v4->to_bytes();
        bytes.insert(bytes.end(), address.begin(), address.end());
    } else if (const auto v6 = parseV6(bare)) {
        bytes.push_back(kSocks5AddressV6);
        const auto address = v6->to_bytes();
        bytes.insert(bytes.end(), address.begin(), address.end());
    } else {
        // An empty name or one over 255 bytes cannot be carried, so no request is built.
        if (bare.empty() || bare.size() > kMaxField)
            return {};
        bytes.push_back(kSocks5AddressName);
        bytes.push_back(static_cast<std::uint8_t>(bare.size()));
        appendText(bytes, bare);
    }
    // The port always follows the address, big-endian.
    appendPort(bytes, port);
    return bytes;
}

// IPv4 gives 6 bytes and IPv6 gives 18; a name of length 10 gives 12.
boost::optional<std::size_t> socks5BoundSize(std::uint8_t addressType, std::uint8_t nameLength) {
    constexpr std::size_t kPort = 2;
    switch (addressType) {
    case kSocks5AddressV4:
        return 4 + kPort;
    case kSocks5AddressV6:
        return 16 + kPort;
    case kSocks5AddressName:
        return nameLength + kPort;
    default:
        return boost::none;
    }
}

// For example, bytes 0x05, 0xff give "05 ff". Size zero gives "".
std::string hexBytes(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (i > 0)
            text += ' ';
        // High nibble first, then low.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
