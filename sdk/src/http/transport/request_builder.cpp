#include "http/transport/request_builder.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include <boost/optional/optional.hpp>

#include "http/http_errors.h"
#include "http/http_text_utils.h"

namespace vantel {
namespace http {
namespace detail {
namespace http_ns = boost::beast::http;

boost::optional<long long> readIntegerOption(const boost::property_tree::iptree& options, const char* path) {
    const auto text = options.get_optional<std::string>(path);
    if (!text)
        return boost::none;
    const std::string& s = *text;
    std::size_t pos = 0;
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
        ++pos;
    std::size_t end = s.size();
    while (end > pos && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    std::size_t digits = pos;
    if (digits < end && (s[digits] == '-' || s[digits] == '+'))
        ++digits;
    if (digits == end)
        return boost::none;
    for (std::size_t i = digits; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return boost::none;
    try {
        return std::stoll(s.substr(pos, end - pos));
    } catch (const std::exception&) {
        return boost::none;
    }
}

boost::optional<bool> readBoolOption(const boost::property_tree::iptree& options, const char* path) {
    const auto text = options.get_optional<std::string>(path);
    if (!text)
        return boost::none;
    if (*text == "1" || *text == "true")
        return true;
    if (*text == "0" || *text == "false")
        return false;
    return boost::none;
}

namespace {

// A parser refuses a field value with a control character, so the request would not be read.
void checkFieldValue(const std::string& name, const std::string& value) {
    if (holdsControlCharacter(value))
        throw std::invalid_argument("header value of " + name + " holds a control character");
}

void checkTarget(const std::string& target) {
    for (const char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            throw std::invalid_argument("request target holds a blank or control character");
}

// Beast writes an unknown verb as an empty method and throws for a number past its last verb,
// so only a number that names a verb may reach the request line.
http_ns::verb checkedVerb(long long number) {
    if (number > 0 && number <= std::numeric_limits<int>::max()) {
        const auto verb = static_cast<http_ns::verb>(number);
        try {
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

bool isDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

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
    if (host.find(':') != std::string::npos && host.front() != '[')
        value = "[" + host + "]";
    if (isDigits(service)) {
        const std::string defaultPort = scheme == "https" ? "443" : "80";
        if (service != defaultPort)
            value += ":" + service;
    }
    return value;
}

Request makeRequest(const std::string& target, const boost::property_tree::iptree& options,
                    bool withProxyCredentials) {
    const std::string requestTarget = target.empty() ? std::string("/") : target;
    checkTarget(requestTarget);
    const http_ns::verb method = checkedVerb(readIntegerOption(options, "method").value_or(2));
    const int version = static_cast<int>(readIntegerOption(options, "version").value_or(11));
    Request request(method, requestTarget, version);

    if (const auto keepAlive = readBoolOption(options, "keep_alive"))
        request.keep_alive(*keepAlive);

    const auto host = options.get_optional<std::string>("host");
    if (host) {
        const std::string value = hostFieldValue(*host, options.get<std::string>("service", ""),
                                                 options.get<std::string>("scheme", ""));
        checkFieldValue("Host", value);
        request.set(http_ns::field::host, value);
    }

    if (const auto additional = options.get_child_optional("additional")) {
        for (const auto& child : *additional) {
            const std::string& name = child.first;
            const std::string& value = child.second.data();
            if (!isHeaderToken(name))
                throw std::invalid_argument("header name is not a token: " + name);
            checkFieldValue(name, value);
            // One Host only: the URL's host wins over a caller's field.
            if (http_ns::string_to_field(name) == http_ns::field::host) {
                if (!host)
                    request.set(http_ns::field::host, value);
                continue;
            }
            request.insert(name, value);
        }
    }

    if (withProxyCredentials) {
        if (const auto user = options.get_optional<std::string>("proxy.user")) {
            const std::string credentials =
                makeBasicCredentials(*user, options.get<std::string>("proxy.password", ""));
            request.set(http_ns::field::proxy_authorization, credentials);
        }
    }

    if (request.find(http_ns::field::accept) == request.end())
        request.set(http_ns::field::accept, "*/*");
    if (request.find(http_ns::field::accept_encoding) == request.end())
        request.set(http_ns::field::accept_encoding, "gzip, deflate");

    if (const auto content = options.get_child_optional("content")) {
        const std::string& data = content->data();
        request.body() = boost::beast::span<const char>(data.data(), data.size());
    }
    request.prepare_payload();
    return request;
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
