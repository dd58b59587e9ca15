// Builds every request the client sends (except a tunnel's CONNECT) from a download's option
// tree. Internal to the transport: include only from .cpp files and tests.
//
// Options read: "method" and "version" (decimal integers; default GET, 11), "keep_alive"
// ("0"/"1"/"true"/"false"), "host" with "service" and "scheme" (the Host field: IPv6 literals
// in brackets, the port unless it is the scheme's default), "additional" (one field per
// child, in tree order; a Host child is used only without the "host" option), "proxy.user"
// and "proxy.password" (Proxy-Authorization, only when asked for), "content" (the body, not
// copied: the tree must outlive the request and stay unchanged until it is written).
// Accept "*/*" and Accept-Encoding "gzip, deflate" unless given; Content-Length as beast
// prepares it for a body of known size.
#pragma once

#include <string>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree.hpp>

namespace vantel {
namespace http {
namespace detail {

using Request = boost::beast::http::request<boost::beast::http::span_body<const char>>;

// What the transport reads from a download's option tree, read in one pass over it: each key
// compares as the tree compares it (letters upper-cased by the global locale's ctype facet),
// and where a key repeats the first one counts, as a lookup of the tree finds it. The
// pointers point into the tree read, which must outlive this and stay unchanged.
struct StreamOptions {
    boost::optional<long long> method;
    boost::optional<long long> version;
    boost::optional<bool> keepAlive;
    boost::optional<std::string> host;
    std::string service;
    std::string scheme;
    const boost::property_tree::iptree* additional = nullptr;
    const std::string* content = nullptr;
    boost::optional<std::string> originalUrl;
    std::string caFile;
    boost::optional<long long> maxBodySize;
    boost::optional<bool> proxy;
    boost::optional<long long> proxyType;
    std::string proxyAddress = "localhost";
    std::string proxyPort = "http";
    boost::optional<std::string> proxyUser;
    std::string proxyPassword;
};

// The values as readIntegerOption and readBoolOption give them, and the texts as the tree's
// get gives them with the defaults above.
[[nodiscard]] StreamOptions readStreamOptions(const boost::property_tree::iptree& options);

// Throws std::invalid_argument for a "method" number that names no beast verb, a field name that
// is not an RFC 7230 token, a field value holding a control character other than a tab (CR, LF
// and NUL among them), a target holding a blank or control character, and a TRACE request with
// a body.
[[nodiscard]] Request makeRequest(const std::string& target, const StreamOptions& options, bool withProxyCredentials);
// The same from the tree itself.
[[nodiscard]] Request makeRequest(const std::string& target, const boost::property_tree::iptree& options,
                                  bool withProxyCredentials);

// Option readers shared by the transport. An integer is a whole decimal text (blanks around it
// allowed); a boolean "0"/"1", failing that "true"/"false". Anything else counts as absent.
[[nodiscard]] boost::optional<long long> readIntegerOption(const boost::property_tree::iptree& options,
                                                           const char* path);
[[nodiscard]] boost::optional<bool> readBoolOption(const boost::property_tree::iptree& options, const char* path);

// True for a non-empty RFC 7230 token.
[[nodiscard]] bool isHeaderToken(const std::string& name);

// The Host field value for `host` and `service` under `scheme`.
[[nodiscard]] std::string hostFieldValue(const std::string& host, const std::string& service,
                                         const std::string& scheme);

}  // namespace detail
}  // namespace http
}  // namespace vantel
