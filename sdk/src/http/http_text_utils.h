// Text helpers on header lists, URLs, query strings and escaped text. All are reentrant, keep no
// state and never throw except for lack of memory. Header names are compared ignoring ASCII
// case; lookups take the first matching field unless said otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>

#include "http/http_records.h"

namespace vantel {
namespace http {

struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The first "Content-Type" value; "" when there is none.
[[nodiscard]] std::string contentType(const HttpHeaders& headers);

// True when some "Transfer-Encoding" field is exactly "chunked" (any case); a list such as
// "gzip, chunked" is not.
[[nodiscard]] bool isChunked(const HttpHeaders& headers);

// The first "Content-Length" value made of decimal digits only that fits 64 bits; fields with
// signs, blanks or other text are skipped.
[[nodiscard]] boost::optional<std::uint64_t> contentLength(const HttpHeaders& headers);
[[nodiscard]] std::uint64_t contentLength(const HttpHeaders& headers, std::uint64_t fallback);

// The first "Content-Range" field through parseContentRange; empty without one.
[[nodiscard]] boost::optional<ContentRange> contentRange(const HttpHeaders& headers);
// The first "bytes first-last/total" in the text (blanks allowed before and after "bytes").
// Empty when there is none, a number overflows, or the range is impossible (last < first or
// total <= last); the unsatisfied forms with "*" do not match.
[[nodiscard]] boost::optional<ContentRange> parseContentRange(const std::string& text);

// The first "Location" value; "" when there is none.
[[nodiscard]] std::string redirectLocation(const HttpHeaders& headers);

// Removes "." and ".." segments from the URL's path (RFC 3986 section 5.2.4). Scheme, authority,
// query and fragment are left alone; ".." never climbs above the path's root. A text without
// "://" is taken as a path with optional query and fragment.
void normalizeUrl(std::string& url);

[[nodiscard]] bool hasQuery(const std::string& text);

// Keeps ASCII letters, digits and - _ . ! ' ( ) *; every other byte becomes %XX (upper case).
[[nodiscard]] std::string urlEncode(const std::string& text);
// "+" becomes a blank and %XX its byte; a "%" not followed by two hexadecimal digits is kept as
// it is.
[[nodiscard]] std::string urlDecode(const std::string& text);

// Pairs of a query string split at "&" and ";", in order, duplicates and empty parts kept; each
// part trimmed and cut at "=": no "=" gives an empty value, more than one skips the part.
// Names and values are decoded with urlDecode.
[[nodiscard]] QueryPairs parseQuery(const std::string& text);

// One pair per line of the form "name: value" (at least one blank after the colon, value not
// empty, CR before LF dropped); other lines are skipped.
[[nodiscard]] HttpHeaders parseHeaderLine(const std::string& text);

// The cookies of a "Cookie"-style text: each ";"-separated pair through parseCookie, stored with
// the cookie-map rule (a later value replaces an earlier one, an empty one removes it).
[[nodiscard]] HttpCookies parseCookies(const std::string& text);

// True when the text holds a control character other than a tab (bytes 0x00-0x1F and 0x7F):
// such a text may not go into a header field.
[[nodiscard]] bool holdsControlCharacter(const std::string& text);

// "name : value\n" for each response header, in order.
[[nodiscard]] std::string responseHeadersToString(const HttpSimpleResponse& response);

// The five XML entities (amp, lt, gt, apos, quot), decoded in one pass: "&amp;lt;" gives "&lt;".
[[nodiscard]] std::string unescapeXml(const std::string& text);

// "&#65;", "&#x41;", "&#0x41;" (lower-case x only) and the named entities quot, amp, lt, gt and
// euro (any case) become UTF-8; another name becomes "X"; a number that is no Unicode scalar
// value becomes "".
[[nodiscard]] std::string unescapeHtml(const std::string& text);
void unescapeHtml(std::string& text);

// "&#NNN;" becomes the UTF-8 form of code point NNN; numbers that are no Unicode scalar value
// (above 0x10FFFF, surrogates) leave the entity as it is.
[[nodiscard]] std::string unescapeDecimal(const std::string& text);
// "\xHH" becomes the UTF-8 form of code point 0xHH.
[[nodiscard]] std::string unescapeHex(const std::string& text);
// "\\", "\/", "\"" and "\n" become a backslash, "/", a double quote and a line feed; other
// backslash sequences are kept.
[[nodiscard]] std::string unescapeBackslashes(const std::string& text);

// The foundation's UnescapeUnicode, UnescapeUnicode4 and UnescapeUnicode6.
[[nodiscard]] std::string unescapeUnicode(const std::string& text);
[[nodiscard]] std::string unescapeUnicode4(const std::string& text);
[[nodiscard]] std::string unescapeUnicode6(const std::string& text);

}  // namespace http
}  // namespace vantel
