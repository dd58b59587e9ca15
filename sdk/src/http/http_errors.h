// The HTTP client's own error categories and the Basic credentials builder.
//
// "vantel.http": the value is an HTTP status; "vantel.http.socks4": a SOCKS4 reply code (CD);
// "vantel.http.socks5": a SOCKS5 reply field (REP). Each category is one constant-initialised
// object, usable from any thread at any time, also during static initialisation. A code of
// these categories is a failure exactly when its value is not 0.
#pragma once

#include <string>

#include <boost/system/error_code.hpp>

namespace vantel {
namespace http {

// Strong integer types that pick the category; the numbers are the wire values.
enum class HttpStatus : int {};
enum class Socks4Reply : int { granted = 90, rejected = 91, noIdentd = 92, identdMismatch = 93 };
enum class Socks5Reply : int {};

namespace detail {
class http_category : public boost::system::error_category {
public:
    constexpr http_category() noexcept : error_category(0x7a1e'7000'0000'0001ULL) {}
    static const boost::system::error_category& instance() noexcept;

    const char* name() const noexcept override;
    boost::system::error_condition default_error_condition(int value) const noexcept override;
    std::string message(int value) const override;
};
}  // namespace detail

namespace error {
class socks4_category : public boost::system::error_category {
public:
    constexpr socks4_category() noexcept : error_category(0x7a1e'7000'0000'0004ULL) {}
    static const boost::system::error_category& instance() noexcept;

    const char* name() const noexcept override;
    boost::system::error_condition default_error_condition(int value) const noexcept override;
    std::string message(int value) const override;
};

class socks5_category : public boost::system::error_category {
public:
    constexpr socks5_category() noexcept : error_category(0x7a1e'7000'0000'0005ULL) {}
    static const boost::system::error_category& instance() noexcept;

    const char* name() const noexcept override;
    boost::system::error_condition default_error_condition(int value) const noexcept override;
    std::string message(int value) const override;
};
}  // namespace error

[[nodiscard]] boost::system::error_code make_error_code(HttpStatus status) noexcept;
[[nodiscard]] boost::system::error_code make_error_code(Socks4Reply reply) noexcept;
[[nodiscard]] boost::system::error_code make_error_code(Socks5Reply reply) noexcept;

// "Basic " + Base64 (RFC 4648, padded, no line breaks) of "user:password". Neither part is
// escaped; RFC 7617 forbids a ":" in the user name, which the caller must not pass.
[[nodiscard]] std::string makeBasicCredentials(const std::string& user, const std::string& password);

// Standard Base64 (RFC 4648 section 4) with "=" padding.
[[nodiscard]] std::string encodeBase64(const std::string& bytes);

}  // namespace http
}  // namespace vantel
