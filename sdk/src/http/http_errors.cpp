/*
 * Defines three Boost.System error categories: HTTP statuses, SOCKS4 replies and SOCKS5 replies.
 * Each category is one constexpr object returned by instance() and used by the matching
 * make_error_code overload, and codes compare by that object's identity. default_error_condition
 * maps selected values onto generic errno conditions, so callers can test, for example, for
 * permission_denied without knowing which protocol failed; unmapped values stay conditions of
 * their own category. Also provides base64 encoding and the Basic credentials text built on it.
 */
#include "http/http_errors.h"

#include <boost/beast/http/status.hpp>

namespace vantel {
namespace http {
namespace {

// Internal-linkage constexpr objects: every code made in this file refers to these same three
// instances.
constexpr detail::http_category theHttpCategory;
constexpr error::socks4_category theSocks4Category;
constexpr error::socks5_category theSocks5Category;

boost::system::error_condition generic(int value) {
    return {value, boost::system::generic_category()};
}

}  // namespace

namespace detail {

const boost::system::error_category& http_category::instance() noexcept {
    return theHttpCategory;
}

const char* http_category::name() const noexcept {
    return "vantel.http";
}

// 401 and 403 compare equal to errc::permission_denied and 404 to no_such_file_or_directory; any
// other status matches only itself in this category.
boost::system::error_condition http_category::default_error_condition(int value) const noexcept {
    switch (value) {
    case 401:
    case 403:
        return generic(EACCES);
    case 404:
        return generic(ENOENT);
    default:
        return {value, *this};
    }
}

std::string http_category::message(int value) const {
    try {
        // The text comes from Beast's reason phrase for the status; an exception while getting it
        // gives "Unknown HTTP error".
        const auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(value));
        return std::string(reason.data(), reason.size());
    } catch (...) {
        return "Unknown HTTP error";
    }
}

}  // namespace detail

namespace error {

const boost::system::error_category& socks4_category::instance() noexcept {
    return theSocks4Category;
}

const char* socks4_category::name() const noexcept {
    return "vantel.http.socks4";
}

boost::system::error_condition socks4_category::default_error_condition(int value) const noexcept {
    switch (value) {
    // Reply 90 is a grant, so it maps to the empty generic condition, and 91 stays in its own
    // category.
    case 90:
        return generic(0);
    case 92:
    case 93:
        return generic(EACCES);
    default:
        return {value, *this};
    }
}

std::string socks4_category::message(int value) const {
    switch (value) {
    case 90:
        return "request granted";
    case 91:
        return "request rejected or failed";
    case 92:
        return "server can't connect to identd on the client";
    case 93:
        return "client program and identd report different user-ids";
    default:
        return "general socks4 error";
    }
}

const boost::system::error_category& socks5_category::instance() noexcept {
    return theSocks5Category;
}

const char* socks5_category::name() const noexcept {
    return "vantel.http.socks5";
}

boost::system::error_condition socks5_category::default_error_condition(int value) const noexcept {
    switch (value) {
    // Reply 0 is success and maps to the empty condition; 7 and 8, an unsupported command or
    // address type, both map to ENOPROTOOPT.
    case 0:
        return generic(0);
    case 2:
        return generic(EACCES);
    case 3:
        return generic(ENETUNREACH);
    case 4:
        return generic(EHOSTUNREACH);
    case 5:
        return generic(ECONNREFUSED);
    case 6:
        return generic(ETIME);
    case 7:
    case 8:
        return generic(ENOPROTOOPT);
    default:
        return {value, *this};
    }
}

std::string socks5_category::message(int value) const {
    static const char* const messages[] = {"succeeded",
                                           "general server failure",
                                           "connection not allowed by ruleset",
                                           "network unreachable",
                                           "host unreachable",
                                           "connection refused",
                                           "TTL expired",
                                           "command not supported",
                                           "address type not supported"};
    // Values outside the nine entries, negative ones included, get the fallback text instead of
    // indexing past the table.
    if (value < 0 || value >= static_cast<int>(sizeof(messages) / sizeof(messages[0])))
        return "socks5 error";
    return messages[value];
}

}  // namespace error

boost::system::error_code make_error_code(HttpStatus status) noexcept {
    return {static_cast<int>(status), theHttpCategory};
}

boost::system::error_code make_error_code(Socks4Reply reply) noexcept {
    return {static_cast<int>(reply), theSocks4Category};
}

boost::system::error_code make_error_code(Socks5Reply reply) noexcept {
    return {static_cast<int>(reply), theSocks5Category};
}

std::string encodeBase64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four output characters per started group of three bytes: 4 bytes reserve (4+2)/3*4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[n >> 18 & 63];
        text += alphabet[n >> 12 & 63];
        text += alphabet[n >> 6 & 63];
        text += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two leftover bytes are zero-padded into a 24-bit group and the output is filled to
    // four characters with '='. For "Ma", n = 0x4D6100 and the indices 19, 22 and 4 give "TWE=".
    if (rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += alphabet[n >> 18 & 63];
        text += alphabet[n >> 12 & 63];
        text += rest == 2 ? alphabet[n >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::string makeBasicCredentials(const std::string& user, const std::string& password) {
    // The text is "Basic " followed by base64 of user, a colon and the password; a colon inside
    // the user is not escaped.
    return "Basic " + encodeBase64(user + ":" + password);
}

}  // namespace http
}  // namespace vantel
