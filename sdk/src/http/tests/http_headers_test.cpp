/*
 * Tests the helpers on HttpHeaders, an ordered list of name/value pairs: case-insensitive lookup,
 * assignment that appends when a name is missing, merging, and folding cookies into the request's
 * Cookie field. A table of Set-Cookie lines then checks parseCookie, and a loop over generated
 * byte strings checks that it never throws. Finally, collectSetCookies turns response fields into
 * an HttpCookies collection, and cookieHeaderValue joins that collection back into one Cookie
 * value.
 */
#include "http/http_headers.h"

#include <gtest/gtest.h>

namespace vantel {
namespace http {
namespace {

// findHeader returns an iterator into the list, or end() when absent; only whole names match, so a
// prefix fails, and headerValue gives an empty string for a missing name.
TEST(HttpHeaders, FindsNamesInAnyLetterCaseButNotShorterOnes) {
    HttpHeaders headers{{"Accept", "*/*"}, {"Content-Length", "12"}};
    EXPECT_EQ(findHeader(headers, "CONTENT-LENGTH"), headers.begin() + 1);
    EXPECT_EQ(findHeader(headers, "content-length"), headers.begin() + 1);
    EXPECT_EQ(findHeader(headers, "Content-Lengt"), headers.end());
    EXPECT_EQ(headerValue(headers, "accept"), "*/*");
    EXPECT_EQ(headerValue(headers, "Cookie"), "");
}

// Overwriting keeps the stored lowercase spelling, and a missing name is appended at the end with
// the spelling passed in.
TEST(HttpHeaders, ValueRefAppendsOnlyWhenMissingAndKeepsTheWrittenName) {
    HttpHeaders headers{{"user-agent", "A"}};
    headerValueRef(headers, "User-Agent") = "B";
    headerValueRef(headers, "X-New") = "1";
    EXPECT_EQ(headers, (HttpHeaders{{"user-agent", "B"}, {"X-New", "1"}}));
}

// Without a cookie field, a new "Cookie" field is appended; an existing one in any case gets "; "
// plus the pairs added to its value; no cookies leaves the headers unchanged.
TEST(HttpHeaders, ComposeJoinsCookiesAfterAnExistingCookieField) {
    EXPECT_EQ(composeRequestHeaders({{"Accept", "*/*"}}, {{"a", "1"}}),
              (HttpHeaders{{"Accept", "*/*"}, {"Cookie", "a=1"}}));
    EXPECT_EQ(composeRequestHeaders({{"cookie", "x=0"}, {"Accept", "*/*"}}, {{"a", "1"}}),
              (HttpHeaders{{"cookie", "x=0; a=1"}, {"Accept", "*/*"}}));
    EXPECT_EQ(composeRequestHeaders({{"cookie", "x=0"}}, {}), (HttpHeaders{{"cookie", "x=0"}}));
}

// A matching name is replaced in place under its original spelling; duplicate incoming names
// resolve to the later value, so only one X-One, holding 2, is appended.
TEST(HttpHeaders, MergeReplacesInPlaceAndAppendsTheRest) {
    HttpHeaders headers{{"User-Agent", "A"}, {"Accept", "*/*"}};
    mergeHeaders(headers, {{"user-agent", "B"}, {"X-One", "1"}, {"X-One", "2"}});
    EXPECT_EQ(headers, (HttpHeaders{{"User-Agent", "B"}, {"Accept", "*/*"}, {"X-One", "2"}}));
}

struct CookieCase {
    const char* name;
    std::string setCookie;
    std::string cookieName;
    std::string cookieValue;
};

void PrintTo(const CookieCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseCookie : public ::testing::TestWithParam<CookieCase> {};

// parseCookie yields a name/value pair, and an empty pair means the line was ignored.
TEST_P(ParseCookie, FollowsTheSetCookieGrammar) {
    const auto cookie = parseCookie(GetParam().setCookie);
    EXPECT_EQ(cookie.first, GetParam().cookieName);
    EXPECT_EQ(cookie.second, GetParam().cookieValue);
}

// Spaces and tabs around name and value are trimmed, and the value runs from the first '=' to the
// next ';'. A bare pair of quotes becomes empty, but quotes around text stay. A first segment
// without '=' is ignored even if a later segment has one.
INSTANTIATE_TEST_SUITE_P(
    Rfc6265, ParseCookie,
    ::testing::Values(CookieCase{"without_semicolon", "a=1", "a", "1"},
                      CookieCase{"attributes_ignored", "sid=xyz; Path=/; HttpOnly", "sid", "xyz"},
                      CookieCase{"blanks_trimmed", " id = 5 ;", "id", "5"},
                      CookieCase{"tabs_trimmed", "\tid\t=\t5\t", "id", "5"},
                      CookieCase{"empty_value", "a=; Path=/", "a", ""},
                      CookieCase{"two_quotes_are_empty", "a=\"\"", "a", ""},
                      CookieCase{"quoted_value_kept", "a=\"x\"", "a", "\"x\""},
                      CookieCase{"equals_in_value", "t=a=b; Path=/", "t", "a=b"},
                      CookieCase{"no_equals_is_ignored", "flag; a=1", "", ""},
                      CookieCase{"empty_name_is_ignored", " =v", "", ""},
                      CookieCase{"equals_only_in_attributes", "name; Path=/x", "", ""},
                      CookieCase{"empty_text", "", "", ""}),
    [](const ::testing::TestParamInfo<CookieCase>& info) { return std::string(info.param.name); });

// Input grows one byte per pass to 2000 bytes; at pass 3 the text has 4 bytes and substr(1) checks
// its last 3.
TEST(ParseCookie, NeverThrowsOnArbitraryBytes) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += static_cast<char>((i * 37 + 11) % 256);
        EXPECT_NO_THROW((void)parseCookie(text));
        EXPECT_NO_THROW((void)parseCookie(text.substr(i / 2)));
    }
}

// Only Set-Cookie fields in any case count, a later field for a name overwrites an earlier one, an
// empty value erases the entry and an unparsable line is skipped. In the last check, "a=" removes
// the "a" just added, leaving nothing.
TEST(CollectSetCookies, LastFieldWinsAndAnEmptyValueRemoves) {
    HttpCookies cookies{{"a", "old"}, {"keep", "1"}};
    collectSetCookies({{"Set-Cookie", "a=1; Path=/"},
                       {"set-cookie", "a=12; Path=/"},
                       {"Set-Cookie", "b=2"},
                       {"X-Other", "c=3"},
                       {"SET-COOKIE", "keep=; Max-Age=0"},
                       {"Set-Cookie", "garbage"}},
                      cookies);
    EXPECT_EQ(cookies, (HttpCookies{{"a", "12"}, {"b", "2"}}));

    EXPECT_EQ(collectSetCookies({{"Set-Cookie", "a=1"}, {"Set-Cookie", "a="}}), HttpCookies{});
}

// HttpCookies has no fixed iteration order, so two pairs may come out either way round.
TEST(CookieHeaderValue, JoinsPairsWithSemicolonBlank) {
    EXPECT_EQ(cookieHeaderValue({{"x", "1"}}), "x=1");
    EXPECT_EQ(cookieHeaderValue({}), "");
    const std::string two = cookieHeaderValue({{"x", "1"}, {"y", "2"}});
    EXPECT_TRUE(two == "x=1; y=2" || two == "y=2; x=1") << two;
}

}  // namespace
}  // namespace http
}  // namespace vantel
