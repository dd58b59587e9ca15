// Feeds arbitrary Set-Cookie fields into the session's cookie jar under an address taken from
// the input, then asks it for the cookies of a few addresses. Checks that the jar keeps its
// bounds and hands out only well-formed Cookie fields; the date reader and the plain cookie
// helpers run over every field too.
#include "http/http_session_emulator.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

namespace {

using namespace vantel::http;


std::chrono::system_clock::time_point fixedNow() {
    // 2026-12-13 00:00:00 UTC: the same instant on every run.
    return std::chrono::system_clock::time_point(std::chrono::seconds(1797120000));
}

void askFor(HttpSessionEmulator& jar, const std::string& url) {
    HttpSimpleRequest request;
    request.url = url;
    jar.processRequest(request);
    fuzzing::require(request.cookies.size() <= HttpSessionEmulatorCookies::maxCookies, "jar bound");
    for (const auto& cookie : request.cookies) {
        fuzzing::require(!cookie.first.empty(), "named cookies only");
        fuzzing::require(cookie.first.size() + cookie.second.size() <= HttpSessionEmulatorCookies::maxCookieBytes,
              "cookie size bound");
        fuzzing::require(cookie.first.find_first_of(";\r\n") == std::string::npos &&
                  cookie.second.find_first_of(";\r\n") == std::string::npos,
              "no field breaks out of the Cookie header");
    }
}

}  // namespace

// Field 0 is the response's address, every further line one Set-Cookie value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> lines = fuzzing::splitFields(data, size, '\n');
    HttpSimpleResponse response;
    response.url = lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        response.headers.emplace_back(i % 7 == 0 ? "set-cookie" : "Set-Cookie", lines[i]);
        (void)parseCookieDate(lines[i]);
        (void)parseCookie(lines[i]);
    }
    (void)collectSetCookies(response.headers);

    HttpSessionEmulatorCookies jar({}, fixedNow);
    jar.processResponse(response);
    jar.processResponse(response);  // the same fields again replace, never add
    askFor(jar, response.url);
    askFor(jar, "https://127.0.0.1/");
    askFor(jar, "http://example.com/a/b");
    const auto copy = jar.clone();
    askFor(*copy, response.url);
    return 0;
}
