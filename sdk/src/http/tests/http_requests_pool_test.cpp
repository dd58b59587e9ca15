/*
 * Exercises HttpRequestsPool, which runs HttpSimpleRequests with a limit on concurrent slots and
 * hands each outcome to a callback as an HttpSimpleResponse. It also covers
 * HttpDownloaderHelperAsync's start forms and the response built from a finished client. Responses
 * collects callbacks under a mutex while the test thread waits on its condition variable with a
 * bounded time. Tests cover slot gating, how error and openStatus tell open from read failures in
 * asynchronous and synchronous modes, per-request body caps, decoding failures, destruction with
 * queued jobs, and session cookies.
 */
#include "http/http_requests_pool.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

#include <boost/beast/http/error.hpp>
#include <gtest/gtest.h>

#include "bad_coding.h"
#include "capture_output.h"
#include "fake_peer.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_request.h"
#include "http/http_session_emulator.h"
#include "peers.h"

namespace vantel {
namespace http {
namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: an answer that never comes
// still fails the test instead of hanging it.
constexpr auto kEventWait = std::chrono::seconds(120);

using namespace vantel::http::testing;
using namespace std::chrono_literals;

// Responses as they arrive on the IO thread; waits are bounded.
class Responses {
public:
    // The callback captures this, so the Responses must outlive any pool that may still call it;
    // the fixture member outlives each test's local pool.
    HttpRequestsPool::Callback callback(int id) {
        return [this, id](const HttpSimpleResponse& response) {
            std::lock_guard<std::mutex> lock(mutex_);
            arrived_.emplace_back(id, response);
            // Notifying under the lock wakes every waitFor, which then rechecks the count.
            changed_.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = kEventWait) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate form counts responses that arrived before the wait and survives spurious
        // wake-ups; it returns false when the limit passes first.
        return changed_.wait_for(lock, limit, [&] { return arrived_.size() >= count; });
    }
    std::vector<std::pair<int, HttpSimpleResponse>> arrived() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy, so callers read it without holding the lock while more responses arrive.
        return arrived_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, HttpSimpleResponse>> arrived_;
};

// Polls every 5 ms for conditions that have no notification, such as the peer's request count, and
// returns false once the limit has passed.
template <class Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds limit = kEventWait) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class RequestsPool : public ::testing::Test {
protected:
    RequestsPool() {
        context_.connectionSettings()->caFile = peers().caFile;
        context_.connectionSettings()->openTimeout = 5000;
        context_.connectionSettings()->readTimeout = 5000;
    }

    // Only the URL is set; every other field keeps its default, so the context's settings apply.
    static HttpSimpleRequest request(const std::string& url) {
        HttpSimpleRequest r;
        r.url = url;
        return r;
    }

    HttpApplicationContext context_;
    Responses responses_;
};

TEST_F(RequestsPool, FourthRequestWaitsForAFreeSlot) {
    // Each connection is held for a while before its answer: the gate.
    FakePeer peer({readRequest(), stall(800ms), send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port()) + "/";
    // The pool has three slots for four requests, and the peer holds each connection 800 ms before
    // answering.
    HttpRequestsPool pool(context_, 3);
    for (int id = 1; id <= 4; ++id)
        pool.performRequest(request(base + std::to_string(id)), true, responses_.callback(id));

    // Three requests reach the peer. After 200 ms more there are still only three connections and
    // no answers, so the fourth waits for a slot.
    ASSERT_TRUE(waitUntil([&] { return peer.requests().size() >= 3; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(peer.connections(), 3u);
    EXPECT_TRUE(responses_.arrived().empty());

    ASSERT_TRUE(responses_.waitFor(4));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 4u);
    // The queued request is sent last, once a slot frees.
    EXPECT_EQ(requests[3].rfind("GET /4 ", 0), 0u) << requests[3];
    for (const auto& arrived : responses_.arrived()) {
        EXPECT_FALSE(arrived.second.error) << arrived.first << " " << arrived.second.error.message();
        EXPECT_EQ(arrived.second.body, "ok");
        // Each response carries the URL of its own request, matched through the callback's id.
        EXPECT_EQ(arrived.second.url, base + std::to_string(arrived.first));
    }
}

// error is the final outcome and open* is what the open stage reported into openStatus; hasBody
// says whether any body arrived.
struct ResponseCase {
    const char* name;
    std::string path;  // on nginx; "stall" for the fake peer that never answers; "bad" for a bad URL
    std::string errorCategory;
    int errorValue;
    std::string openCategory;
    int openValue;
    bool hasBody;
};

void PrintTo(const ResponseCase& c, std::ostream* os) {
    *os << c.name;
}

class PoolResponse : public RequestsPool, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(PoolResponse, CarriesTheOutcome) {
    const ResponseCase& c = GetParam();
    // The peer is created for every case but used only by the stall case.
    FakePeer peer({readRequest(), stall()});
    std::string url = peers().httpUrl(c.path);
    if (c.path == "stall")
        url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/";
    if (c.path == "bad")
        url = "http://";
    // A short open timeout keeps the stalled case brief.
    context_.connectionSettings()->openTimeout = 300;
    {
        // The inner scope destroys the pool before the response is inspected.
        HttpRequestsPool pool(context_, 2);
        pool.performRequest(request(url), true, responses_.callback(1));
        ASSERT_TRUE(responses_.waitFor(1));
    }
    const HttpSimpleResponse response = responses_.arrived().at(0).second;
    EXPECT_STREQ(response.error.category().name(), c.errorCategory.c_str()) << response.error.message();
    EXPECT_EQ(response.error.value(), c.errorValue) << response.error.message();
    // In asynchronous mode openStatus is filled in every case here, even when the open itself
    // failed.
    ASSERT_TRUE(response.openStatus);
    EXPECT_STREQ(response.openStatus->category().name(), c.openCategory.c_str());
    EXPECT_EQ(response.openStatus->value(), c.openValue);
    EXPECT_EQ(!response.body.empty(), c.hasBody);
    EXPECT_EQ(response.url, url);
    EXPECT_EQ(isRequestSuccessful(response), c.errorValue == 0);
}

// A 404 is an error in the vantel.http category at both stages and still carries a body. A URL
// without a host fails with EINVAL before anything is sent. A peer that never answers leaves a
// successful open with an ETIMEDOUT error.
INSTANTIATE_TEST_SUITE_P(
    Pool, PoolResponse,
    ::testing::Values(ResponseCase{"Ok", "/files/small.txt", "system", 0, "system", 0, true},
                      ResponseCase{"NotFound", "/status/404", "vantel.http", 404, "vantel.http", 404, true},
                      ResponseCase{"HostlessUrl", "bad", "generic", EINVAL, "generic", EINVAL, false},
                      ResponseCase{"OpenTimeOut", "stall", "system", ETIMEDOUT, "system", 0, false}),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return info.param.name; });

class RequestCap : public RequestsPool, public ::testing::WithParamInterface<bool> {};

// A 100 MiB file against a 1 MiB cap of the request alone: the body stops at the cap, and the
// context's own setting stays as it was.
TEST_P(RequestCap, StopsTheBodyOfThatRequestOnly) {
    const bool async = GetParam();
    const std::uint64_t contextCap = context_.connectionSettings()->maxBodySize;
    // One slot makes the capped request and the plain one run one after the other.
    HttpRequestsPool pool(context_, 1);
    HttpSimpleRequest capped = request(peers().httpUrl("/files/big.bin"));
    // 1 << 20 is 1 MiB.
    capped.maxBodySize = 1u << 20;
    pool.performRequest(capped, async, responses_.callback(1));
    pool.performRequest(request(peers().httpUrl("/files/small.txt")), async, responses_.callback(2));
    ASSERT_TRUE(responses_.waitFor(2));
    for (const auto& arrived : responses_.arrived()) {
        if (arrived.first == 1) {
            EXPECT_EQ(arrived.second.error, boost::beast::http::error::body_limit) << arrived.second.error.message();
            // The body kept before the limit hit stays within the request's own cap.
            EXPECT_LE(arrived.second.body.size(), capped.maxBodySize);
        } else {
            // The next request uses the context's cap, unaffected by the one before.
            EXPECT_FALSE(arrived.second.error) << arrived.second.error.message();
        }
    }
    EXPECT_EQ(context_.connectionSettings()->maxBodySize, contextCap);
}

INSTANTIATE_TEST_SUITE_P(Pool, RequestCap, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Asynchronous" : "Synchronous";
                         });

class PoolBadCoding : public RequestsPool, public ::testing::WithParamInterface<std::tuple<BadCodingCase, bool>> {};

// A body that fails to decode reaches the pool's user as EFAULT, after an open that succeeded:
// the asynchronous mode tells the open apart in openStatus, the synchronous one leaves it empty.
// The downloader's one record names what the decoding stage raised.
TEST_P(PoolBadCoding, ArrivesAsBadAddress) {
    const BadCodingCase& c = std::get<0>(GetParam());
    const bool async = std::get<1>(GetParam());
    FakePeer peer(overCapDeflateScript());
    // An empty case path sends the request to the fake peer running the over-cap deflate script;
    // otherwise it goes to the shared server's path.
    HttpSimpleRequest coded =
        request(c.path.empty() ? "http://127.0.0.1:" + std::to_string(peer.port()) + "/" : peers().httpUrl(c.path));
    coded.maxBodySize = c.cap;
    // Output is captured while the pool runs; after restore, its text goes to
    // expectOneHandleReadRecord.
    CaptureOutput output;
    {
        HttpRequestsPool pool(context_, 1);
        pool.performRequest(coded, async, responses_.callback(1));
        ASSERT_TRUE(responses_.waitFor(1));
    }
    output.restore();
    const HttpSimpleResponse response = responses_.arrived().at(0).second;
    EXPECT_EQ(response.error, boost::system::errc::make_error_code(boost::system::errc::bad_address))
        << response.error.message();
    EXPECT_FALSE(isRequestSuccessful(response));
    if (async) {
        ASSERT_TRUE(response.openStatus);
        // The open succeeded, so openStatus holds a default, success code.
        EXPECT_EQ(*response.openStatus, boost::system::error_code());
    } else {
        EXPECT_FALSE(response.openStatus);
    }
    // A zero cap in the case means the context's maxBodySize applies.
    EXPECT_LE(response.body.size(), c.cap != 0 ? c.cap : context_.connectionSettings()->maxBodySize);
    expectOneHandleReadRecord(output.out(), c);
}

INSTANTIATE_TEST_SUITE_P(Peers, PoolBadCoding,
                         ::testing::Combine(::testing::ValuesIn(badCodingCases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BadCodingCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Asynchronous" : "_Synchronous");
                         });

// One slot and three jobs: the first stalls at the peer, the other two wait in the queue when the
// pool is destroyed.
TEST_F(RequestsPool, DestructionDropsQueuedJobsWithoutHanging) {
    FakePeer peer({readRequest(), stall()});
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/";
    context_.connectionSettings()->openTimeout = 1000;
    {
        HttpRequestsPool pool(context_, 1);
        for (int id = 1; id <= 3; ++id)
            pool.performRequest(request(url), true, responses_.callback(id));
        ASSERT_TRUE(waitUntil([&] { return peer.requests().size() >= 1; }));
        // The second job now waits for the one slot, the third behind it.
    }
    // The request in flight still ends (time-out) and reports; the other two never do.
    ASSERT_TRUE(responses_.waitFor(1));
    std::this_thread::sleep_for(200ms);
    const auto arrived = responses_.arrived();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].first, 1);
    // The queued jobs never connected.
    EXPECT_EQ(peer.connections(), 1u);
}

TEST_F(RequestsPool, RefusedHeaderFreesTheSlotAndStillAnswers) {
    HttpRequestsPool pool(context_, 1);
    HttpSimpleRequest refused = request(peers().httpUrl("/files/small.txt"));
    // A caller-set Content-Length is refused with invalid_argument. The second request then runs
    // in the single slot, so the refusal freed it.
    refused.headers = {{"Content-Length", "3"}};
    pool.performRequest(refused, true, responses_.callback(1));
    pool.performRequest(request(peers().httpUrl("/files/small.txt")), true, responses_.callback(2));
    ASSERT_TRUE(responses_.waitFor(2));
    for (const auto& arrived : responses_.arrived()) {
        if (arrived.first == 1)
            EXPECT_EQ(arrived.second.error, boost::system::errc::make_error_code(boost::system::errc::invalid_argument));
        else
            EXPECT_FALSE(arrived.second.error) << arrived.second.error.message();
    }
}

TEST_F(RequestsPool, SynchronousModeAnswersBeforeReturning) {
    HttpRequestsPool pool(context_, 1);
    // false selects synchronous mode: the callback has run before performRequest returns, so the
    // responses are read without waiting.
    pool.performRequest(request(peers().httpUrl("/status/404")), false, responses_.callback(1));
    const auto arrived = responses_.arrived();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].second.error.value(), 404);
    // The synchronous mode leaves openStatus empty.
    EXPECT_FALSE(arrived[0].second.openStatus);
}

TEST_F(RequestsPool, SessionCookiesReturnToTheSameHostOnly) {
    context_.setSessionEmulator(HttpSessionEmulator::create());
    HttpRequestsPool pool(context_, 2);
    pool.performRequest(request(peers().httpUrl("/cookies")), true, responses_.callback(1));
    // Waiting for the first answer stores the cookies before the next two requests start.
    ASSERT_TRUE(responses_.waitFor(1));
    pool.performRequest(request(peers().httpUrl("/echo")), true, responses_.callback(2));
    // With two slots these run concurrently and may arrive in any order, so the checks go by id.
    pool.performRequest(request("http://localhost:" + std::to_string(peers().httpPort) + "/echo"), true,
                        responses_.callback(3));
    ASSERT_TRUE(responses_.waitFor(3));
    for (const auto& arrived : responses_.arrived()) {
        if (arrived.first == 2) {
            EXPECT_NE(arrived.second.body.find("a=1"), std::string::npos) << arrived.second.body;
        }
        if (arrived.first == 3) {
            EXPECT_EQ(arrived.second.body.find("Cookie:"), std::string::npos) << arrived.second.body;
        }
    }
}

// The helper's own start forms: method from `head`, cookies and headers where the form takes them.
struct StartCase {
    const char* name;
    // Each case wraps one start overload, and the flags say what its request should carry.
    std::function<void(HttpDownloaderHelperAsync&, const std::string&, const HttpDownloaderHelperAsync::Done&)> start;
    bool head;
    bool cookie;
    bool header;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class HelperStart : public RequestsPool, public ::testing::WithParamInterface<StartCase> {};

TEST_P(HelperStart, SendsWhatTheFormTakes) {
    const StartCase& c = GetParam();
    // A HEAD response announces the body it does not send.
    FakePeer peer({readRequest(), send(c.head ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"
                                              : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    std::promise<HttpSimpleResponse> done;
    auto helper = HttpDownloaderHelperAsync::create(context_);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/form";
    // The Done callback receives the finished helper, and its outcome is copied into an
    // HttpSimpleResponse for the test thread.
    c.start(*helper, url, [&done](const boost::shared_ptr<HttpDownloaderHelperAsync>& finished, bool) {
        done.set_value(HttpSimpleResponse(*finished));
    });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(kEventWait), std::future_status::ready);
    const HttpSimpleResponse response = future.get();
    EXPECT_FALSE(response.error) << response.error.message();
    ASSERT_TRUE(response.openStatus);
    // The open succeeded, so openStatus holds a success code.
    EXPECT_FALSE(*response.openStatus);
    EXPECT_EQ(response.url, url);
    EXPECT_EQ(headerValue(response.headers, "Content-Length"), "2");
    EXPECT_EQ(response.body, c.head ? "" : "ok");
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_EQ(request.rfind(c.head ? "HEAD /form HTTP/1.1\r\n" : "GET /form HTTP/1.1\r\n", 0), 0u) << request;
    // A cookie or a header appears in the request exactly when the start form takes one.
    EXPECT_EQ(request.find("\r\nCookie: a=1\r\n") != std::string::npos, c.cookie) << request;
    EXPECT_EQ(request.find("\r\nX-Form: 1\r\n") != std::string::npos, c.header) << request;
}

// At namespace scope, so the capture-free lambdas below can use it.
const HttpCookies kCookies{{"a", "1"}};

INSTANTIATE_TEST_SUITE_P(
    Forms, HelperStart,
    ::testing::Values(
        StartCase{"cookies_headers",
                  [](HttpDownloaderHelperAsync& h, const std::string& url, const HttpDownloaderHelperAsync::Done& d) {
                      h.start(url, kCookies, HttpHeaders{{"X-Form", "1"}}, false, d);
                  },
                  false, true, true},
        StartCase{"cookies",
                  [](HttpDownloaderHelperAsync& h, const std::string& url, const HttpDownloaderHelperAsync::Done& d) {
                      h.start(url, kCookies, false, d);
                  },
                  false, true, false},
        StartCase{"cookies_head",
                  [](HttpDownloaderHelperAsync& h, const std::string& url, const HttpDownloaderHelperAsync::Done& d) {
                      h.start(url, kCookies, true, d);
                  },
                  true, true, false},
        StartCase{"url_only",
                  [](HttpDownloaderHelperAsync& h, const std::string& url, const HttpDownloaderHelperAsync::Done& d) {
                      h.start(url, false, d);
                  },
                  false, false, false}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(RequestsPool, SynchronousResponseIsTheClientsOutcome) {
    HttpSimpleClient client(context_);
    ASSERT_TRUE(client.get(peers().httpUrl("/cookies")));
    // Built from a client after a synchronous get: openStatus stays empty as in the pool's
    // synchronous mode, while cookies, body, URL and headers come from the client and complete is
    // set.
    const HttpSimpleResponse response(client);
    EXPECT_FALSE(response.error);
    EXPECT_FALSE(response.openStatus);
    EXPECT_EQ(response.cookies, (HttpCookies{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(response.body, "cookies\n");
    EXPECT_EQ(response.url, peers().httpUrl("/cookies"));
    EXPECT_EQ(headerValue(response.headers, "Content-Type"), headerValue(client.responseHeaders(), "Content-Type"));
    EXPECT_TRUE(response.complete);
}

}  // namespace
}  // namespace http
}  // namespace vantel
