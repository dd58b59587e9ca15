/*
 * Implements the header-list and cookie-map helpers. Every lookup goes through one ASCII
 * case-insensitive name match, so reads, replacements and appends treat "cookie" and "Cookie" as
 * the same field. Cookie text moves two ways. parseCookie and collectSetCookies turn response
 * Set-Cookie fields into a map through the single storeCookie rule. cookieHeaderValue and
 * composeRequestHeaders turn a map back into one request Cookie field.
 */
#include "http/http_headers.h"

#include <algorithm>

#include "util/text_utils.h"

namespace vantel {
namespace http {
namespace {

bool isCookieBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimBlanks(const std::string& text, std::string::size_type begin, std::string::size_type end) {
    while (begin < end && isCookieBlank(text[begin]))
        ++begin;
    while (end > begin && isCookieBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

bool headerNameEquals(const std::string& a, const std::string& b) {
    return AsciiEqualsNoCase(a, b);
}

HttpHeaders::iterator findHeader(HttpHeaders& headers, const std::string& name) {
    return std::find_if(headers.begin(), headers.end(),
                        [&](const HttpHeader& header) { return headerNameEquals(header.first, name); });
}

HttpHeaders::const_iterator findHeader(const HttpHeaders& headers, const std::string& name) {
    return std::find_if(headers.begin(), headers.end(),
                        [&](const HttpHeader& header) { return headerNameEquals(header.first, name); });
}

std::string headerValue(const HttpHeaders& headers, const std::string& name) {
    const auto found = findHeader(headers, name);
    return found == headers.end() ? std::string() : found->second;
}

std::string& headerValueRef(HttpHeaders& headers, const std::string& name) {
    auto found = findHeader(headers, name);
    if (found != headers.end())
        return found->second;
    // The appended entry keeps the name as passed in. An existing entry found in any letter case
    // keeps its own spelling instead.
    headers.emplace_back(name, std::string());
    return headers.back().second;
}

HttpHeaders composeRequestHeaders(const HttpHeaders& headers, const HttpCookies& cookies) {
    HttpHeaders result = headers;
    if (cookies.empty())
        return result;
    // Example: an existing "cookie: a=1" and the map {b: 2} give "a=1; b=2", written back into
    // that same entry. The added pairs follow the unordered map's iteration order, not insertion
    // order.
    std::string joined = headerValue(result, "cookie");
    const std::string added = cookieHeaderValue(cookies);
    if (!joined.empty() && !added.empty())
        joined += "; ";
    joined += added;
    headerValueRef(result, "Cookie") = joined;
    return result;
}

HttpHeaders& mergeHeaders(HttpHeaders& headers, const HttpHeaders& overrides) {
    for (const HttpHeader& header : overrides)
        headerValueRef(headers, header.first) = header.second;
    return headers;
}

void storeCookie(HttpCookies& cookies, const std::string& name, const std::string& value) {
    if (value.empty())
        cookies.erase(name);
    else
        cookies[name] = value;
}

std::pair<std::string, std::string> parseCookie(const std::string& setCookie) {
    const std::string::size_type pairEnd = std::min(setCookie.find(';'), setCookie.size());
    const std::string::size_type equals = setCookie.find('=');
    // An "=" that lies beyond the first ";" belongs to an attribute. For "Secure; a=1", pairEnd is
    // 6 and equals is 9, so the result is ("", ""). For "a=1; Path=/", pairEnd is 3 and equals is
    // 1, so the result is ("a", "1").
    if (equals == std::string::npos || equals >= pairEnd)
        return {};
    std::string name = trimBlanks(setCookie, 0, equals);
    if (name.empty())
        return {};
    std::string value = trimBlanks(setCookie, equals + 1, pairEnd);
    if (value == "\"\"")
        value.clear();
    return {std::move(name), std::move(value)};
}

void collectSetCookies(const HttpHeaders& headers, HttpCookies& cookies) {
    for (const HttpHeader& header : headers) {
        if (!headerNameEquals(header.first, "Set-Cookie"))
            continue;
        const auto cookie = parseCookie(header.second);
        // Only an unnamed pair is skipped. A value that is empty, or made of two double quotes,
        // still reaches storeCookie and removes that name.
        if (!cookie.first.empty())
            storeCookie(cookies, cookie.first, cookie.second);
    }
}

HttpCookies collectSetCookies(const HttpHeaders& headers) {
    HttpCookies cookies;
    collectSetCookies(headers, cookies);
    return cookies;
}

std::string cookieHeaderValue(const HttpCookies& cookies) {
    std::string text;
    for (const auto& cookie : cookies) {
        if (!text.empty())
            text += "; ";
        text += cookie.first;
        text += '=';
        text += cookie.second;
    }
    return text;
}

}  // namespace http
}  // namespace vantel
