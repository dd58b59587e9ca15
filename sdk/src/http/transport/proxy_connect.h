// Connections through a proxy: SOCKS4, SOCKS5 and an HTTP CONNECT tunnel.
// Internal to the transport: include only from its .cpp files and tests.
//
// Each connects the stream's socket to the proxy (as the direct connection does) and asks the
// proxy for a path to host:service. SOCKS5 and the tunnel send a name to the proxy as text, so
// the proxy's view of DNS decides; SOCKS4 can carry only an IPv4 address and resolves the name
// here. `service` is a decimal port or "http" / "https". The handler is called exactly once on the socket's executor: posted when the
// launch refuses (owner gone, target or credentials the protocol cannot carry), otherwise
// when a step ends. Launch only on the thread that runs the socket's io_context, as the
// dispatcher does. Proxy credentials are never written to a log; at most their lengths are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "http/http_stream.h"

namespace vantel {
namespace http {
namespace detail {

struct ProxyEndpoint {
    std::string address;
    std::string port;  // service name or decimal port
    std::string user;  // credentials are sent only when the user is not empty
    std::string password;
};

// The direct connection to host:service (connect.cpp), also the first step of every proxy
// connection, to the proxy's address and port.
void connectDirect(const boost::shared_ptr<HttpBase>& owner, const std::string& host, const std::string& service,
                   ErrorHandler handler);

// Resolves host locally and asks for its first IPv4 address; after a refusal (91 to 93) asks
// for the next one on the same connection. Grant only on reply code 90; the last refusal as
// itself in "vantel.http.socks4"; any other reply is system ENOPROTOOPT. An IPv6 literal, or a
// name without an IPv4 address, cannot be carried: EAFNOSUPPORT (at launch for a literal).
void connectSocks4(const boost::shared_ptr<HttpBase>& owner, const ProxyEndpoint& proxy, const std::string& host,
                   const std::string& service, ErrorHandler handler);

// RFC 1928 with RFC 1929 user and password when a user is set. A refused method or a wrong
// version byte is system ENOPROTOOPT, refused credentials generic EACCES, REP 1 to 8 that
// value in "vantel.http.socks5".
void connectSocks5(const boost::shared_ptr<HttpBase>& owner, const ProxyEndpoint& proxy, const std::string& host,
                   const std::string& service, ErrorHandler handler);

// CONNECT host:port with Basic proxy credentials when a user is set; any 2xx opens the
// tunnel, another status fails as that status in "vantel.http".
void connectTunnel(const boost::shared_ptr<HttpBase>& owner, const ProxyEndpoint& proxy, const std::string& host,
                   const std::string& service, ErrorHandler handler);

// The port a target service stands for: a decimal 1..65535, or the default of "http" and
// "https"; none for anything else (no local services database is asked).
[[nodiscard]] boost::optional<std::uint16_t> targetPort(const std::string& service);

// The host without the brackets a URL puts around an IPv6 literal.
[[nodiscard]] std::string bareHost(const std::string& host);

// "host:port" as a CONNECT request names it, IPv6 literals in brackets.
[[nodiscard]] std::string tunnelAuthority(const std::string& host, std::uint16_t port);

using Bytes = std::vector<std::uint8_t>;

// SOCKS5 (RFC 1928): the version byte that starts every message both ways, the CONNECT
// command, and the address types of a request's target and a reply's bound address; RFC 1929's
// version of the user/password exchange.
constexpr std::uint8_t kSocks5Version = 5;
constexpr std::uint8_t kSocks5NoAuthentication = 0;  // methods, offered and chosen
constexpr std::uint8_t kSocks5UserPassword = 2;
constexpr std::uint8_t kSocks5Connect = 1;
constexpr std::uint8_t kSocks5AddressV4 = 1;
constexpr std::uint8_t kSocks5AddressName = 3;
constexpr std::uint8_t kSocks5AddressV6 = 4;
constexpr std::uint8_t kSocks5AuthVersion = 1;

// The bytes of a SOCKS5 reply's bound address and port after its address type, and after the
// length byte `nameLength` for a name; none for an address type RFC 1928 does not define.
[[nodiscard]] boost::optional<std::size_t> socks5BoundSize(std::uint8_t addressType, std::uint8_t nameLength);

// Wire messages, built from checked input. An empty result means the input cannot be carried
// (lengths over 255 bytes, a NUL inside a SOCKS4 user id).
// SOCKS4's CONNECT request for `user` with port and address zero, to be filled for each address
// tried by setSocks4RequestEndpoint, which throws boost::asio::ip::bad_address_cast for an IPv6
// endpoint.
[[nodiscard]] Bytes makeSocks4ConnectRequest(const std::string& user);
void setSocks4RequestEndpoint(Bytes& request, const boost::asio::ip::tcp::endpoint& endpoint);
[[nodiscard]] Bytes makeSocks5Greeting(bool withCredentials);
[[nodiscard]] Bytes makeSocks5AuthRequest(const std::string& user, const std::string& password);
[[nodiscard]] Bytes makeSocks5ConnectRequest(const std::string& host, std::uint16_t port);

// Bytes as two lower-case hex digits each, separated by single blanks.
[[nodiscard]] std::string hexBytes(const std::uint8_t* bytes, std::size_t size);

}  // namespace detail
}  // namespace http
}  // namespace vantel
