/*
 * Decides one redirect hop and computes URL origins with Boost.URL. nextHop checks status,
 * Location and the hop limit in that order, and returns through stop at the first failure. It then
 * resolves the Location against the current URL and refuses non-web schemes and https-to-http
 * steps. Finally it derives method, body flag and headers, using urlOrigin to compare the new URL
 * with the first one.
 */
#include "http/redirect_policy.h"

#include <algorithm>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace vantel {
namespace http {

namespace {

namespace bhttp = boost::beast::http;
using Outcome = RedirectDecision::Outcome;

std::string defaultPort(const std::string& scheme) {
    if (scheme == "http")
        return "80";
    if (scheme == "https")
        return "443";
    // Other schemes give an empty port, so their origin ends in ":".
    return "";
}

bool isWebScheme(boost::urls::scheme scheme) {
    return scheme == boost::urls::scheme::http || scheme == boost::urls::scheme::https;
}

// Removes every field with that name, not just the first.
void removeHeader(HttpHeaders& headers, const char* name) {
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [name](const HttpHeader& header) { return headerNameEquals(header.first, name); }),
                  headers.end());
}

RedirectDecision stop(Outcome outcome, std::string nextUrl = std::string()) {
    RedirectDecision decision;
    decision.outcome = outcome;
    decision.nextUrl = std::move(nextUrl);
    return decision;
}

}  // namespace

std::string urlOrigin(const std::string& url) {
    // parse_uri accepts only absolute URIs, so a relative text gives "".
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority())
        return "";
    boost::urls::url origin = *parsed;
    // Scheme and host name are compared without regard to letter case.
    origin.normalize_scheme();
    origin.normalize_authority();
    const std::string scheme(origin.scheme());
    const std::string host = origin.host_type() == boost::urls::host_type::ipv6 ? origin.host_ipv6_address().to_string()
                                                                                : std::string(origin.host());
    const std::string port =
        origin.has_port() && !origin.port().empty() ? std::string(origin.port()) : defaultPort(scheme);
    return scheme + "://" + host + ":" + port;
}

RedirectDecision nextHop(const RedirectInput& input) {
    // Every 3xx passes this check, 300 and 304 included.
    if (input.status / 100 != 3)
        return stop(Outcome::NotRedirect);
    if (!input.location || input.location->empty())
        return stop(Outcome::NoLocation);
    // With maxRedirects 5, the sixth hop (redirects == 5) is refused. The sign is checked before
    // the cast so a negative limit cannot wrap.
    if (input.maxRedirects <= 0 || input.redirects >= static_cast<unsigned long long>(input.maxRedirects))
        return stop(Outcome::LimitReached);

    auto base = boost::urls::parse_uri(input.currentUrl);
    // A relative reference such as "../c" is merged with the current URL by resolve.
    auto reference = boost::urls::parse_uri_reference(*input.location);
    boost::urls::url next;
    if (!base || !reference || !boost::urls::resolve(*base, *reference, next))
        return stop(Outcome::Unusable);
    next.remove_fragment();
    std::string nextUrl(next.buffer());
    // A redirect never reaches local files, nor downgrades a TLS download to plain text.
    if (!isWebScheme(next.scheme_id()) ||
        (base->scheme_id() == boost::urls::scheme::https && next.scheme_id() == boost::urls::scheme::http))
        return stop(Outcome::Refused, std::move(nextUrl));

    RedirectDecision hop;
    hop.outcome = Outcome::Follow;
    hop.nextUrl = std::move(nextUrl);
    // POST after 307 stays POST with its body; POST after 302 becomes GET without it. HEAD after
    // 303 stays HEAD, and keepBody is still false.
    const bool toGet =
        input.status == 303 || ((input.status == 301 || input.status == 302) && input.method == bhttp::verb::post);
    hop.method = toGet && input.method != bhttp::verb::head ? bhttp::verb::get : input.method;
    hop.keepBody = !toGet;
    hop.headers = input.headers;
    if (toGet)
        removeHeader(hop.headers, "Content-Type");
    // Credentials stay with the origin they were given for; once left, Authorization is gone.
    const bool sameOrigin = urlOrigin(hop.nextUrl) == urlOrigin(input.firstUrl);
    hop.leftOrigin = input.leftOrigin || !sameOrigin;
    if (!sameOrigin)
        removeHeader(hop.headers, "Cookie");
    if (hop.leftOrigin) {
        removeHeader(hop.headers, "Authorization");
        removeHeader(hop.headers, "Proxy-Authorization");
    }
    return hop;
}

}  // namespace http
}  // namespace vantel
