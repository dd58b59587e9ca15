#include "http/redirect_policy.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace vantel {
namespace http {
namespace {

using boost::beast::http::verb;
using Outcome = RedirectDecision::Outcome;

const char* const kFirstUrl = "http://example.test/a/b/c";

// Every kind of field the rule treats apart, Cookie twice.
HttpHeaders givenHeaders() {
    return {{"Authorization", "Basic c2VjcmV0"},
            {"Cookie", "a=1"},
            {"Cookie", "b=2"},
            {"Proxy-Authorization", "Basic cHJveHk="},
            {"Content-Type", "text/plain"},
            {"X-Trace", "7"}};
}

std::string namesOf(const HttpHeaders& headers) {
    std::string names;
    for (const auto& header : headers)
        names += (names.empty() ? "" : " ") + header.first;
    return names;
}

RedirectInput redirectFrom(const std::string& currentUrl, unsigned status, const std::string& location) {
    RedirectInput input;
    input.status = status;
    input.location = location;
    input.currentUrl = currentUrl;
    input.firstUrl = kFirstUrl;
    input.maxRedirects = 10;
    input.headers = givenHeaders();
    return input;
}

struct MethodCase {
    const char* name;
    unsigned status;
    verb method;
    verb nextMethod;
    bool keepBody;
};

void PrintTo(const MethodCase& c, std::ostream* out) { *out << c.name; }

class RedirectMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(RedirectMethod, ChangesToGetOnlyWhereTheStatusSays) {
    const MethodCase& c = GetParam();
    RedirectInput input = redirectFrom(kFirstUrl, c.status, "/next");
    input.method = c.method;
    const RedirectDecision hop = nextHop(input);
    ASSERT_EQ(hop.outcome, Outcome::Follow);
    EXPECT_EQ(hop.nextUrl, "http://example.test/next");
    EXPECT_EQ(hop.method, c.nextMethod);
    EXPECT_EQ(hop.keepBody, c.keepBody);
    // The body's type goes with the body; the same origin keeps every other field.
    EXPECT_EQ(namesOf(hop.headers), c.keepBody ? "Authorization Cookie Cookie Proxy-Authorization Content-Type X-Trace"
                                               : "Authorization Cookie Cookie Proxy-Authorization X-Trace");
    EXPECT_FALSE(hop.leftOrigin);
}

INSTANTIATE_TEST_SUITE_P(StatusByMethod, RedirectMethod,
                         ::testing::Values(MethodCase{"moved_get", 301, verb::get, verb::get, true},
                                           MethodCase{"moved_head", 301, verb::head, verb::head, true},
                                           MethodCase{"moved_post_becomes_get", 301, verb::post, verb::get, false},
                                           MethodCase{"moved_put_stays_put", 301, verb::put, verb::put, true},
                                           MethodCase{"found_get", 302, verb::get, verb::get, true},
                                           MethodCase{"found_head", 302, verb::head, verb::head, true},
                                           MethodCase{"found_post_becomes_get", 302, verb::post, verb::get, false},
                                           MethodCase{"found_put_stays_put", 302, verb::put, verb::put, true},
                                           MethodCase{"see_other_get_drops_the_body", 303, verb::get, verb::get, false},
                                           MethodCase{"see_other_head_stays_head", 303, verb::head, verb::head, false},
                                           MethodCase{"see_other_post_becomes_get", 303, verb::post, verb::get, false},
                                           MethodCase{"see_other_put_becomes_get", 303, verb::put, verb::get, false},
                                           MethodCase{"temporary_get", 307, verb::get, verb::get, true},
                                           MethodCase{"temporary_head", 307, verb::head, verb::head, true},
                                           MethodCase{"temporary_keeps_post", 307, verb::post, verb::post, true},
                                           MethodCase{"temporary_keeps_put", 307, verb::put, verb::put, true},
                                           MethodCase{"permanent_get", 308, verb::get, verb::get, true},
                                           MethodCase{"permanent_head", 308, verb::head, verb::head, true},
                                           MethodCase{"permanent_keeps_post", 308, verb::post, verb::post, true},
                                           MethodCase{"permanent_keeps_put", 308, verb::put, verb::put, true}),
                         [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

struct OriginCase {
    const char* name;
    std::string currentUrl;
    std::string location;
    bool leftBefore;
    std::string nextUrl;
    bool leftAfter;
    std::string sent;  // the names of the fields the hop sends, in order
};

void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.name; }

class RedirectOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RedirectOrigin, CredentialsStayWithTheFirstOrigin) {
    const OriginCase& c = GetParam();
    RedirectInput input = redirectFrom(c.currentUrl, 302, c.location);
    input.leftOrigin = c.leftBefore;
    const RedirectDecision hop = nextHop(input);
    ASSERT_EQ(hop.outcome, Outcome::Follow);
    EXPECT_EQ(hop.nextUrl, c.nextUrl);
    EXPECT_EQ(hop.leftOrigin, c.leftAfter);
    EXPECT_EQ(namesOf(hop.headers), c.sent);
}

const std::string kAll = "Authorization Cookie Cookie Proxy-Authorization Content-Type X-Trace";
const std::string kNoSecrets = "Content-Type X-Trace";

INSTANTIATE_TEST_SUITE_P(
    Hops, RedirectOrigin,
    ::testing::Values(
        OriginCase{"relative_with_query_drops_fragment", kFirstUrl, "../d?x=1#part", false,
                   "http://example.test/a/d?x=1", false, kAll},
        OriginCase{"default_port_and_letter_case_are_the_same_origin", kFirstUrl, "HTTP://Example.TEST:80/x", false,
                   "HTTP://Example.TEST:80/x", false, kAll},
        OriginCase{"other_host", kFirstUrl, "http://other.test/x", false, "http://other.test/x", true, kNoSecrets},
        OriginCase{"other_port", kFirstUrl, "http://example.test:8080/x", false, "http://example.test:8080/x", true,
                   kNoSecrets},
        OriginCase{"https_is_another_origin", kFirstUrl, "https://example.test/x", false, "https://example.test/x",
                   true, kNoSecrets},
        OriginCase{"scheme_relative_other_host", kFirstUrl, "//other.test/x", false, "http://other.test/x", true,
                   kNoSecrets},
        OriginCase{"back_on_the_first_origin_cookies_return_credentials_do_not", "http://other.test/x",
                   "http://example.test/y", true, "http://example.test/y", true, "Cookie Cookie Content-Type X-Trace"},
        OriginCase{"still_elsewhere", "http://other.test/x", "/z", true, "http://other.test/z", true, kNoSecrets}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

struct StopCase {
    const char* name;
    std::string currentUrl;
    unsigned status;
    boost::optional<std::string> location;
    std::size_t redirects;
    long long maxRedirects;
    Outcome outcome;
    std::string nextUrl;  // compared for Follow and Refused
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class RedirectStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RedirectStop, FollowsOnlyUsableWebTargetsWithinTheLimit) {
    const StopCase& c = GetParam();
    RedirectInput input = redirectFrom(c.currentUrl, c.status, "");
    input.location = c.location;
    input.redirects = c.redirects;
    input.maxRedirects = c.maxRedirects;
    const RedirectDecision hop = nextHop(input);
    EXPECT_EQ(static_cast<int>(hop.outcome), static_cast<int>(c.outcome));
    if (c.outcome == Outcome::Follow || c.outcome == Outcome::Refused) {
        EXPECT_EQ(hop.nextUrl, c.nextUrl);
    }
}

const char* const kHttps = "https://example.test/a";

INSTANTIATE_TEST_SUITE_P(
    Rules, RedirectStop,
    ::testing::Values(
        StopCase{"ok_is_no_redirect", kFirstUrl, 200, std::string("/x"), 0, 10, Outcome::NotRedirect, ""},
        StopCase{"not_found_with_location_is_no_redirect", kFirstUrl, 404, std::string("/x"), 0, 10,
                 Outcome::NotRedirect, ""},
        StopCase{"no_location", kFirstUrl, 302, boost::none, 0, 10, Outcome::NoLocation, ""},
        StopCase{"empty_location", kFirstUrl, 302, std::string(), 0, 10, Outcome::NoLocation, ""},
        StopCase{"missing_location_told_before_the_limit", kFirstUrl, 302, boost::none, 0, 0, Outcome::NoLocation, ""},
        StopCase{"no_redirects_allowed", kFirstUrl, 301, std::string("/x"), 0, 0, Outcome::LimitReached, ""},
        StopCase{"negative_limit_allows_none", kFirstUrl, 301, std::string("/x"), 0, -1, Outcome::LimitReached, ""},
        StopCase{"limit_used_up", kFirstUrl, 302, std::string("/x"), 3, 3, Outcome::LimitReached, ""},
        StopCase{"last_hop_within_the_limit", kFirstUrl, 302, std::string("/x"), 2, 3, Outcome::Follow,
                 "http://example.test/x"},
        StopCase{"location_with_a_blank", kFirstUrl, 302, std::string("http://exa mple.test/"), 0, 10,
                 Outcome::Unusable, ""},
        StopCase{"location_with_a_broken_address", kFirstUrl, 302, std::string("http://[::1/x"), 0, 10,
                 Outcome::Unusable, ""},
        StopCase{"https_to_http_refused", kHttps, 302, std::string("http://example.test/b"), 0, 10, Outcome::Refused,
                 "http://example.test/b"},
        StopCase{"capital_https_to_http_refused", "HTTPS://example.test/a", 302, std::string("http://example.test/b"),
                 0, 10, Outcome::Refused, "http://example.test/b"},
        StopCase{"https_scheme_relative_stays_https", kHttps, 302, std::string("//other.test/x"), 0, 10,
                 Outcome::Follow, "https://other.test/x"},
        StopCase{"http_to_https_followed", kFirstUrl, 302, std::string("https://example.test/x"), 0, 10,
                 Outcome::Follow, "https://example.test/x"},
        StopCase{"file_refused", kFirstUrl, 302, std::string("file:///etc/passwd"), 0, 10, Outcome::Refused,
                 "file:///etc/passwd"},
        StopCase{"ftp_refused", kFirstUrl, 301, std::string("ftp://example.test/x"), 0, 10, Outcome::Refused,
                 "ftp://example.test/x"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace http
}  // namespace vantel
