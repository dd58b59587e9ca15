// The redirect rule of a download: whether a response is followed, where to, and with which
// method, body and request headers. nextHop is a pure function of its input (no I/O, no shared
// state): any thread; throws only for lack of memory.
//
// A 3xx response is followed when it has a non-empty Location, the limit leaves room for one
// more hop, and the Location, resolved against the current URL (its fragment dropped), is an
// http or https URL that does not step down from https to http. 303, and 301/302 after a POST,
// go on as GET (a HEAD stays HEAD) without body and without Content-Type; every other case
// keeps method and body. A hop to another origin (scheme, host, port) than the first URL's does
// not send Cookie; once any hop has left that origin, Authorization and Proxy-Authorization are
// not sent for the rest of the chain, even back on it.
#pragma once

#include <cstddef>
#include <string>

#include <boost/beast/http/verb.hpp>
#include <boost/optional/optional.hpp>

#include "http/http_headers.h"

namespace vantel {
namespace http {

struct RedirectInput {
    unsigned status = 0;
    boost::beast::http::verb method = boost::beast::http::verb::get;
    boost::optional<std::string> location;  // the response's Location field; none when absent
    std::string currentUrl;                 // the URL that answered
    std::string firstUrl;                   // the URL the download was given
    std::size_t redirects = 0;              // hops already followed
    long long maxRedirects = 0;             // hops allowed in all; zero or less: none
    bool leftOrigin = false;                // an earlier hop left the first URL's origin
    HttpHeaders headers;                    // the request headers as the download was given them
};

struct RedirectDecision {
    enum class Outcome {
        Follow,
        NotRedirect,   // not a 3xx
        NoLocation,    // 3xx without a usable Location field
        LimitReached,  // no hop left
        Unusable,      // the Location does not resolve to a URL
        Refused,       // not http(s), or https to http
    };

    Outcome outcome = Outcome::NotRedirect;
    std::string nextUrl;  // resolved; set for Follow and Refused
    // For Follow: the next hop's method, whether it sends the body, its request headers (Cookie
    // fields not joined) and whether the chain has left the first origin by then.
    boost::beast::http::verb method = boost::beast::http::verb::get;
    bool keepBody = true;
    HttpHeaders headers;
    bool leftOrigin = false;
};

[[nodiscard]] RedirectDecision nextHop(const RedirectInput& input);

// "scheme://host:port" of an absolute URL with the default port filled in; empty when it has
// none. Compared to tell a cross-origin redirect.
[[nodiscard]] std::string urlOrigin(const std::string& url);

}  // namespace http
}  // namespace vantel
