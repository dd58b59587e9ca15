// Runs every HTTP text helper over arbitrary text. Besides crashes and sanitizer reports it
// checks what the helpers promise: urlDecode undoes urlEncode, urlEncode keeps only its safe
// set, a parsed content range is possible, and normalizing a URL twice changes nothing more.
#include "http/http_text_utils.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"

namespace {

using namespace vantel::http;


// The set urlEncode may leave unescaped: ASCII letters, digits and the marks -_.!'()*; any other
// byte in the encoded text must come as a %XY escape.
bool isUrlSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("-_.!'()*", c) != nullptr;
}

// Walks the encoded text and skips each escape whole with i += 2. For "a%20b" the '%' at 1 checks
// positions 2 and 3, and i moves on to 4. The i + 2 < size test keeps a '%' at the end from
// reading past the string. Only then is the round trip required.
void checkUrlCoding(const std::string& text) {
    const std::string encoded = urlEncode(text);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            fuzzing::require(i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
                      std::isxdigit(static_cast<unsigned char>(encoded[i + 2])),
                  "whole escapes");
            i += 2;
            continue;
        }
        fuzzing::require(isUrlSafe(encoded[i]), "urlEncode keeps only its safe set");
    }
    // The raw text is decoded too, but only to find crashes, since it may hold stray or short
    // escapes.
    fuzzing::require(urlDecode(encoded) == text, "urlDecode undoes urlEncode");
    (void)urlDecode(text);
}

// Parses the whole text as one header line; the accessors run for crashes only. A range found must
// satisfy first <= last < total: first 0, last 99, total 100 passes, while last 100 with total 100
// aborts.
void checkHeaders(const std::string& text) {
    const HttpHeaders headers = parseHeaderLine(text);
    (void)contentType(headers);
    (void)isChunked(headers);
    (void)contentLength(headers);
    (void)contentLength(headers, 7);
    (void)redirectLocation(headers);
    if (const auto range = contentRange(headers))
        fuzzing::require(range->first <= range->last && range->last < range->total, "possible range");
    // A response that carries only the fuzzed headers, so its string form is built from them
    // alone.
    HttpSimpleResponse response;
    response.headers = headers;
    (void)responseHeadersToString(response);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built with the size constructor, so NUL bytes stay in the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkUrlCoding(text);
    checkHeaders(text);
    // The same range rule applies to the text parsed directly as a content range.
    if (const auto range = parseContentRange(text))
        fuzzing::require(range->first <= range->last && range->last < range->total, "possible range");

    // Normalizes a copy twice; a second pass that still changes the URL aborts.
    std::string url = text;
    normalizeUrl(url);
    std::string again = url;
    normalizeUrl(again);
    fuzzing::require(again == url, "normalizeUrl is idempotent");
    (void)hasQuery(text);

    (void)parseQuery(text);
    (void)parseCookies(text);
    (void)unescapeXml(text);
    (void)unescapeHtml(text);
    // The in-place unescapeHtml and the returning form must give the same string for the same
    // text.
    std::string inPlace = text;
    unescapeHtml(inPlace);
    fuzzing::require(inPlace == unescapeHtml(text), "both unescapeHtml forms agree");
    (void)unescapeDecimal(text);
    (void)unescapeHex(text);
    (void)unescapeBackslashes(text);
    (void)unescapeUnicode(text);
    (void)unescapeUnicode4(text);
    (void)unescapeUnicode6(text);
    return 0;
}
