/*
 * Tests the string helpers the HTTP code uses for URLs, percent escapes, HTML, XML, hex and
 * backslash escapes, header fields, query strings and cookie text. Most suites are table-driven:
 * each case gives an input and the exact expected output, and caseName makes its name the gtest
 * case name. The cases pin down edge behaviour: what is left as it was, what is dropped, and where
 * a number too large stops a parse.
 */
#include "http/http_text_utils.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace vantel {
namespace http {
namespace {

// input and expected are std::string, so embedded NUL bytes count, as in the NulByte case.
struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Prints only the name, because inputs may hold bytes that cannot be printed.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<TextCase>& info) {
    return info.param.name;
}

class NormalizeUrl : public ::testing::TestWithParam<TextCase> {};
TEST_P(NormalizeUrl, RemovesDotSegmentsFromThePathOnly) {
    std::string url = GetParam().input;
    // normalizeUrl rewrites its argument in place.
    normalizeUrl(url);
    EXPECT_EQ(url, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Text, NormalizeUrl,
    ::testing::Values(TextCase{"DotAndDotDot", "s://h/a/./b/../c/", "s://h/a/c/"},
                      TextCase{"NeverClimbsIntoHost", "s://h/../x", "s://h/x"},
                      TextCase{"ManyClimbsStopAtRoot", "http://h:8/a/../../../x", "http://h:8/x"},
                      TextCase{"TrailingDotKeepsSlash", "http://h/a/.", "http://h/a/"},
                      TextCase{"QueryAndFragmentUntouched", "http://h/a/../b?x=/../y#/./z", "http://h/b?x=/../y#/./z"},
                      TextCase{"NoPath", "http://h", "http://h"},
                      TextCase{"HostWithDotsUntouched", "http://../x", "http://../x"},
                      TextCase{"BarePathClimbs", "/../x", "/x"},
                      TextCase{"RelativeUnchanged", "a/b", "a/b"}),
    caseName);

class UrlDecode : public ::testing::TestWithParam<TextCase> {};
TEST_P(UrlDecode, DecodesValidEscapesOnly) {
    EXPECT_EQ(urlDecode(GetParam().input), GetParam().expected);
}
// "+" becomes a space, and only "%" followed by two hex digits of either case decodes. In "%%41"
// the first "%" is followed by "%4", so it stays, and "%41" gives "A".
INSTANTIATE_TEST_SUITE_P(Text, UrlDecode,
                         ::testing::Values(TextCase{"PlusAndEscape", "a+b%41", "a bA"},
                                           TextCase{"LowerCaseHex", "%c3%a9", "\xC3\xA9"},
                                           TextCase{"ShortAtEnd", "%4", "%4"},
                                           TextCase{"NotHex", "%zz%4g", "%zz%4g"},
                                           TextCase{"PercentBeforeValid", "%%41", "%A"},
                                           TextCase{"NulByte", "a%00b", std::string("a\0b", 3)}),
                         caseName);

// Unreserved letters, digits and -_.!'()* stay as they are; anything else, "~" included, becomes
// upper-case %XX. The round trip over all 256 bytes shows "+" is escaped too, since decoding would
// turn a bare "+" into a space.
TEST(UrlEncode, KeepsTheUnreservedSetAndRoundTrips) {
    EXPECT_EQ(urlEncode("a b~"), "a%20b%7E");
    EXPECT_EQ(urlEncode("-_.!'()*Az09"), "-_.!'()*Az09");
    EXPECT_EQ(urlEncode("\xC3\xA9/?&="), "%C3%A9%2F%3F%26%3D");
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(urlDecode(urlEncode(all)), all);
}

class UnescapeHtml : public ::testing::TestWithParam<TextCase> {};
// Checks both the returning form and the in-place form on the same case.
TEST_P(UnescapeHtml, DecodesEntities) {
    EXPECT_EQ(unescapeHtml(GetParam().input), GetParam().expected);
    std::string inPlace = GetParam().input;
    unescapeHtml(inPlace);
    EXPECT_EQ(inPlace, GetParam().expected);
}
// Decimal, lower-case "x" hex and "0x" forms decode, and "&EURO;" decodes although written in
// capitals. Surrogates and overflowing numbers remove the whole entity. A missing semicolon, an
// upper-case "X" or a name with "-" leaves the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Text, UnescapeHtml,
    ::testing::Values(TextCase{"AllForms", "&lt;&#65;&#x42;&#0x43;&EURO;&nbsp;", "<ABC\xE2\x82\xAC" "X"},
                      TextCase{"UpperCaseXNotMatched", "&#X41;", "&#X41;"},
                      TextCase{"TextAround", "a &amp; b", "a & b"},
                      TextCase{"Supplementary", "&#128512;", "\xF0\x9F\x98\x80"},
                      TextCase{"SurrogateDropped", "[&#xD800;]", "[]"},
                      TextCase{"OverflowDropped", "[&#99999999999999999999999;]", "[]"},
                      TextCase{"NoSemicolon", "&lt &amp", "&lt &amp"},
                      TextCase{"NotAnEntity", "&a-b;", "&a-b;"}),
    caseName);

class UnescapeDecimal : public ::testing::TestWithParam<TextCase> {};
TEST_P(UnescapeDecimal, YieldsUtf8AndRejectsOutOfRange) {
    EXPECT_EQ(unescapeDecimal(GetParam().input), GetParam().expected);
}
// Unlike unescapeHtml, values above 1114111, surrogates, numbers too large to hold and entities
// with no digits are kept as text, not dropped.
INSTANTIATE_TEST_SUITE_P(Text, UnescapeDecimal,
                         ::testing::Values(TextCase{"Latin", "caf&#233;", "caf\xC3\xA9"},
                                           TextCase{"Ascii", "&#65;&#66;", "AB"},
                                           TextCase{"AboveUnicode", "&#1114112;", "&#1114112;"},
                                           TextCase{"Surrogate", "&#55296;", "&#55296;"},
                                           TextCase{"HugeNumber", "&#99999999999999999999;", "&#99999999999999999999;"},
                                           TextCase{"NoDigits", "&#;", "&#;"}),
                         caseName);

struct OtherUnescapeCase {
    const char* name;
    // One test can drive every unescaper that maps a string to a string.
    std::string (*function)(const std::string&);
    std::string input;
    std::string expected;
};

class OtherUnescapes : public ::testing::TestWithParam<OtherUnescapeCase> {};
TEST_P(OtherUnescapes, Decode) {
    EXPECT_EQ(GetParam().function(GetParam().input), GetParam().expected);
}
// "&amp;lt;" yields "&lt;", not "<", because decoded output is not scanned again, and the unknown
// "&other;" stays. "\xe9" becomes two UTF-8 bytes, while the short "\x4" stays. "\t" is not
// decoded, and a trailing lone backslash is kept.
INSTANTIATE_TEST_SUITE_P(
    Text, OtherUnescapes,
    ::testing::Values(
        OtherUnescapeCase{"XmlOnePass", unescapeXml, "&amp;lt; &lt;&gt;&apos;&quot;&other;", "&lt; <>'\"&other;"},
        OtherUnescapeCase{"HexToUtf8", unescapeHex, "\\x41\\xe9\\x4", "A\xC3\xA9\\x4"},
        OtherUnescapeCase{"Backslashes", unescapeBackslashes, "a\\\\b\\/c\\\"d\\ne\\t", "a\\b/c\"d\ne\\t"},
        OtherUnescapeCase{"TrailingBackslash", unescapeBackslashes, "x\\", "x\\"}),
    [](const ::testing::TestParamInfo<OtherUnescapeCase>& info) { return info.param.name; });

struct LengthCase {
    const char* name;
    HttpHeaders headers;
    boost::optional<std::uint64_t> expected;
};

class ContentLength : public ::testing::TestWithParam<LengthCase> {};
TEST_P(ContentLength, TakesTheFirstPlainNumber) {
    // The first Content-Length field, in any letter case, whose value is only digits wins, so
    // "abc" is skipped for the later "10". A sign, a leading blank or a value past UINT64_MAX
    // gives none. The two-argument form returns its default, 7, in that case.
    EXPECT_EQ(contentLength(GetParam().headers), GetParam().expected);
    EXPECT_EQ(contentLength(GetParam().headers, 7), GetParam().expected.value_or(7));
}
INSTANTIATE_TEST_SUITE_P(
    Text, ContentLength,
    ::testing::Values(LengthCase{"SkipsLetters", {{"Content-Length", "abc"}, {"content-length", "10"}}, 10u},
                      LengthCase{"PlusRejected", {{"Content-Length", "+5"}}, boost::none},
                      LengthCase{"MinusRejected", {{"Content-Length", "-1"}}, boost::none},
                      LengthCase{"LeadingBlank", {{"Content-Length", " 5"}}, boost::none},
                      LengthCase{"Largest", {{"Content-Length", "18446744073709551615"}}, UINT64_MAX},
                      LengthCase{"Overflow", {{"Content-Length", "18446744073709551616"}}, boost::none},
                      LengthCase{"Missing", {{"Content-Type", "5"}}, boost::none}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

struct RangeCase {
    const char* name;
    std::string text;
    bool valid;
    std::uint64_t first, last, total;
};

class ContentRange : public ::testing::TestWithParam<RangeCase> {};
TEST_P(ContentRange, ParsesSatisfiedRanges) {
    const RangeCase& c = GetParam();
    // The unrelated first field shows the lookup goes by name, in any letter case.
    const auto range = contentRange({{"X", "y"}, {"content-range", c.text}});
    ASSERT_EQ(bool(range), c.valid);
    if (range) {
        EXPECT_EQ(range->first, c.first);
        EXPECT_EQ(range->last, c.last);
        EXPECT_EQ(range->total, c.total);
    }
}
// A range needs first <= last < total. Leading and repeated blanks are allowed. "*" for the range
// or the total, or a total too large to hold, gives none.
INSTANTIATE_TEST_SUITE_P(Text, ContentRange,
                         ::testing::Values(RangeCase{"Plain", "bytes 0-99/1000", true, 0, 99, 1000},
                                           RangeCase{"Blanks", "  bytes  5-5/6", true, 5, 5, 6},
                                           RangeCase{"LastBeforeFirst", "bytes 9-3/10", false, 0, 0, 0},
                                           RangeCase{"TotalNotAfterLast", "bytes 0-10/10", false, 0, 0, 0},
                                           RangeCase{"Unsatisfied", "bytes */1000", false, 0, 0, 0},
                                           RangeCase{"UnknownTotal", "bytes 0-1/*", false, 0, 0, 0},
                                           RangeCase{"Overflow", "bytes 0-1/99999999999999999999", false, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

TEST(HeaderLookups, FirstMatchIgnoringCase) {
    const HttpHeaders headers{{"content-type", "text/html"},
                              {"Transfer-Encoding", "gzip, chunked"},
                              {"LOCATION", "/next"},
                              {"transfer-encoding", "Chunked"},
                              {"Content-Type", "text/plain"}};
    // contentType and redirectLocation take the first field of their name in any letter case.
    // isChunked is false for "gzip, chunked" alone, but true with a field whose value is
    // "Chunked". No fields give "" and no range.
    EXPECT_EQ(contentType(headers), "text/html");
    EXPECT_EQ(redirectLocation(headers), "/next");
    EXPECT_TRUE(isChunked(headers));
    EXPECT_FALSE(isChunked({{"Transfer-Encoding", "gzip, chunked"}}));
    EXPECT_EQ(contentType({}), "");
    EXPECT_EQ(redirectLocation({}), "");
    EXPECT_FALSE(contentRange({}));
}

TEST(ParseQuery, KeepsOrderEmptyPartsAndSkipsDoubleEquals) {
    const QueryPairs expected{{"x", "1"}, {"", ""}, {"y", "a b!"}, {"z", ""}};
    // Surrounding blanks are trimmed, and parts split on both "&" and ";". An empty part gives
    // ("", ""), and "z" with no "=" gets an empty value. A part with two "=" is skipped, and a bad
    // escape such as "%zz" stays as written.
    EXPECT_EQ(parseQuery(" x=1&&y=a+b%21;z "), expected);
    EXPECT_EQ(parseQuery("k=v=w&n=%zz"), (QueryPairs{{"n", "%zz"}}));
    EXPECT_TRUE(hasQuery("http://h/?a"));
    EXPECT_FALSE(hasQuery("http://h/"));
}

TEST(ParseHeaderLine, OnePairPerWellFormedLine) {
    const HttpHeaders expected{{"Host", "h"}, {"X-Long", "a: b"}, {"Last", "v"}};
    // A line needs a name, ": " and a non-empty value, so "NoBlank:x", ": empty" and "Empty: " are
    // dropped. Extra blanks after the colon are trimmed, and the value may itself hold ": ". CRLF
    // and LF both end a line.
    EXPECT_EQ(parseHeaderLine("Host: h\r\nbroken line\nNoBlank:x\nX-Long:  a: b\n: empty\nEmpty: \nLast: v"),
              expected);
}

TEST(ParseCookies, CookieHeaderText) {
    // A repeated name keeps its last value, and blanks around "=" are trimmed. The quoted empty
    // "c" and the bare "d" are not kept.
    EXPECT_EQ(parseCookies("a=1; b = 2;c=\"\"; d; a=3"), (HttpCookies{{"a", "3"}, {"b", "2"}}));
    EXPECT_EQ(parseCookies(""), HttpCookies());
}

TEST(ResponseHeadersToString, OneLinePerHeader) {
    HttpSimpleResponse response;
    response.headers = {{"A", "1"}, {"b", "x y"}};
    // Each header becomes "name : value" and a newline, in the given order.
    EXPECT_EQ(responseHeadersToString(response), "A : 1\nb : x y\n");
}

}  // namespace
}  // namespace http
}  // namespace vantel
