/*
 * Checks the free helpers of the HTTP records. The success rule accepts an SSL stream_truncated
 * error only once the response framing is complete. The two session-emulator hooks pass a
 * request's cookies and a response's Set-Cookie fields through an HttpSessionEmulator.
 * RecordingEmulator keeps the URL and response it is handed and writes one cookie into the
 * request, so the tests can compare what reaches the emulator with what the hooks return.
 */
#include "http/http_records.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace vantel {
namespace http {
namespace {

TEST(SuccessRule, TruncationCountsOnlyAfterCompleteFraming) {
    const boost::system::error_code truncated = boost::asio::ssl::error::stream_truncated;
    EXPECT_TRUE(isSslStreamTruncated(truncated));
    // The check matches the truncation code itself, not any failure: an unrelated system code is
    // rejected.
    EXPECT_FALSE(isSslStreamTruncated(boost::system::error_code(1, boost::system::system_category())));

    // No error succeeds whatever the framing flag; truncation needs complete framing; any other
    // error fails even when complete.
    EXPECT_TRUE(isRequestSuccessful(boost::system::error_code(), false));
    EXPECT_TRUE(isRequestSuccessful(truncated, true));
    EXPECT_FALSE(isRequestSuccessful(truncated, false));
    EXPECT_FALSE(isRequestSuccessful(boost::asio::error::connection_reset, true));

    HttpSimpleResponse response;
    response.error = truncated;
    // The response overload reads error and complete from the record, so setting complete alone
    // flips the verdict.
    EXPECT_FALSE(isRequestSuccessful(response));
    response.complete = true;
    EXPECT_TRUE(isRequestSuccessful(response));
}

// Remembers what it saw and hands out one cookie when asked.
class RecordingEmulator : public HttpSessionEmulator {
public:
    void processResponse(const HttpSimpleResponse& response) override { seen = response; }
    void processRequest(HttpSimpleRequest& request) override {
        requestedUrl = request.url;
        if (!cookieName.empty())
            request.cookies[cookieName] = "9";
        // This extra header is added to the request, yet the hooks below return only the cookie,
        // so other edits to the request do not leak back.
        request.headers.emplace_back("X-Dropped", "1");
    }
    void clear() override {}
    boost::shared_ptr<HttpSessionEmulator> clone() const override { return boost::make_shared<RecordingEmulator>(*this); }

    std::string cookieName;
    std::string requestedUrl;
    HttpSimpleResponse seen;
};

TEST(SessionEmulator, OnRequestAddsOnlyTheEmulatorsCookies) {
    auto emulator = boost::make_shared<RecordingEmulator>();
    emulator->cookieName = "s";
    const HttpHeaders headers = sessionEmulatorOnRequest(emulator, "http://h/x", {{"Accept", "*/*"}});
    // The emulator's cookie comes back as one Cookie field after the caller's headers, and
    // X-Dropped is absent.
    EXPECT_EQ(headers, (HttpHeaders{{"Accept", "*/*"}, {"Cookie", "s=9"}}));
    EXPECT_EQ(emulator->requestedUrl, "http://h/x");

    emulator->cookieName.clear();
    // With no cookie set, no Cookie field is added; a null emulator passes the headers through
    // unchanged.
    EXPECT_EQ(sessionEmulatorOnRequest(emulator, "u", {{"Accept", "*/*"}}), (HttpHeaders{{"Accept", "*/*"}}));
    EXPECT_EQ(sessionEmulatorOnRequest(nullptr, "u", {{"A", "1"}}), (HttpHeaders{{"A", "1"}}));
}

TEST(SessionEmulator, OnResponseHandsTheSetCookiesOver) {
    auto emulator = boost::make_shared<RecordingEmulator>();
    const HttpHeaders headers{{"Set-Cookie", "a=1; Path=/"}, {"Content-Type", "text/plain"}};
    sessionEmulatorOnResponse(emulator, "http://h/y", headers);
    EXPECT_EQ(emulator->seen.url, "http://h/y");
    // Only the name=value pair reaches cookies, without the Path attribute, while the headers are
    // handed over whole.
    EXPECT_EQ(emulator->seen.cookies, (HttpCookies{{"a", "1"}}));
    EXPECT_EQ(emulator->seen.headers, headers);
    EXPECT_FALSE(emulator->seen.error);
    EXPECT_NO_THROW(sessionEmulatorOnResponse(nullptr, "u", headers));
}

}  // namespace
}  // namespace http
}  // namespace vantel
