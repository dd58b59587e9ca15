/*
 * A browser-like cookie jar for an HTTP session. processResponse resolves the response URL to an
 * Origin, drops expired cookies and turns each Set-Cookie field into a stored Cookie: parseCookie
 * gives the name and value, parseAttributes the attributes, storeSetCookie_ checks the domain and
 * picks the path, and store_ applies the limits and the replace rules. processRequest only reads
 * the jar: it picks the live cookies whose host, path and Secure flag fit the request URL and
 * writes them into request.cookies. HttpSessionEmulatorLock wraps another emulator behind a
 * shared_mutex, and create always returns such a wrapper around a cookie jar.
 */
#include "http/http_session_emulator.h"

#include <algorithm>
#include <set>

#include <boost/make_shared.hpp>
#include <boost/thread/locks.hpp>
#include <boost/url/parse.hpp>

#include "http/http_text_utils.h"
#include "util/text_utils.h"

namespace vantel {
namespace http {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Strips spaces and tabs from both ends, so " a b\t" gives "a b"; a text of blanks alone gives an
// empty string.
std::string trim(const std::string& text) {
    std::string::size_type begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// What of a request URL the jar looks at.
struct Origin {
    std::string host;  // lower case; IPv6 without brackets
    // True for any host that is not a registered name, such as an IPv4 or IPv6 literal;
    // domainMatches then accepts only an exact match.
    bool hostIsAddress = false;
    bool secure = false;
    std::string path;  // never empty
};

boost::optional<Origin> originOf(const std::string& url) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return boost::none;
    const std::string scheme = AsciiLower(std::string(parsed->scheme()));
    if (scheme != "http" && scheme != "https")
        return boost::none;
    Origin origin;
    origin.host = AsciiLower(std::string(parsed->host_address()));
    if (origin.host.empty())
        return boost::none;
    origin.hostIsAddress = parsed->host_type() != boost::urls::host_type::name;
    origin.secure = scheme == "https";
    origin.path = std::string(parsed->encoded_path());
    if (origin.path.empty())
        origin.path = "/";
    return origin;
}

// RFC 6265 section 5.1.3.
bool domainMatches(const Origin& origin, const std::string& domain) {
    if (origin.host == domain)
        return true;
    if (origin.hostIsAddress || origin.host.size() <= domain.size())
        return false;
    const std::string::size_type dot = origin.host.size() - domain.size() - 1;
    return origin.host[dot] == '.' && origin.host.compare(dot + 1, std::string::npos, domain) == 0;
}

// RFC 6265 section 5.1.4.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    // cookiePath is never empty here, since every stored path starts with '/'. Cookie "/docs"
    // matches "/docs" and "/docs/a" but not "/docsx".
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}

// Directory of the request path: "/a/b/c" gives "/a/b" and "/a/" gives "/a". "/a", "/" or a path
// not starting with '/' gives "/".
std::string defaultPath(const std::string& requestPath) {
    const std::string::size_type slash = requestPath.rfind('/');
    if (requestPath.empty() || requestPath[0] != '/' || slash == 0)
        return "/";
    return requestPath.substr(0, slash);
}

// Digits, letters and ':' are never delimiters, so a token such as "10:18:14" stays whole. Control
// bytes other than tab, and bytes from 0x7F up, stay inside tokens.
bool isDateDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Reads 1..maxDigits digits at the token's start; the rest, if any, must start with a non-digit.
bool readNumber(const std::string& token, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits, int& value) {
    // Reads minDigits to maxDigits digits from pos, advancing pos. Trailing non-digits are
    // allowed: "1st" reads 1. "12345" with at most 4 digits fails, because a digit follows.
    std::size_t digits = 0;
    value = 0;
    while (pos < token.size() && isDigit(token[pos]) && digits < maxDigits) {
        value = value * 10 + (token[pos++] - '0');
        ++digits;
    }
    return digits >= minDigits && !(pos < token.size() && isDigit(token[pos]));
}

// Accepts "h:m:s" with one or two digits per field, such as "8:5:37". parseCookieDate checks the
// ranges afterwards.
bool readTime(const std::string& token, int& hour, int& minute, int& second) {
    std::size_t pos = 0;
    if (!readNumber(token, pos, 1, 2, hour) || pos >= token.size() || token[pos++] != ':')
        return false;
    if (!readNumber(token, pos, 1, 2, minute) || pos >= token.size() || token[pos++] != ':')
        return false;
    return readNumber(token, pos, 1, 2, second);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Counts from March so that a leap day falls at the end of the year. Trace for 1970-01-01:
    // year becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080; then 4*146097 +
    // 135080 - 719468 = 0.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// month must be 1..12. It is, because the caller only gets here with a found month. 2000 is a leap
// year; 1900 is not.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Far enough to mean "never" (or "long ago"), and well inside the clock's nanoseconds, which
// span 1677 to 2262.
constexpr std::chrono::seconds kLatestExpiry = std::chrono::hours(24 * 365 * 200);
// About 73000 days on either side of the epoch, so expiries are clamped to roughly the years 1770
// to 2169.
constexpr std::chrono::seconds kEarliestExpiry = -kLatestExpiry;

// The attributes of one Set-Cookie field that the storage model uses.
struct SetCookieAttributes {
    boost::optional<TimePoint> expires;
    // Signed seconds, already capped to ±400 days. A value of zero or less means "expire now".
    boost::optional<std::int64_t> maxAge;
    boost::optional<std::string> domain;
    boost::optional<std::string> path;
    bool secure = false;
};

// RFC 6265 section 5.2, after the name-value pair; the last of each attribute wins.
SetCookieAttributes parseAttributes(const std::string& setCookie) {
    // Skips the name-value pair before the first ';'. Each later "; name=value" piece is one
    // attribute, and unknown names are ignored.
    SetCookieAttributes attributes;
    std::string::size_type pos = setCookie.find(';');
    while (pos != std::string::npos) {
        const std::string::size_type end = setCookie.find(';', pos + 1);
        // With no further ';' the length is npos, so the piece runs to the end of the field.
        const std::string av = setCookie.substr(pos + 1, end == std::string::npos ? end : end - pos - 1);
        pos = end;
        const std::string::size_type equals = av.find('=');
        // A piece without '=' (such as "Secure") gets an empty value. Attribute names match in any
        // case.
        const std::string name = AsciiLower(trim(av.substr(0, equals)));
        const std::string value = equals == std::string::npos ? std::string() : trim(av.substr(equals + 1));
        if (name == "expires") {
            // A date that does not parse leaves any earlier Expires in place.
            if (const auto date = parseCookieDate(value))
                attributes.expires = date;
        } else if (name == "max-age") {
            // Only an optional '-' followed by digits is accepted. "+5", "5s" and "" are ignored.
            // "-0" gives 0, which expires the cookie.
            const bool negative = !value.empty() && value[0] == '-';
            const std::string digits = negative ? value.substr(1) : value;
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
                continue;
            // More than 400 days is capped (RFC 6265bis); fewer digits than that never overflow.
            const std::int64_t seconds =
                digits.size() > 9 ? 400LL * 86400 : std::min<std::int64_t>(std::stoll(digits), 400LL * 86400);
            attributes.maxAge = negative ? -seconds : seconds;
        } else if (name == "domain") {
            // An empty Domain is skipped, so an earlier Domain in the same field stays.
            if (value.empty())
                continue;
            // ".Example.COM" is stored as "example.com".
            attributes.domain = AsciiLower(value[0] == '.' ? value.substr(1) : value);
        } else if (name == "path") {
            // Stored as given. storeSetCookie_ falls back to the default path unless it starts
            // with '/'.
            attributes.path = value;
        } else if (name == "secure") {
            attributes.secure = true;
        }
    }
    return attributes;
}

}  // namespace

// Splits the text on delimiters and offers each token, in turn, as a time, a day, a month and a
// year, each only until found. "Wed, 09 Jun 2021 10:18:14 GMT": "Wed" and "GMT" fit nothing, "09"
// is the day, "Jun" the month, "2021" the year (too long for a day) and "10:18:14" the time.
boost::optional<TimePoint> parseCookieDate(const std::string& text) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isDateDelimiter(static_cast<unsigned char>(text[pos])))
            ++pos;
        const std::string::size_type begin = pos;
        while (pos < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (begin == pos)
            break;
        const std::string token = text.substr(begin, pos - begin);
        std::size_t at = 0;
        int number = 0;
        if (!foundTime && readTime(token, hour, minute, second)) {
            foundTime = true;
        } else if (!foundDay && (at = 0, readNumber(token, at, 1, 2, number))) {
            foundDay = true;
            day = number;
        } else if (!foundMonth && token.size() >= 3 &&
                   std::find(std::begin(months), std::end(months), AsciiLower(token.substr(0, 3))) !=
                       std::end(months)) {
            foundMonth = true;
            month = static_cast<int>(std::find(std::begin(months), std::end(months), AsciiLower(token.substr(0, 3))) -
                                     std::begin(months)) +
                    1;
        } else if (!foundYear && (at = 0, readNumber(token, at, 2, 4, number))) {
            foundYear = true;
            year = number;
        }
    }
    // Two-digit years: 70–99 become 19xx and 0–69 become 20xx. A three-digit year stays as it is
    // and fails the 1601 check.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    // A missing part, a date before 1601, an out-of-range time field or a day not in the month
    // (such as 30 Feb) rejects the whole date.
    if (!foundTime || !foundDay || !foundMonth || !foundYear || year < 1601 || hour > 23 || minute > 59 ||
        second > 59 || day < 1 || day > daysInMonth(year, month))
        return boost::none;
    const std::chrono::seconds date(daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
    // Clamped before the conversion: a year outside the clock's range would overflow it and wrap.
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::clamp(date, kEarliestExpiry, kLatestExpiry)));
}

// Each host's cookies are stored with that host as the domain and path "/". They are stored as if
// from a secure origin, so the Secure-shadowing check in store_ never blocks them.
HttpSessionEmulatorCookies::HttpSessionEmulatorCookies(const std::map<std::string, HttpCookies>& initial, Clock clock)
    : clock_(std::move(clock)) {
    for (const auto& host : initial) {
        for (const auto& cookie : host.second) {
            Cookie stored;
            stored.name = cookie.first;
            stored.value = cookie.second;
            stored.domain = AsciiLower(host.first);
            stored.path = "/";
            store_(std::move(stored), true);
        }
    }
}

HttpSessionEmulatorCookies::HttpSessionEmulatorCookies(const HttpSessionEmulatorCookies& other) = default;

// A clock given at construction replaces the system clock for every expiry decision.
TimePoint HttpSessionEmulatorCookies::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

// A response whose URL gives no Origin changes nothing. Expired cookies are removed first so that
// they do not count against the jar's limits.
void HttpSessionEmulatorCookies::processResponse(const HttpSimpleResponse& response) {
    const auto origin = originOf(response.url);
    if (!origin)
        return;
    removeExpired_(now());
    bool sawSetCookie = false;
    for (const HttpHeader& header : response.headers) {
        if (!headerNameEquals(header.first, "Set-Cookie"))
            continue;
        sawSetCookie = true;
        storeSetCookie_(header.second, origin->host, origin->hostIsAddress, origin->secure, origin->path);
    }
    // response.cookies is only a fallback when no Set-Cookie field is present. Those cookies carry
    // no attributes and are stored for the response host at path "/".
    if (sawSetCookie)
        return;
    for (const auto& cookie : response.cookies) {
        Cookie stored;
        stored.name = cookie.first;
        stored.value = cookie.second;
        stored.domain = origin->host;
        stored.path = "/";
        store_(std::move(stored), origin->secure);
    }
}

void HttpSessionEmulatorCookies::storeSetCookie_(const std::string& setCookie, const std::string& host,
                                                 bool hostIsAddress, bool secureScheme,
                                                 const std::string& requestPath) {
    auto pair = parseCookie(setCookie);
    // A field whose parsed name is empty is dropped whole.
    if (pair.first.empty())
        return;
    const SetCookieAttributes attributes = parseAttributes(setCookie);
    Cookie cookie;
    cookie.name = std::move(pair.first);
    cookie.value = std::move(pair.second);
    // Max-Age wins over Expires. A positive value counts from now, so Max-Age=3600 gives now plus
    // one hour; zero or less gives TimePoint::min(), which store_ treats as a deletion.
    if (attributes.maxAge)
        cookie.expiry = *attributes.maxAge <= 0 ? TimePoint::min()
                                                : now() + std::chrono::duration_cast<TimePoint::duration>(
                                                              std::chrono::seconds(*attributes.maxAge));
    else if (attributes.expires)
        cookie.expiry = attributes.expires;

    Origin origin;
    origin.host = host;
    origin.hostIsAddress = hostIsAddress;
    // Without a public-suffix list, a single label (such as "com") counts as a public suffix:
    // allowed only as the host itself, and then host-only.
    const bool publicSuffix = attributes.domain && attributes.domain->find('.') == std::string::npos;
    if (attributes.domain && !(publicSuffix && *attributes.domain == host)) {
        if (publicSuffix || !domainMatches(origin, *attributes.domain))
            return;
        cookie.hostOnly = false;
        cookie.domain = *attributes.domain;
    } else {
        cookie.domain = host;
    }
    // Example: a request to "/a/b/c" with no usable Path stores the cookie at "/a/b".
    cookie.path = attributes.path && !attributes.path->empty() && (*attributes.path)[0] == '/'
                      ? *attributes.path
                      : defaultPath(requestPath);
    cookie.secure = attributes.secure;
    store_(std::move(cookie), secureScheme);
}

// Checks run in this order: size, control characters, Secure origin, shadowing, replacement, then
// the capacity limits.
void HttpSessionEmulatorCookies::store_(Cookie cookie, bool secureScheme) {
    if (cookie.name.size() + cookie.value.size() > maxCookieBytes)
        return;
    // Sent back, such a cookie would make every later request to its domain unbuildable; ignored
    // as a whole, as browsers do, so it does not replace or delete a stored one either.
    if (holdsControlCharacter(cookie.name) || holdsControlCharacter(cookie.value))
        return;
    // Only a secure origin may set a Secure cookie, or shadow one (RFC 6265bis section 5.7).
    if (cookie.secure && !secureScheme)
        return;
    if (!secureScheme) {
        Origin cookieDomain;
        cookieDomain.host = cookie.domain;
        for (const Cookie& existing : cookies_) {
            Origin existingDomain;
            existingDomain.host = existing.domain;
            if (existing.secure && existing.name == cookie.name &&
                (domainMatches(cookieDomain, existing.domain) || domainMatches(existingDomain, cookie.domain)) &&
                pathMatches(cookie.path, existing.path))
                return;
        }
    }
    // A cookie with the same name, domain and path is replaced, or deleted if the new one is
    // already expired. A replacement keeps the old creation number, so its send order does not
    // change, and it skips the capacity limits because the count stays the same.
    const bool expired = cookie.expiry && *cookie.expiry <= now();
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& existing) {
        return existing.name == cookie.name && existing.domain == cookie.domain && existing.path == cookie.path;
    });
    if (same != cookies_.end()) {
        if (expired) {
            cookies_.erase(same);
            return;
        }
        cookie.creation = same->creation;
        *same = std::move(cookie);
        return;
    }
    // A new cookie that is already expired is not stored. When the jar or the domain is full the
    // new cookie is dropped; nothing is evicted.
    if (expired || cookies_.size() >= maxCookies)
        return;
    // Counts only exact domain strings, so cookies of subdomains are not included.
    const auto inDomain = std::count_if(cookies_.begin(), cookies_.end(),
                                        [&](const Cookie& existing) { return existing.domain == cookie.domain; });
    if (static_cast<std::size_t>(inDomain) >= maxCookiesPerDomain)
        return;
    // Creation numbers only grow, which gives the oldest-first tie-break in processRequest.
    cookie.creation = nextCreation_++;
    cookies_.push_back(std::move(cookie));
}

// A cookie expiring exactly at `time` counts as expired. Cookies without an expiry stay.
void HttpSessionEmulatorCookies::removeExpired_(TimePoint time) {
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const Cookie& cookie) { return cookie.expiry && *cookie.expiry <= time; }),
                   cookies_.end());
}

// Expired cookies are skipped here rather than removed. The jar is never modified, which is what
// lets the lock wrapper run this under a shared lock.
void HttpSessionEmulatorCookies::processRequest(HttpSimpleRequest& request) {
    const auto origin = originOf(request.url);
    if (!origin)
        return;
    const TimePoint time = now();
    std::vector<const Cookie*> matching;
    for (const Cookie& cookie : cookies_) {
        if (cookie.expiry && *cookie.expiry <= time)
            continue;
        // A host-only cookie needs the exact host; a domain cookie also goes to subdomains.
        if (cookie.hostOnly ? origin->host != cookie.domain : !domainMatches(*origin, cookie.domain))
            continue;
        if (!pathMatches(origin->path, cookie.path) || (cookie.secure && !origin->secure))
            continue;
        matching.push_back(&cookie);
    }
    // The most specific path first, then the oldest; that one wins a name used twice.
    std::sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        return a->path.size() != b->path.size() ? a->path.size() > b->path.size() : a->creation < b->creation;
    });
    // Only the first cookie of each name is sent. It overwrites a request cookie of that name, and
    // request cookies of other names stay.
    std::set<std::string> sent;
    for (const Cookie* cookie : matching) {
        if (sent.insert(cookie->name).second)
            request.cookies[cookie->name] = cookie->value;
    }
}

void HttpSessionEmulatorCookies::clear() {
    cookies_.clear();
}

// The copy constructor copies the jar, its clock and its creation counter.
boost::shared_ptr<HttpSessionEmulator> HttpSessionEmulatorCookies::clone() const {
    return boost::make_shared<HttpSessionEmulatorCookies>(*this);
}

// Serialises access to the wrapped emulator, which must not be null.
HttpSessionEmulatorLock::HttpSessionEmulatorLock(boost::shared_ptr<HttpSessionEmulator> emulator)
    : emulator_(std::move(emulator)) {}

void HttpSessionEmulatorLock::processResponse(const HttpSimpleResponse& response) {
    // Exclusive, because handling a response changes the jar.
    boost::unique_lock<boost::shared_mutex> lock(mutex_);
    emulator_->processResponse(response);
}

void HttpSessionEmulatorLock::processRequest(HttpSimpleRequest& request) {
    // Shared, so several requests can be prepared at once. This relies on the wrapped
    // processRequest not changing state.
    boost::shared_lock<boost::shared_mutex> lock(mutex_);
    emulator_->processRequest(request);
}

void HttpSessionEmulatorLock::clear() {
    boost::unique_lock<boost::shared_mutex> lock(mutex_);
    emulator_->clear();
}

boost::shared_ptr<HttpSessionEmulator> HttpSessionEmulatorLock::clone() const {
    // A shared lock is enough because cloning only reads. The copy gets a new wrapper with its own
    // mutex.
    boost::shared_lock<boost::shared_mutex> lock(mutex_);
    return boost::make_shared<HttpSessionEmulatorLock>(emulator_->clone());
}

boost::shared_ptr<HttpSessionEmulator> HttpSessionEmulator::create() {
    return create({});
}

boost::shared_ptr<HttpSessionEmulator> HttpSessionEmulator::create(const std::map<std::string, HttpCookies>& initial) {
    // Both create overloads return a locked wrapper around a cookie jar.
    return boost::make_shared<HttpSessionEmulatorLock>(boost::make_shared<HttpSessionEmulatorCookies>(initial));
}

}  // namespace http
}  // namespace vantel
