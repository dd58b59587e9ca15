#include "util/text_utils.h"

#include <gtest/gtest.h>

#include <regex>

namespace vantel {
namespace {

// Every malformed form yields nothing: an overlong encoding, a surrogate, a value past U+10FFFF, a
// truncated tail, a stray continuation or an invalid lead. Decoding then goes on, as the trailing
// 'z' and 'q' rows show. A lead byte followed by a non-continuation loses that following byte as
// well, so "\xC3\x41" gives an empty string rather than "A".
TEST(TextUtils, LenientUtf8Decoding) {
    struct row {
        std::string input;
        std::wstring expected;
    };
    const row rows[] = {
        {"a\xC3\xA9", L"a\u00E9"},
        {"\xC3\x41", L""},               // the byte that broke the sequence goes with it
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xC0\xAF", L""},               // overlong
        {"\xE0\x80\xAF", L""},           // overlong 3-byte
        {"x\xE2\x82", L"x"},             // cut off at the end
        {"\xED\xA0\x80z", L"z"},         // surrogate code point
        {"\xF4\x90\x80\x80z", L"z"},     // above U+10FFFF
        {"\x80\xBF\xF5\xFFq", L"q"},     // stray continuation and invalid leads
        {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
    };
    // PrintToString shows the row's bytes as escapes, so a failing row can be told apart from its
    // neighbours.
    for (const row& r : rows)
        EXPECT_EQ(FromUtf8(r.input), r.expected) << testing::PrintToString(r.input);
}

// A four-byte UTF-8 character maps to a surrogate pair and back. On the UTF-16 side a lone low
// surrogate is dropped, and a high surrogate at the very end is dropped.
TEST(TextUtils, Utf16BothWays) {
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf8ToUtf16("a\xC3\x41" "b"), u"ab");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xDC00, u'b'}), "ab");      // lone low
    // A high surrogate followed by a unit that is not a low surrogate drops both units, so 'b'
    // goes and only 'a' and 'c' remain.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b', u'c'}), "ac"); // broken pair
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800}), "a");             // high at the end
    EXPECT_EQ(Utf16ToUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
}

// ToUtf8 skips wide values that are not code points: a surrogate or anything above 0x10FFFF leaves
// no bytes, and the characters around it are kept.
TEST(TextUtils, EncodingDropsImpossibleCodePoints) {
    EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0x1F600))), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0xD800))), "");
    EXPECT_EQ(ToUtf8(std::wstring{L'a', wchar_t(0x110000), L'b'}), "ab");
}

// Utf8ToWide rejects the whole string on a single bad byte. FromUtf8 drops only that byte, which
// is why both spaces around it survive.
TEST(TextUtils, StrictConversionsEmptyOnInvalidInput) {
    EXPECT_EQ(Utf8ToWide("ok \xC3\xA9"), L"ok \u00E9");
    EXPECT_EQ(Utf8ToWide("bad \xFF byte"), L"");
    EXPECT_EQ(FromUtf8("bad \xFF byte"), L"bad  byte");
    EXPECT_EQ(WideToUtf8(L"caf\u00E9"), "caf\xC3\xA9");
}

// The query result is copied into a std::string because a later setlocale call may overwrite the
// buffer it points to. Comparing before and after proves LocaleToUtf8 leaves the global C locale
// as it was.
TEST(TextUtils, LocaleToUtf8LeavesProcessLocaleAlone) {
    const std::string before = setlocale(LC_ALL, nullptr);
    EXPECT_EQ(LocaleToUtf8("plain ascii"), "plain ascii");
    EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
}

// Only bytes 'A' through 'Z' change. The neighbours '@' and '[', UTF-8 multibyte sequences, a lone
// Latin-1 capital and an embedded NUL all pass through unchanged.
TEST(TextUtils, AsciiLowerTouchesOnlyAsciiCapitals) {
    struct row {
        std::string input;
        std::string expected;
    };
    const row rows[] = {
        {"", ""},
        {"HTTPS://Host", "https://host"},
        {"@AZ[`az{", "@az[`az{"},                    // the bytes just outside 'A'..'Z' stay
        {"\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // a UTF-8 "É" stays
        {std::string("A\0B", 3), std::string("a\0b", 3)},
        {"\xC9", "\xC9"},  // a Latin-1 capital is no ASCII letter
    };
    for (const row& r : rows) {
        EXPECT_EQ(AsciiLower(r.input), r.expected) << r.input;
        // The single-char overload must agree with the string overload byte for byte, including at
        // the embedded NUL.
        for (std::size_t i = 0; i < r.input.size(); ++i)
            EXPECT_EQ(AsciiLower(r.input[i]), r.expected[i]) << r.input << " at " << i;
    }
}

// Each pair is checked in both orders to pin symmetry. '@' and '`', like '[' and '{', differ by
// the same 0x20 bit as upper and lower case, yet must not compare equal because they are not
// letters.
TEST(TextUtils, AsciiEqualsNoCaseIgnoresOnlyAsciiCase) {
    struct row {
        std::string a;
        std::string b;
        bool equal;
    };
    const row rows[] = {
        {"", "", true},
        {"Content-Length", "content-LENGTH", true},
        {"gzip", "gzip ", false},                   // lengths differ
        {"@[", "`{", false},                        // the bytes beside 'A'..'Z' are no letters
        {"\xC3\x89", "\xC3\xA9", false},            // "É" and "é" in UTF-8 differ
        {std::string("A\0B", 3), std::string("a\0b", 3), true},
    };
    for (const row& r : rows) {
        EXPECT_EQ(AsciiEqualsNoCase(r.a, r.b), r.equal) << r.a << " / " << r.b;
        EXPECT_EQ(AsciiEqualsNoCase(r.b, r.a), r.equal) << r.b << " / " << r.a;
    }
}

// Counts code points, not bytes: the six bytes of 'a', 'é' and '€' give 3.
TEST(TextUtils, Utf8LengthCountsCodePoints) {
    EXPECT_EQ(Utf8Length("a\xC3\xA9\xE2\x82\xAC"), 3u);
    EXPECT_EQ(Utf8Length(""), 0u);
}

// Tab, line feed, carriage return, U+FFFD and ordinary letters are kept. Other C0 controls, 0x7F,
// 0x9F, a surrogate, the noncharacters 0xFDD0 and 0xFFFE, and the 0x1F600 sample are all removed.
TEST(TextUtils, RemoveInvalidXmlChars) {
    const std::wstring input{L'a', 0x01, L'\t', L'\n', L'\r', 0x7F, 0x9F, 0xD800, 0xFDD0,
                             0xFFFD, 0xFFFE, 0x1F600, L'z'};
    EXPECT_EQ(RemoveInvalidXmlChars(input), (std::wstring{L'a', L'\t', L'\n', L'\r', 0xFFFD, L'z'}));
}

TEST(TextUtils, Split) {
    using boost::algorithm::token_compress_off;
    using boost::algorithm::token_compress_on;
    // The whole input is trimmed before splitting, so " a==b " becomes "a==b". With compression
    // off, the two adjacent separators yield an empty token between "a" and "b".
    EXPECT_EQ(Split(" a==b ", '=', token_compress_off), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Split(" a==b ", '=', token_compress_on), (std::vector<std::string>{"a", "b"}));
    // An empty input still yields one empty token, not an empty vector.
    EXPECT_EQ(Split("", '=', token_compress_off), (std::vector<std::string>{""}));
    // Only the ends of the whole string are trimmed. "=a = " becomes "=a =", which splits into "",
    // "a " and "", so the inner token keeps its space.
    EXPECT_EQ(Split("=a = ", '=', token_compress_off), (std::vector<std::string>{"", "a ", ""}));
}

// Every run of white space, tabs and newlines included, collapses to one space. Text past the
// limit is cut to that many characters and " ... " is appended: 30 'x' with limit 10 gives 10 'x'
// plus the marker.
TEST(TextUtils, Truncate) {
    EXPECT_EQ(Truncate("a  b", 10), "a b");
    EXPECT_EQ(Truncate(std::string(30, 'x'), 10), std::string(10, 'x') + " ... ");
    EXPECT_EQ(Truncate("a \t\n b", 10), "a b");
    EXPECT_EQ(Truncate("", 0), "");
}

TEST(TextUtils, Unescaping) {
    EXPECT_EQ(UnescapeUnicode4("\\u00e9x"), "\xC3\xA9x");
    EXPECT_EQ(UnescapeUnicode4("\\u12"), "\\u12");
    // Unlike the four-digit form, UnescapeUnicode takes the trailing 'x' into its run, so only é
    // remains.
    EXPECT_EQ(UnescapeUnicode("\\u00e9x"), "\xC3\xA9");
    EXPECT_EQ(UnescapeUnicode6("\\u00260A"), "\xC4\x8A");
    EXPECT_EQ(UnescapeUnicode4("a\\u0041b\\u0042c"), "aAbBc");
    EXPECT_EQ(UnescapeUnicode4("no escapes"), "no escapes");
    EXPECT_EQ(UnescapeUnicode4("\\uzz00"), std::string(1, '\0'));  // no hex digits read as 0
    EXPECT_EQ(UnescapeUnicodeW("\\u20ACx"), L"\u20ACx");
}

// \u and the longest run of ASCII letters and digits after it, read as hexadecimal up to the
// first other letter.
TEST(TextUtils, UnescapeUnicodeReadsTheWholeRun) {
    struct row {
        std::string input;
        std::string expected;
    };
    const row rows[] = {
        {"\\u00e9x", "\xC3\xA9"},              // the x belongs to the run
        {"a\\u00e9 b", "a\xC3\xA9 b"},
        {"\\u0041\\u0042", "AB"},
        {"a\\u0041b", "a\xD0\x9B"},            // 0x41b
        {"\\u20AC", "\xE2\x82\xAC"},
        {"\\uzz", std::string(1, '\0')},       // no hex digits read as 0
        {"\\u", "\\u"},
        {"\\u-41", "\\u-41"},
        {"x\\", "x\\"},
        {"\\\\u41", "\\A"},
        {"\\U0041", "\\U0041"},
        {"\\u1F600!", "\xF0\x9F\x98\x80!"},
        {"no escapes", "no escapes"},
        {"", ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(UnescapeUnicode(r.input), r.expected) << r.input;
}

TEST(TextUtils, UnescapeUnicodeTakesALongRunInStride) {
    const std::string letters(60000, 'z');
    EXPECT_EQ(UnescapeUnicode("<\\u" + letters + ">"), std::string("<") + '\0' + ">");
    // Hex digits that overflow the number: one replacement, whatever it is, and nothing more.
    const std::string digits = UnescapeUnicode("<\\u" + std::string(60000, 'a') + ">");
    EXPECT_EQ(digits.front(), '<');
    EXPECT_EQ(digits.back(), '>');
    EXPECT_LE(digits.size(), 6u);
}

// The returned object runs from the first '{' after the key to its matching '}'. Braces inside
// string literals, including one after an escaped quote, are not counted. A missing key or an
// unclosed object gives empty. The key is used as a regular expression, so "(" throws
// std::regex_error.
TEST(TextUtils, FindJsonObject) {
    const std::string text = R"(var x = 1; data = {"a": "}{", "b": {"c": 2}} tail {"z":1})";
    EXPECT_EQ(FindJsonObject(text, "data"), R"({"a": "}{", "b": {"c": 2}})");
    EXPECT_EQ(FindJsonObject(text, "tail"), R"({"z":1})");
    EXPECT_EQ(FindJsonObject(text, "missing"), "");
    EXPECT_EQ(FindJsonObject(R"(x {"a": "\"}" })", "x"), R"({"a": "\"}" })");
    EXPECT_EQ(FindJsonObject("{ unclosed", ""), "");
    EXPECT_THROW((void)FindJsonObject(text, "("), std::regex_error);
}

}  // namespace
}  // namespace vantel
