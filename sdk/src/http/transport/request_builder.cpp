/*
 * Turns a download's option tree into the values the transport uses and into the request it
 * writes. readStreamOptions makes one pass over the tree's children with firstChildren, which
 * matches keys with sameKey, and keeps texts, parsed numbers and pointers into the tree in a
 * StreamOptions. makeRequest then checks the target, the verb and each field name and value before
 * it fills a beast request, so a bad option throws before anything is sent. Integer and boolean
 * texts that do not parse count as absent rather than as an error.
 */
#include "http/transport/request_builder.h"

#include <cctype>
#include <iterator>
#include <limits>
#include <locale>
#include <stdexcept>

#include <boost/optional/optional.hpp>

#include "http/http_errors.h"
#include "http/http_text_utils.h"

namespace vantel {
namespace http {
namespace detail {
namespace http_ns = boost::beast::http;

namespace {

// Trims blanks, allows one leading sign, then requires digits only: "  -42 " gives -42, while "+",
// "4 2" and "" give none.
boost::optional<long long> parseInteger(const std::string& s) {
    std::size_t pos = 0;
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
        ++pos;
    std::size_t end = s.size();
    while (end > pos && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    // A lone sign leaves no digits after it, so it gives none.
    std::size_t digits = pos;
    if (digits < end && (s[digits] == '-' || s[digits] == '+'))
        ++digits;
    if (digits == end)
        return boost::none;
    for (std::size_t i = digits; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return boost::none;
    // stoll throws std::out_of_range past long long, for example on "99999999999999999999", and
    // that becomes none too.
    try {
        return std::stoll(s.substr(pos, end - pos));
    } catch (const std::exception&) {
        return boost::none;
    }
}

// Exact and case-sensitive: "True" or " 1" gives none.
boost::optional<bool> parseBool(const std::string& text) {
    if (text == "1" || text == "true")
        return true;
    if (text == "0" || text == "false")
        return false;
    return boost::none;
}

// The tree's key equality: the same length and the same letters once upper-cased by the ctype
// facet its comparator uses. The facet is looked up once per pass, not once per letter.
bool sameKey(const std::string& key, const char* name, const std::ctype<char>& ctype) {
    // Walks the key's length, so a shorter name hits its terminator first and fails: "host"
    // against "hos" is false at index 3.
    std::size_t i = 0;
    for (; i < key.size(); ++i) {
        if (name[i] == '\0' || ctype.toupper(key[i]) != ctype.toupper(name[i]))
            return false;
    }
    // A name longer than the key fails here: "hos" against "host" leaves 't' unmatched.
    return name[i] == '\0';
}

using Tree = boost::property_tree::iptree;

// The first child of `tree` whose key is `name`, as the tree's find gives it.
template <class Names, std::size_t N>
void firstChildren(const Tree& tree, const Names (&names)[N], const Tree* (&found)[N], const std::ctype<char>& ctype) {
    // Counts the names still unfilled so the walk stops as soon as every slot is set.
    std::size_t left = N;
    for (const auto& child : tree) {
        for (std::size_t i = 0; i < N; ++i) {
            // The !found[i] test keeps the first child for a repeated key, and the break lets one
            // child fill at most one slot.
            if (!found[i] && sameKey(child.first, names[i], ctype)) {
                found[i] = &child.second;
                if (--left == 0)
                    return;
                break;
            }
        }
    }
}


// A parser refuses a field value with a control character, so the request would not be read.
void checkFieldValue(const std::string& name, const std::string& value) {
    if (holdsControlCharacter(value))
        throw std::invalid_argument("header value of " + name + " holds a control character");
}

void checkTarget(const std::string& target) {
    // Compares as signed char, so bytes from 0x80 up pass; the space, the other controls and DEL
    // throw.
    for (const char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            throw std::invalid_argument("request target holds a blank or control character");
}

// Beast writes an unknown verb as an empty method and throws for a number past its last verb,
// so only a number that names a verb may reach the request line.
http_ns::verb checkedVerb(long long number) {
    // Keeps the cast to verb within int range before the name round trip.
    if (number > 0 && number <= std::numeric_limits<int>::max()) {
        const auto verb = static_cast<http_ns::verb>(number);
        try {
            // Only a number that names a verb comes back equal from its own name; beast's throw
            // for a number past the last verb is caught and falls through to the throw below.
            if (http_ns::string_to_verb(http_ns::to_string(verb)) == verb)
                return verb;
        } catch (const std::invalid_argument&) {
        }
    }
    throw std::invalid_argument("method is not a known verb: " + std::to_string(number));
}

bool isTokenChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// Empty text is not digits, so an empty service adds no port.
bool isDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

boost::optional<long long> readIntegerOption(const boost::property_tree::iptree& options, const char* path) {
    // An absent path and an unparseable text both give none.
    const auto text = options.get_optional<std::string>(path);
    return text ? parseInteger(*text) : boost::none;
}

boost::optional<bool> readBoolOption(const boost::property_tree::iptree& options, const char* path) {
    const auto text = options.get_optional<std::string>(path);
    return text ? parseBool(*text) : boost::none;
}

StreamOptions readStreamOptions(const boost::property_tree::iptree& options) {
    // The enum values index names and found, so the two must stay in the same order.
    enum { Method, Version, KeepAlive, Host, Service, Scheme, Additional, Content, OriginalUrl, CaFile,
           MaxBodySize, Proxy };
    static const char* const names[] = {"method", "version", "keep_alive", "host", "service", "scheme", "additional",
                                        "content", "original_url", "ca_file", "max_body_size", "proxy"};
    // The tree's comparator upper-cases with the global locale of the moment it was made; a
    // program that changes the global locale while a download runs is not one this serves.
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    // Every slot starts null, which is what firstChildren tests to keep the first match.
    const Tree* found[std::size(names)] = {};
    firstChildren(options, names, found, ctype);

    StreamOptions read;
    // A present key gives its data even when empty; only a missing key gives none.
    auto text = [&](int key) { return found[key] ? boost::optional<std::string>(found[key]->data()) : boost::none; };
    if (const auto value = text(Method))
        read.method = parseInteger(*value);
    if (const auto value = text(Version))
        read.version = parseInteger(*value);
    if (const auto value = text(KeepAlive))
        read.keepAlive = parseBool(*value);
    read.host = text(Host);
    read.service = text(Service).value_or("");
    read.scheme = text(Scheme).value_or("");
    read.additional = found[Additional];
    // Points at the tree's own text, so the request body made from it aliases the tree.
    read.content = found[Content] ? &found[Content]->data() : nullptr;
    read.originalUrl = text(OriginalUrl);
    read.caFile = text(CaFile).value_or("");
    if (const auto value = text(MaxBodySize))
        read.maxBodySize = parseInteger(*value);
    // The proxy node's own data is the on/off flag, its children the settings; absent children
    // keep StreamOptions' defaults.
    if (const Tree* proxy = found[Proxy]) {
        read.proxy = parseBool(proxy->data());
        enum { Type, Address, Port, User, Password };
        static const char* const proxyNames[] = {"type", "address", "port", "user", "password"};
        const Tree* field[std::size(proxyNames)] = {};
        firstChildren(*proxy, proxyNames, field, ctype);
        if (field[Type])
            read.proxyType = parseInteger(field[Type]->data());
        if (field[Address])
            read.proxyAddress = field[Address]->data();
        if (field[Port])
            read.proxyPort = field[Port]->data();
        if (field[User])
            read.proxyUser = field[User]->data();
        if (field[Password])
            read.proxyPassword = field[Password]->data();
    }
    return read;
}

bool isHeaderToken(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name)
        if (!isTokenChar(c))
            return false;
    return true;
}

std::string hostFieldValue(const std::string& host, const std::string& service, const std::string& scheme) {
    std::string value = host;
    // Brackets a host with a colon unless already bracketed: "::1" with service "8080" under
    // "http" gives "[::1]:8080". An empty host has no colon, so front() is not reached.
    if (host.find(':') != std::string::npos && host.front() != '[')
        value = "[" + host + "]";
    if (isDigits(service)) {
        // "443" under "https" and "80" otherwise are dropped; a named service such as "http" is
        // not digits and adds no port.
        const std::string defaultPort = scheme == "https" ? "443" : "80";
        if (service != defaultPort)
            value += ":" + service;
    }
    return value;
}

Request makeRequest(const std::string& target, const StreamOptions& options, bool withProxyCredentials) {
    // An empty target becomes "/" before the check.
    const std::string requestTarget = target.empty() ? std::string("/") : target;
    checkTarget(requestTarget);
    // With no method option the default number goes through the same verb check.
    const http_ns::verb method = checkedVerb(options.method.value_or(2));
    const int version = static_cast<int>(options.version.value_or(11));
    Request request(method, requestTarget, version);

    // Without keep_alive the request keeps beast's default for the version.
    if (options.keepAlive)
        request.keep_alive(*options.keepAlive);

    const auto& host = options.host;
    if (host) {
        const std::string value = hostFieldValue(*host, options.service, options.scheme);
        checkFieldValue("Host", value);
        request.set(http_ns::field::host, value);
    }

    if (options.additional) {
        for (const auto& child : *options.additional) {
            const std::string& name = child.first;
            const std::string& value = child.second.data();
            // Any bad name or value throws and abandons the whole request.
            if (!isHeaderToken(name))
                throw std::invalid_argument("header name is not a token: " + name);
            checkFieldValue(name, value);
            // One Host only: the URL's host wins over a caller's field.
            if (http_ns::string_to_field(name) == http_ns::field::host) {
                if (!host)
                    request.set(http_ns::field::host, value);
                continue;
            }
            // insert keeps repeated names, in tree order.
            request.insert(name, value);
        }
    }

    // Proxy-Authorization is added only when the caller asks for it and a proxy user is given.
    if (withProxyCredentials && options.proxyUser) {
        const std::string credentials = makeBasicCredentials(*options.proxyUser, options.proxyPassword);
        request.set(http_ns::field::proxy_authorization, credentials);
    }

    // These defaults apply only when no additional field supplied them.
    if (request.find(http_ns::field::accept) == request.end())
        request.set(http_ns::field::accept, "*/*");
    if (request.find(http_ns::field::accept_encoding) == request.end())
        request.set(http_ns::field::accept_encoding, "gzip, deflate");

    if (options.content)
        request.body() = boost::beast::span<const char>(options.content->data(), options.content->size());
    // Sets Content-Length from the span's size; beast throws std::invalid_argument here for a
    // TRACE request with a body.
    request.prepare_payload();
    return request;
}

Request makeRequest(const std::string& target, const boost::property_tree::iptree& options,
                    bool withProxyCredentials) {
    return makeRequest(target, readStreamOptions(options), withProxyCredentials);
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
