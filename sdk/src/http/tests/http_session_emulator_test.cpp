/*
 * Tests the cookie jar behind HttpSessionEmulator by feeding Set-Cookie fields through onResponse
 * and reading back what processRequest or onRequest attaches to a later request. A request only
 * gets the cookies its URL matches, so most checks learn from one URL and then ask with another.
 * Table-driven cases cover host, domain, scheme, path, expiry and malformed values. Single tests
 * cover replacement, clock-driven expiry, size bounds, cloning, clearing and use from several
 * threads. parseCookieDate is checked on its own against the date forms an Expires attribute may
 * take.
 */
#include "http/http_session_emulator.h"

#include <atomic>
#include <thread>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <limits>

#include "http/transport/request_builder.h"

namespace vantel {
namespace http {
namespace {

using Clock = std::chrono::system_clock;

// The value of `name` a request to `url` carries; "-" when it carries none.
std::string sentCookie(HttpSessionEmulator& jar, const std::string& url, const std::string& name = "a") {
    // The request carries only a URL, so its cookie map holds stored cookies alone. "-" marks
    // absence because an empty string is a real stored value.
    HttpSimpleRequest request;
    request.url = url;
    jar.processRequest(request);
    const auto found = request.cookies.find(name);
    return found == request.cookies.end() ? "-" : found->second;
}

// Stands in for a response from url: onResponse takes the Set-Cookie fields and stores what the
// jar accepts. Other fields leave the jar unchanged, as HooksJoinStoredCookiesAfterTheRequestsOwn
// shows with Content-Type.
void learn(HttpSessionEmulator& jar, const std::string& url, const HttpHeaders& headers) {
    jar.onResponse(url, headers);
}

// One storage rule: setCookie is learned from `from`, and a request to `to` must then carry cookie
// "a" with value `sent`. name becomes the gtest case name, so it must be a valid identifier.
struct StorageCase {
    const char* name;
    std::string setCookie;
    const char* from;
    const char* to;
    const char* sent;  // "-": not sent
};

class CookieStorage : public ::testing::TestWithParam<StorageCase> {};

// A fresh default jar per case, so no case sees another's cookies.
TEST_P(CookieStorage, FollowsTheStorageModel) {
    const StorageCase& c = GetParam();
    HttpSessionEmulatorCookies jar;
    learn(jar, c.from, {{"Set-Cookie", c.setCookie}});
    EXPECT_EQ(sentCookie(jar, c.to), c.sent);
}

const StorageCase storageCases[] = {
    {"HostOnlyAcrossSchemePortAndPath", "a=1", "http://example.com:8080/x", "https://example.com/y/z", "1"},
    {"HostOnlyNotToSubdomain", "a=1", "http://example.com/", "http://www.example.com/", "-"},
    {"HostLetterCaseFolded", "a=1", "http://Example.COM/", "http://example.com/", "1"},
    {"AddressNotToOtherName", "a=1", "http://127.0.0.1:81/", "http://localhost:81/", "-"},
    {"DomainReachesSibling", "a=1; Domain=.example.com", "http://www.example.com/", "http://api.example.com/",
     "1"},
    {"DomainEqualToHostReachesSubdomain", "a=1; Domain=example.com", "http://example.com/", "http://www.example.com/",
     "1"},
    {"SingleLabelHostStaysHostOnly", "a=1; Domain=intranet", "http://intranet/", "http://x.intranet/", "-"},
    {"ForeignDomainRefused", "a=1; Domain=other.com", "http://example.com/", "http://other.com/", "-"},
    {"SingleLabelDomainRefused", "a=1; Domain=com", "http://example.com/", "http://other.com/", "-"},
    {"DomainSuffixOfAddressRefused", "a=1; Domain=0.0.1", "http://127.0.0.1/", "http://127.0.0.1/", "-"},
    {"DomainEqualToAddressHostOnly", "a=1; Domain=127.0.0.1", "http://127.0.0.1/", "http://127.0.0.1/", "1"},
    {"SecureNotOverHttp", "a=1; Secure", "https://h.test/", "http://h.test/", "-"},
    {"SecureOverHttps", "a=1; Secure", "https://h.test/", "https://h.test/", "1"},
    {"SecureFromHttpRefused", "a=1; Secure", "http://h.test/", "https://h.test/", "-"},
    {"PathPrefixAtSlash", "a=1; Path=/docs", "http://h.test/", "http://h.test/docs/x", "1"},
    {"PathNotMidSegment", "a=1; Path=/docs", "http://h.test/", "http://h.test/docsx", "-"},
    {"PathNotAbove", "a=1; Path=/docs", "http://h.test/", "http://h.test/", "-"},
    {"DefaultPathIsDirectory", "a=1", "http://h.test/dir/page", "http://h.test/dir", "1"},
    {"DefaultPathNotElsewhere", "a=1", "http://h.test/dir/page", "http://h.test/other", "-"},
    {"RelativePathAttributeIgnored", "a=1; Path=docs", "http://h.test/dir/page", "http://h.test/dir/x", "1"},
    {"MaxAgeZeroNotStored", "a=1; Max-Age=0", "http://h.test/", "http://h.test/", "-"},
    {"ExpiresInThePast", "a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT", "http://h.test/", "http://h.test/", "-"},
    {"ExpiresInTheFuture", "a=1; Expires=Wed, 09 Jun 2121 10:18:14 GMT", "http://h.test/", "http://h.test/", "1"},
    {"ExpiresPastTheClocksRange", "a=1; Expires=Sat, 12 Apr 2262 00:00:00 GMT", "http://h.test/", "http://h.test/",
     "1"},
    {"ExpiresInYear9999", "a=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "http://h.test/", "http://h.test/", "1"},
    {"ExpiresBeforeTheClocksRange", "a=1; Expires=Mon, 01 Jan 1601 00:00:00 GMT", "http://h.test/", "http://h.test/",
     "-"},
    {"MaxAgeBeatsExpires", "a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=60", "http://h.test/",
     "http://h.test/", "1"},
    {"BadMaxAgeIgnored", "a=1; Max-Age=soon", "http://h.test/", "http://h.test/", "1"},
    {"NoEqualsNoCookie", "a", "http://h.test/", "http://h.test/", "-"},
    {"FileUrlNeitherLearnedNorServed", "a=1", "file:///tmp/x", "file:///tmp/x", "-"},
    {"HostlessUrlIgnored", "a=1", "not a url", "not a url", "-"},
    {"CarriageReturnInValueIgnored", "a=1\r2", "http://h.test/", "http://h.test/", "-"},
    {"NulInValueIgnored", std::string("a=1\0" "2", 5), "http://h.test/", "http://h.test/", "-"},
    {"DeleteInValueIgnored", "a=1\x7f", "http://h.test/", "http://h.test/", "-"},
    {"TabInValueKept", "a=1\t2", "http://h.test/", "http://h.test/", "1\t2"},
};

// Names each instance after its name field, so a failure is reported by rule.
INSTANTIATE_TEST_SUITE_P(Jar, CookieStorage, ::testing::ValuesIn(storageCases),
                         [](const ::testing::TestParamInfo<StorageCase>& info) { return info.param.name; });

// The second constructor argument is the jar's clock. Capturing `time` by reference moves time
// forward without waiting: with Max-Age=60, "a" is sent at +59s and gone at +61s, while "b" has
// neither Max-Age nor Expires and stays.
TEST(CookieJar, ExpiresByTheClock) {
    auto time = Clock::now();
    HttpSessionEmulatorCookies jar({}, [&time] { return time; });
    learn(jar, "http://h.test/", {{"Set-Cookie", "a=1; Max-Age=60"}, {"Set-Cookie", "b=2"}});
    time += std::chrono::seconds(59);
    EXPECT_EQ(sentCookie(jar, "http://h.test/"), "1");
    time += std::chrono::seconds(2);
    EXPECT_EQ(sentCookie(jar, "http://h.test/"), "-");
    EXPECT_EQ(sentCookie(jar, "http://h.test/", "b"), "2");  // a session cookie stays
}

// Same name, host and path replaces the stored cookie. "a=" stores an empty value, which
// sentCookie returns as "" rather than "-". A past Expires removes the stored cookie instead of
// storing an expired one.
TEST(CookieJar, LaterResponsesReplaceAndDelete) {
    HttpSessionEmulatorCookies jar;
    learn(jar, "http://h.test/", {{"Set-Cookie", "a=1"}});
    learn(jar, "http://h.test/", {{"Set-Cookie", "a=2"}});
    EXPECT_EQ(sentCookie(jar, "http://h.test/"), "2");
    learn(jar, "http://h.test/", {{"Set-Cookie", "a=; Path=/"}});
    EXPECT_EQ(sentCookie(jar, "http://h.test/"), "");  // an empty value is a value
    learn(jar, "http://h.test/", {{"Set-Cookie", "a=x; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}});
    EXPECT_EQ(sentCookie(jar, "http://h.test/"), "-");
}

// A plain-http response may not overwrite a Secure cookie of the same name. The forged value is
// not kept beside it either, since http then gets nothing.
TEST(CookieJar, PlainHttpCannotShadowASecureCookie) {
    HttpSessionEmulatorCookies jar;
    learn(jar, "https://h.test/", {{"Set-Cookie", "a=secret; Secure"}});
    learn(jar, "http://h.test/", {{"Set-Cookie", "a=forged"}});
    EXPECT_EQ(sentCookie(jar, "https://h.test/"), "secret");
    EXPECT_EQ(sentCookie(jar, "http://h.test/"), "-");
}

// Both "a" cookies are stored because their paths differ. /app/x matches both and gets the /app
// one; /other matches only "/". request.cookies is keyed by name, so only one value can go out.
TEST(CookieJar, MostSpecificPathWinsASharedName) {
    HttpSessionEmulatorCookies jar;
    learn(jar, "http://h.test/", {{"Set-Cookie", "a=root; Path=/"}, {"Set-Cookie", "a=deep; Path=/app"}});
    EXPECT_EQ(sentCookie(jar, "http://h.test/app/x"), "deep");
    EXPECT_EQ(sentCookie(jar, "http://h.test/other"), "root");
}

// Sends maxCookiesPerDomain + 10 small cookies and then one whose value alone is maxCookieBytes
// long. Exactly maxCookiesPerDomain cookies go out, and "big" is not among them.
TEST(CookieJar, FloodIsBounded) {
    HttpSessionEmulatorCookies jar;
    HttpHeaders flood;
    for (std::size_t i = 0; i < HttpSessionEmulatorCookies::maxCookiesPerDomain + 10; ++i)
        flood.emplace_back("Set-Cookie", "c" + std::to_string(i) + "=1");
    flood.emplace_back("Set-Cookie", "big=" + std::string(HttpSessionEmulatorCookies::maxCookieBytes, 'x'));
    learn(jar, "http://h.test/", flood);
    HttpSimpleRequest request;
    request.url = "http://h.test/";
    jar.processRequest(request);
    EXPECT_EQ(request.cookies.size(), HttpSessionEmulatorCookies::maxCookiesPerDomain);
    EXPECT_EQ(request.cookies.count("big"), 0u);
}

// cookieField is the exact Cookie field expected after both Set-Cookie fields, so it shows whether
// the second one changed anything.
struct ControlCase {
    const char* name;
    std::string setCookie;
    const char* cookieField;  // the Cookie field a later request carries
};

// Prints only the name, because setCookie holds control characters.
void PrintTo(const ControlCase& c, std::ostream* out) {
    *out << c.name;
}

class ControlCharacters : public ::testing::TestWithParam<ControlCase> {};

// A Set-Cookie with a control character must neither be sent back nor disturb the stored
// cookies: a later request to the host still builds, carrying exactly the earlier cookie.
TEST_P(ControlCharacters, LeaveLaterRequestsBuildable) {
    // Uses the full emulator from create(), whose onRequest writes the Cookie header field itself.
    auto jar = HttpSessionEmulator::create();
    learn(*jar, "https://h.test/a/b", {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", GetParam().setCookie}});
    HttpHeaders headers;
    jar->onRequest("https://h.test/a/b", headers);
    EXPECT_EQ(headers, (HttpHeaders{{"Cookie", GetParam().cookieField}}));

    // Each header goes in as an "additional.<name>" option. The test expects makeRequest to accept
    // the resulting Cookie field, so no control character may reach it.
    boost::property_tree::iptree options;
    for (const auto& header : headers)
        options.add("additional." + header.first, header.second);
    EXPECT_NO_THROW((void)detail::makeRequest("/a/b", options, false));
}

// The cr case keeps a=1 because a=2 with CR is refused, not stored. A value made only of \x01
// replaces nothing. A tab is not treated as a control character, so a=1\t2 replaces a=1.
INSTANTIATE_TEST_SUITE_P(
    Jar, ControlCharacters,
    ::testing::Values(ControlCase{"cr_in_value_keeps_the_stored_one", "a=2\r; Path=/", "a=1"},
                      ControlCase{"lf_in_value", "b=1\n; Path=/", "a=1"},
                      ControlCase{"nul_in_value", std::string("b=x\0y", 5), "a=1"},
                      ControlCase{"control_in_name", "b\x10=1", "a=1"},
                      ControlCase{"control_only_value_replaces_nothing", "a=\x01; Path=/", "a=1"},
                      ControlCase{"tab_is_no_control", "a=1\t2; Path=/", "a=1\t2"}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// Cookies given to create() are bound to that exact host and match any path, but no subdomain.
TEST(CookieJar, InitialContentsAreHostOnly) {
    auto jar = HttpSessionEmulator::create({{"h.test", {{"a", "1"}}}});
    EXPECT_EQ(sentCookie(*jar, "http://h.test/any/path"), "1");
    EXPECT_EQ(sentCookie(*jar, "http://sub.h.test/"), "-");
    EXPECT_TRUE(jar->isEnabled());
}

// onRequest finds the request's own cookie field regardless of letter case and appends the stored
// cookies after "x=0", joined by "; ". A URL with no matching cookies adds no Cookie field at all.
TEST(CookieJar, HooksJoinStoredCookiesAfterTheRequestsOwn) {
    auto jar = HttpSessionEmulator::create();
    learn(*jar, "http://h.test/", {{"Set-Cookie", "a=1; Path=/"}, {"Content-Type", "text/plain"}});
    HttpHeaders headers{{"cookie", "x=0"}};
    jar->onRequest("http://h.test/page", headers);
    EXPECT_EQ(headers, (HttpHeaders{{"cookie", "x=0; a=1"}}));

    HttpHeaders unseen{{"Accept", "*/*"}};
    jar->onRequest("http://never.test/", unseen);
    EXPECT_EQ(unseen, (HttpHeaders{{"Accept", "*/*"}}));
}

// clone copies the cookies held at that moment. Afterwards each jar learns on its own, and clear
// empties only the jar it is called on.
TEST(CookieJar, ClearAndCloneAreIndependent) {
    auto jar = HttpSessionEmulator::create();
    learn(*jar, "http://h.test/", {{"Set-Cookie", "a=1"}});
    auto copy = jar->clone();
    learn(*copy, "http://h.test/", {{"Set-Cookie", "a=2"}});
    learn(*jar, "http://other.test/", {{"Set-Cookie", "a=3"}});
    EXPECT_EQ(sentCookie(*jar, "http://h.test/"), "1");
    EXPECT_EQ(sentCookie(*copy, "http://h.test/"), "2");
    EXPECT_EQ(sentCookie(*copy, "http://other.test/"), "-");

    jar->clear();
    EXPECT_EQ(sentCookie(*jar, "http://h.test/"), "-");
    EXPECT_EQ(sentCookie(*copy, "http://h.test/"), "2");
}

TEST(CookieJar, LockedJarSharedBetweenThreads) {
    auto jar = HttpSessionEmulator::create();
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each iteration learns "a" and "b" with the same value from one response and reads both
        // back. If storing or reading interleaved between threads, the two values could differ.
        // The clone every 50 iterations runs alongside the other threads' stores.
        threads.emplace_back([&jar, &torn, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string value = std::to_string(t * 1000 + i);
                jar->onResponse("http://h.test/", {{"Set-Cookie", "a=" + value}, {"Set-Cookie", "b=" + value}});
                HttpSimpleRequest request;
                request.url = "http://h.test/";
                jar->processRequest(request);
                // Both fields of one response are stored under one exclusive lock.
                if (request.cookies["a"] != request.cookies["b"])
                    torn = true;
                if (i % 50 == 0)
                    (void)jar->clone();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(torn);
}

// Marks cases that must not parse; no date in the table comes near it.
constexpr std::int64_t kNoDate = std::numeric_limits<std::int64_t>::min();

struct DateCase {
    const char* name;
    const char* text;
    std::int64_t seconds;  // since 1970; kNoDate: no date
};

class CookieDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(CookieDate, ParsesTheCommonForms) {
    const DateCase& c = GetParam();
    // An empty optional means no date; otherwise the time point is compared in whole seconds since
    // the epoch.
    const auto date = parseCookieDate(c.text);
    if (c.seconds == kNoDate) {
        EXPECT_FALSE(date);
        return;
    }
    ASSERT_TRUE(date);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(date->time_since_epoch()).count(), c.seconds);
}

// The two-digit year 94 gives the same instant as 1994. Day numbers are checked against the month,
// leap years included: 29 Feb 2024 parses and 30 Feb does not. Hour 24 and a missing time fail.
// 1600 fails outright, while 1601 is capped.
const DateCase dateCases[] = {
    {"Rfc1123", "Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
    {"Rfc850TwoDigitYear", "Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
    {"Asctime", "Sun Nov  6 08:49:37 1994", 784111777},
    {"LeapDay", "Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
    {"NoSuchDay", "Fri, 30 Feb 2024 00:00:00 GMT", kNoDate},
    {"HourOutOfRange", "Sun, 06 Nov 1994 24:00:00 GMT", kNoDate},
    {"BeforeGregorianCutoff", "Sun, 06 Nov 1600 08:49:37 GMT", kNoDate},
    // Later dates are capped 200 years after 1970, short of the clock's end in 2262.
    {"Year2169", "Tue, 01 Jan 2169 00:00:00 GMT", 6279897600},
    {"Year2262IsCapped", "Sat, 12 Apr 2262 00:00:00 GMT", 200LL * 365 * 86400},
    {"Year9999IsCapped", "Fri, 31 Dec 9999 23:59:59 GMT", 200LL * 365 * 86400},
    // Earlier ones as far before it, short of the clock's start in 1677.
    {"Year1601IsCapped", "Mon, 01 Jan 1601 00:00:00 GMT", -200LL * 365 * 86400},
    {"MissingTime", "Sun, 06 Nov 1994", kNoDate},
    {"Empty", "", kNoDate},
};

INSTANTIATE_TEST_SUITE_P(Jar, CookieDate, ::testing::ValuesIn(dateCases),
                         [](const ::testing::TestParamInfo<DateCase>& info) { return info.param.name; });

}  // namespace
}  // namespace http
}  // namespace vantel
