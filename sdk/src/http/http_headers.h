// Header lists and cookie maps, the vocabulary every request and response of the HTTP client
// passes through. All helpers are plain functions on values: reentrant, no shared state, and
// none of them throws except for lack of memory.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantel {
namespace http {

// Ordered (name, value) pairs; duplicates allowed; names keep their letters as written and
// are compared case-insensitively (ASCII) by the helpers below.
using HttpHeader = std::pair<std::string, std::string>;
using HttpHeaders = std::vector<HttpHeader>;

// Cookie name to value.
using HttpCookies = std::unordered_map<std::string, std::string>;

// ASCII case-insensitive equality of two header names.
[[nodiscard]] bool headerNameEquals(const std::string& a, const std::string& b);

// The first entry named `name` (any letter case), or end().
[[nodiscard]] HttpHeaders::iterator findHeader(HttpHeaders& headers, const std::string& name);
[[nodiscard]] HttpHeaders::const_iterator findHeader(const HttpHeaders& headers,
                                                     const std::string& name);

// Copy of the first matching entry's value; "" when there is none.
[[nodiscard]] std::string headerValue(const HttpHeaders& headers, const std::string& name);

// The first matching entry's value; appends (name, "") first when there is none. The
// reference is valid until the list is next changed.
[[nodiscard]] std::string& headerValueRef(HttpHeaders& headers, const std::string& name);

// A copy of `headers` whose "Cookie" field also carries `cookies` (after any value already
// there, joined with "; "). An empty map leaves the copy unchanged.
[[nodiscard]] HttpHeaders composeRequestHeaders(const HttpHeaders& headers, const HttpCookies& cookies);

// Each entry of `overrides` replaces the value of the first same-named entry of `headers`
// (keeping that entry's name and place) or is appended. Returns `headers`.
HttpHeaders& mergeHeaders(HttpHeaders& headers, const HttpHeaders& overrides);

// The store rule of every cookie map: an empty value removes the name, any other value
// inserts or replaces it.
void storeCookie(HttpCookies& cookies, const std::string& name, const std::string& value);

// The name and value of one "Set-Cookie" field value (RFC 6265 section 5.2): the text up to
// the first ";" is the name-value pair, split at its first "=", both parts trimmed of blanks
// and tabs; a value made of two double quotes is empty. A pair without "=" or with an empty
// name gives ("", ""), which stores nothing. Attributes after the first ";" are ignored.
[[nodiscard]] std::pair<std::string, std::string> parseCookie(const std::string& setCookie);

// Stores the cookie of every "Set-Cookie" field (any letter case) into `cookies`, in the order
// of the fields, so the last value given for a name wins and an empty one removes it.
void collectSetCookies(const HttpHeaders& headers, HttpCookies& cookies);
[[nodiscard]] HttpCookies collectSetCookies(const HttpHeaders& headers);

// "name=value" for each entry, joined with "; "; "" for an empty map.
[[nodiscard]] std::string cookieHeaderValue(const HttpCookies& cookies);

}  // namespace http
}  // namespace vantel
