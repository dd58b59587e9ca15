/*
 * Checks that HTTP status, SOCKS4 and SOCKS5 reply values become boost error codes with the
 * expected category name, message text and default error condition, then tests the Base64 encoder
 * and the Basic credential builder. Each CategoryCase row drives one instance of the parameterized
 * ErrorCategory test and supplies its name. A row expects either a generic-category condition
 * holding a POSIX errno, where the code has a portable meaning, or a condition in the code's own
 * category with the same value.
 */
#include "http/http_errors.h"

#include <gtest/gtest.h>

namespace vantel {
namespace http {
namespace {

// One table row: the code under test plus the category name, message and default condition it must
// report; name becomes the generated test's suffix.
struct CategoryCase {
    const char* name;
    boost::system::error_code code;
    const char* categoryName;
    std::string message;
    boost::system::error_condition condition;
};

// GoogleTest picks up this overload to print a parameter in failure output, so a failing row shows
// only its name.
void PrintTo(const CategoryCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds the condition a row expects when its code maps to a POSIX errno; generic(0) is the
// success condition.
boost::system::error_condition generic(int value) {
    return {value, boost::system::generic_category()};
}

class ErrorCategory : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(ErrorCategory, HasItsMessageAndCondition) {
    const CategoryCase& c = GetParam();
    // name() yields a const char*, so STREQ compares the text; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(c.code.category().name(), c.categoryName);
    EXPECT_EQ(c.code.message(), c.message);
    // The default condition is what comparisons against errc values use, as the later equality
    // checks rely on.
    EXPECT_EQ(c.code.default_error_condition(), c.condition);
    // Every row here must be a failing code, including the granted SOCKS4 reply, whose condition
    // is still success.
    EXPECT_TRUE(c.code.failed());
}

// Wraps the int in HttpStatus so argument-dependent lookup finds this library's make_error_code
// overload.
const boost::system::error_code http(int value) {
    return make_error_code(HttpStatus{value});
}
const boost::system::error_code socks5(int value) {
    return make_error_code(Socks5Reply{value});
}

// Known statuses keep their own category; 306 and 418 fall back to "<unknown-status>"; 401, 403
// and 404 map to generic errno values. SOCKS4 value 1 and SOCKS5 values 9 and -1 get fallback
// messages in their own categories. The lambda turns each row's name into the test name, e.g.
// ErrorCategory.HasItsMessageAndCondition/http_404.
INSTANTIATE_TEST_SUITE_P(
    Values, ErrorCategory,
    ::testing::Values(
        CategoryCase{"http_200", http(200), "vantel.http", "OK", {200, detail::http_category::instance()}},
        CategoryCase{"http_226", http(226), "vantel.http", "IM Used", {226, detail::http_category::instance()}},
        CategoryCase{"http_306", http(306), "vantel.http", "<unknown-status>", {306, detail::http_category::instance()}},
        CategoryCase{"http_418", http(418), "vantel.http", "<unknown-status>", {418, detail::http_category::instance()}},
        CategoryCase{"http_599", http(599), "vantel.http", "Network Connect Timeout Error",
                     {599, detail::http_category::instance()}},
        CategoryCase{"http_401", http(401), "vantel.http", "Unauthorized", generic(EACCES)},
        CategoryCase{"http_403", http(403), "vantel.http", "Forbidden", generic(EACCES)},
        CategoryCase{"http_404", http(404), "vantel.http", "Not Found", generic(ENOENT)},
        CategoryCase{"http_500", http(500), "vantel.http", "Internal Server Error",
                     {500, detail::http_category::instance()}},
        CategoryCase{"socks4_90", make_error_code(Socks4Reply::granted), "vantel.http.socks4", "request granted",
                     generic(0)},
        CategoryCase{"socks4_91", make_error_code(Socks4Reply::rejected), "vantel.http.socks4",
                     "request rejected or failed", {91, error::socks4_category::instance()}},
        CategoryCase{"socks4_92", make_error_code(Socks4Reply::noIdentd), "vantel.http.socks4",
                     "server can't connect to identd on the client", generic(EACCES)},
        CategoryCase{"socks4_93", make_error_code(Socks4Reply::identdMismatch), "vantel.http.socks4",
                     "client program and identd report different user-ids", generic(EACCES)},
        CategoryCase{"socks4_1", make_error_code(Socks4Reply{1}), "vantel.http.socks4", "general socks4 error",
                     {1, error::socks4_category::instance()}},
        CategoryCase{"socks5_1", socks5(1), "vantel.http.socks5", "general server failure",
                     {1, error::socks5_category::instance()}},
        CategoryCase{"socks5_2", socks5(2), "vantel.http.socks5", "connection not allowed by ruleset", generic(EACCES)},
        CategoryCase{"socks5_3", socks5(3), "vantel.http.socks5", "network unreachable", generic(ENETUNREACH)},
        CategoryCase{"socks5_4", socks5(4), "vantel.http.socks5", "host unreachable", generic(EHOSTUNREACH)},
        CategoryCase{"socks5_5", socks5(5), "vantel.http.socks5", "connection refused", generic(ECONNREFUSED)},
        CategoryCase{"socks5_6", socks5(6), "vantel.http.socks5", "TTL expired", generic(ETIME)},
        CategoryCase{"socks5_7", socks5(7), "vantel.http.socks5", "command not supported", generic(ENOPROTOOPT)},
        CategoryCase{"socks5_8", socks5(8), "vantel.http.socks5", "address type not supported", generic(ENOPROTOOPT)},
        CategoryCase{"socks5_9", socks5(9), "vantel.http.socks5", "socks5 error", {9, error::socks5_category::instance()}},
        CategoryCase{"socks5_minus_1", socks5(-1), "vantel.http.socks5", "socks5 error",
                     {-1, error::socks5_category::instance()}}),
    [](const ::testing::TestParamInfo<CategoryCase>& info) { return std::string(info.param.name); });

// The granted SOCKS4 code counts as failed above, but its default condition does not. The 404 code
// equals errc::no_such_file_or_directory through its default condition, while 500 keeps its own
// category and so differs from io_error. The same value in different categories never compares
// equal.
TEST(ErrorCategory, SuccessValuesAreNotFailuresAsConditions) {
    EXPECT_FALSE(make_error_code(Socks4Reply::granted).default_error_condition().failed());
    EXPECT_FALSE(socks5(0).failed());
    EXPECT_EQ(socks5(0).message(), "succeeded");
    EXPECT_EQ(http(404), boost::system::errc::no_such_file_or_directory);
    EXPECT_NE(http(500), boost::system::errc::io_error);
    EXPECT_NE(http(404), socks5(404));
}

struct Base64Case {
    std::string input;
    std::string output;
};

class Base64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64, MatchesRfc4648Vectors) {
    EXPECT_EQ(encodeBase64(GetParam().input), GetParam().output);
}

// Inputs of one to six bytes cover two padding characters, one and none. The last two rows pass
// explicit lengths, because building a std::string from a literal with zero bytes would stop at
// the first zero.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                                           Base64Case{"foo", "Zm9v"}, Base64Case{"foob", "Zm9vYg=="},
                                           Base64Case{"fooba", "Zm9vYmE="}, Base64Case{"foobar", "Zm9vYmFy"},
                                           Base64Case{std::string("\xfb\xff\xbf", 3), "+/+/"},
                                           Base64Case{std::string("\0\0", 2), "AAA="}));

// The user and password are joined with a colon before encoding, so even two empty strings produce
// a non-empty token after "Basic ".
TEST(BasicCredentials, JoinUserAndPasswordWithOneColon) {
    EXPECT_EQ(makeBasicCredentials("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(makeBasicCredentials("", ""), "Basic Og==");
    EXPECT_EQ(makeBasicCredentials("ab", ""), "Basic YWI6");
}

}  // namespace
}  // namespace http
}  // namespace vantel
