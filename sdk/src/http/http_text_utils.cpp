/*
 * Parses and builds the text of HTTP messages: header fields such as Content-Length, Content-Range
 * and Transfer-Encoding, raw header lines, cookie strings and URL queries, together with URL
 * encoding, dot-segment removal and unescapers for XML, HTML, decimal, hex and backslash escapes.
 * The functions are independent and keep no state. Helpers in the anonymous namespace share digit,
 * hex and UTF-8 handling, and numbers are read with an overflow check.
 */
#include "http/http_text_utils.h"

#include <algorithm>
#include <cctype>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "util/text_utils.h"

namespace vantel {
namespace http {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Decimal digits at `pos` into `value`; false when there are none or they overflow 64 bits.
bool readDecimal(const std::string& text, std::size_t& pos, std::uint64_t& value) {
    const std::size_t begin = pos;
    value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        const unsigned digit = static_cast<unsigned>(text[pos] - '0');
        // This check runs before multiplying: v*10+d fits only if v <= (UINT64_MAX-d)/10, so
        // "18446744073709551616" fails at its last digit while "18446744073709551615" fits.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
        ++pos;
    }
    // On overflow the function returns false with pos left at the digit that overflowed.
    return pos > begin;
}

bool isScalarValue(std::uint64_t codePoint) {
    // Values above 0x10FFFF and the surrogates 0xD800 to 0xDFFF are excluded.
    return codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

// The UTF-8 form of a code point; "" when it is no Unicode scalar value.
std::string utf8Of(std::uint64_t codePoint) {
    if (!isScalarValue(codePoint))
        return std::string();
    return WideToUtf8(std::wstring(1, static_cast<wchar_t>(codePoint)));
}

// Removes dot segments from a path (RFC 3986 section 5.2.4).
std::string removeDotSegments(std::string input) {
    std::string output;
    while (!input.empty()) {
        // Each pass removes one leading piece of input: "../" and "./" prefixes vanish, "/./" and
        // "/." shrink to "/", "/../" and "/.." also drop the last segment of output, and any other
        // segment moves to output. For example, "/a/b/../c/./d" gives "/a/c/d".
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            // For "/.." the input becomes "/"; otherwise the text after "/.." remains, starting
            // with its slash.
            input = input.size() == 3 ? "/" : input.substr(3);
            const std::string::size_type slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            const std::string::size_type next = input.find('/', 1);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

}  // namespace

std::string contentType(const HttpHeaders& headers) {
    return headerValue(headers, "Content-Type");
}

bool isChunked(const HttpHeaders& headers) {
    for (const HttpHeader& header : headers) {
        // Only a field whose whole value is "chunked", in any case, counts; a list such as "gzip,
        // chunked" does not.
        if (headerNameEquals(header.first, "Transfer-Encoding") && boost::algorithm::iequals(header.second, "chunked"))
            return true;
    }
    return false;
}

boost::optional<std::uint64_t> contentLength(const HttpHeaders& headers) {
    for (const HttpHeader& header : headers) {
        if (!headerNameEquals(header.first, "Content-Length"))
            continue;
        std::size_t pos = 0;
        std::uint64_t value = 0;
        // A Content-Length that is not all digits or that overflows is skipped and the next one is
        // tried, so "12a" is ignored.
        if (readDecimal(header.second, pos, value) && pos == header.second.size())
            return value;
    }
    return boost::none;
}

std::uint64_t contentLength(const HttpHeaders& headers, std::uint64_t fallback) {
    return contentLength(headers).value_or(fallback);
}

boost::optional<ContentRange> contentRange(const HttpHeaders& headers) {
    const auto found = findHeader(headers, "Content-Range");
    if (found == headers.end())
        return boost::none;
    return parseContentRange(found->second);
}

boost::optional<ContentRange> parseContentRange(const std::string& text) {
    // Scans every occurrence of "bytes" for a "first-last/total" form after optional spaces, so
    // "bytes 0-99/200" gives 0, 99 and 200; a "*" total or any other malformed form moves on to
    // the next occurrence.
    for (std::size_t at = text.find("bytes"); at != std::string::npos; at = text.find("bytes", at + 1)) {
        std::size_t pos = at + 5;
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        ContentRange range;
        if (!readDecimal(text, pos, range.first) || pos >= text.size() || text[pos++] != '-')
            continue;
        if (!readDecimal(text, pos, range.last) || pos >= text.size() || text[pos++] != '/')
            continue;
        if (!readDecimal(text, pos, range.total))
            continue;
        // A well-formed range whose numbers are inconsistent, such as 5-3/10 or 0-9/9, ends the
        // search with none.
        if (range.last < range.first || range.total <= range.last)
            return boost::none;
        return range;
    }
    return boost::none;
}

std::string redirectLocation(const HttpHeaders& headers) {
    return headerValue(headers, "Location");
}

void normalizeUrl(std::string& url) {
    // With a scheme, the path starts at the first "/", "?" or "#" after the authority, and a URL
    // with none of these stays as it is; without "://" the text is treated as a path from its
    // start.
    std::string::size_type pathBegin = 0;
    const std::string::size_type schemeEnd = url.find("://");
    if (schemeEnd != std::string::npos) {
        pathBegin = url.find_first_of("/?#", schemeEnd + 3);
        if (pathBegin == std::string::npos)
            return;
    }
    // Only the path, up to the first "?" or "#", is normalized; query and fragment stay untouched.
    const std::string::size_type pathEnd = std::min(url.find_first_of("?#", pathBegin), url.size());
    url.replace(pathBegin, pathEnd - pathBegin, removeDotSegments(url.substr(pathBegin, pathEnd - pathBegin)));
}

bool hasQuery(const std::string& text) {
    return text.find('?') != std::string::npos;
}

std::string urlEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // Letters, digits and -_.!'()* stay; every other byte becomes %XX with uppercase hex, so a
        // space gives "%20" and UTF-8 "é" gives "%C3%A9".
        if (isAsciiLetter(c) || isDigit(c) || std::string("-_.!'()*").find(c) != std::string::npos) {
            encoded += c;
        } else {
            const unsigned char byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string urlDecode(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '+' becomes a space and a '%' followed by two hex digits becomes that byte; an
        // incomplete or invalid escape stays as text.
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

QueryPairs parseQuery(const std::string& text) {
    std::vector<std::string> parts;
    // Pairs are separated by '&' or ';'; a part that splits into more than two pieces at '=' is
    // dropped, and a part with one piece gets an empty value.
    boost::algorithm::split(parts, boost::algorithm::trim_copy(text), boost::algorithm::is_any_of("&;"));
    QueryPairs pairs;
    for (const std::string& part : parts) {
        const std::vector<std::string> pieces = Split(part, '=', boost::algorithm::token_compress_off);
        if (pieces.size() > 2)
            continue;
        pairs.emplace_back(urlDecode(pieces[0]), pieces.size() == 2 ? urlDecode(pieces[1]) : std::string());
    }
    return pairs;
}

HttpHeaders parseHeaderLine(const std::string& text) {
    HttpHeaders headers;
    std::string::size_type begin = 0;
    while (begin <= text.size()) {
        std::string::size_type end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        // Both CRLF and LF line ends are accepted.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string::size_type colon = line.find(':');
        // A line counts only with a name before its colon and at least one blank right after it;
        // "Name:value" is skipped, as is a field whose value is all blanks.
        if (colon == std::string::npos || colon == 0 || colon + 1 >= line.size() || !isBlank(line[colon + 1]))
            continue;
        std::string::size_type valueBegin = colon + 1;
        while (valueBegin < line.size() && isBlank(line[valueBegin]))
            ++valueBegin;
        if (valueBegin < line.size())
            headers.emplace_back(line.substr(0, colon), line.substr(valueBegin));
    }
    return headers;
}

HttpCookies parseCookies(const std::string& text) {
    HttpCookies cookies;
    std::string::size_type begin = 0;
    while (begin < text.size()) {
        std::string::size_type end = text.find(';', begin);
        if (end == std::string::npos)
            end = text.size();
        // Each ';'-separated piece goes to parseCookie; pieces without a name are dropped, and
        // storeCookie decides how repeated names are kept.
        const auto cookie = parseCookie(text.substr(begin, end - begin));
        if (!cookie.first.empty())
            storeCookie(cookies, cookie.first, cookie.second);
        begin = end + 1;
    }
    return cookies;
}

std::string responseHeadersToString(const HttpSimpleResponse& response) {
    std::string text;
    for (const HttpHeader& header : response.headers)
        text += header.first + " : " + header.second + "\n";
    return text;
}

bool holdsControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // A tab is allowed, while every other C0 control character and DEL counts.
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
    });
}

std::string unescapeXml(const std::string& text) {
    // Only these five named entities are decoded; numeric references and unknown names are copied
    // as they stand.
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& entity : entities) {
                if (text.compare(i, std::char_traits<char>::length(entity.first), entity.first) == 0) {
                    decoded += entity.second;
                    // The -1 is there because the loop's ++i steps past the entity's last
                    // character.
                    i += std::char_traits<char>::length(entity.first) - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            decoded += text[i];
    }
    return decoded;
}

std::string unescapeHtml(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // An '&' without a later ';' is copied as a plain character.
        const std::size_t semicolon = text[i] == '&' ? text.find(';', i + 1) : std::string::npos;
        if (semicolon == std::string::npos) {
            decoded += text[i++];
            continue;
        }
        const std::string entity = text.substr(i + 1, semicolon - i - 1);
        std::uint64_t codePoint = 0;
        bool matched = false;
        // The decimal form "&#65;" gives "A"; a number too long for 64 bits becomes UINT64_MAX,
        // which utf8Of turns into nothing.
        if (entity.size() >= 2 && entity[0] == '#' && std::all_of(entity.begin() + 1, entity.end(), isDigit)) {
            matched = true;
            std::size_t pos = 1;
            if (!readDecimal(entity, pos, codePoint))
                codePoint = UINT64_MAX;  // overflow: no character
        }
        if (!matched && entity.size() >= 2 && entity[0] == '#') {
            // In the hex form, "#x41" skips two characters and "#0x41" three. Accumulation stops
            // once the value passes 0x10FFFF, so long inputs cannot overflow and still fail the
            // scalar check.
            const std::size_t digits = entity.compare(1, 2, "0x") == 0 ? 3 : entity.compare(1, 1, "x") == 0 ? 2 : 0;
            if (digits != 0 && entity.size() > digits &&
                std::all_of(entity.begin() + digits, entity.end(), [](char c) { return hexValue(c) >= 0; })) {
                matched = true;
                for (std::size_t k = digits; k < entity.size() && codePoint <= 0x10FFFF; ++k)
                    codePoint = codePoint * 16 + static_cast<unsigned>(hexValue(entity[k]));
            }
        }
        if (matched) {
            decoded += utf8Of(codePoint);
        } else if (!entity.empty() && std::all_of(entity.begin(), entity.end(), isAsciiLetter)) {
            static const std::pair<const char*, std::uint64_t> names[] = {
                {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"euro", 8364}};
            codePoint = 'X';
            for (const auto& name : names) {
                if (boost::algorithm::iequals(entity, name.first))
                    codePoint = name.second;
            }
            decoded += utf8Of(codePoint);
        } else {
            // Anything else, such as "&a b;", keeps the '&', and scanning resumes after it.
            decoded += text[i++];
            continue;
        }
        i = semicolon + 1;
    }
    return decoded;
}

void unescapeHtml(std::string& text) {
    // The cast picks the returning overload instead of recursing into this one.
    text = unescapeHtml(static_cast<const std::string&>(text));
}

std::string unescapeDecimal(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "&#") == 0) {
            std::size_t pos = i + 2;
            std::uint64_t codePoint = 0;
            const bool fits = readDecimal(text, pos, codePoint);
            // A match needs at least one digit, a closing ';', no overflow and a scalar value;
            // otherwise the '&' is copied and scanning goes on from the '#'.
            if (pos > i + 2 && pos < text.size() && text[pos] == ';' && fits && isScalarValue(codePoint)) {
                decoded += utf8Of(codePoint);
                i = pos + 1;
                continue;
            }
        }
        decoded += text[i++];
    }
    return decoded;
}

std::string unescapeHex(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // "\xHH" gives the code point 0 to 255 in UTF-8, not the raw byte, so "\xE9" becomes the
        // two bytes of U+00E9.
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() && hexValue(text[i + 2]) >= 0 &&
            hexValue(text[i + 3]) >= 0) {
            decoded += utf8Of(static_cast<std::uint64_t>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
            i += 4;
            continue;
        }
        decoded += text[i++];
    }
    return decoded;
}

std::string unescapeBackslashes(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            const char replacement = next == 'n' ? '\n' : next;
            // Only \\, \/, \" and \n are decoded, with \n becoming a newline; any other backslash
            // pair, and a trailing backslash, stays as it is.
            if (next == '\\' || next == '/' || next == '"' || next == 'n') {
                decoded += replacement;
                i += 2;
                continue;
            }
        }
        decoded += text[i++];
    }
    return decoded;
}

std::string unescapeUnicode(const std::string& text) {
    return UnescapeUnicode(text);
}

std::string unescapeUnicode4(const std::string& text) {
    return UnescapeUnicode4(text);
}

std::string unescapeUnicode6(const std::string& text) {
    return UnescapeUnicode6(text);
}

}  // namespace http
}  // namespace vantel
