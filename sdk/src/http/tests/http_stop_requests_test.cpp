#include "http/http_stop_switch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "fake_peer.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_request.h"
#include "http/http_requests_pool.h"

namespace vantel {
namespace http {
namespace {

using namespace vantel::http::testing;
using namespace std::chrono_literals;
namespace asio = boost::asio;

// Far beyond every wait below: a request that is not stopped is still running when they end.
constexpr std::int64_t kTimeoutMs = 120000;
// A stop ends a request in milliseconds, a loaded sanitizer run in a few seconds; one that did
// not stop it runs on to kTimeoutMs.
constexpr auto kPromptly = 30s;

// Every time-out of `context` at kTimeoutMs: only a stop ends its requests within the waits.
void outlastEveryWait(HttpApplicationContext& context) {
    const auto settings = context.connectionSettings();
    settings->openTimeout = kTimeoutMs;
    settings->readTimeout = kTimeoutMs;
    settings->transferTimeout = kTimeoutMs;
}

enum class Hang { Silent, Trickle, NeverAccepts };

const char* nameOf(Hang hang) {
    switch (hang) {
    case Hang::Silent:
        return "NeverAnswers";
    case Hang::Trickle:
        return "AByteASecond";
    case Hang::NeverAccepts:
        return "NeverAccepts";
    }
    return "Unknown";
}

void PrintTo(Hang hang, std::ostream* out) {
    *out << nameOf(hang);
}

// A server on 127.0.0.1 that never lets a request end: it takes the request and says nothing,
// sends one body byte a second, or never accepts the connection (a full accept queue: the
// kernel drops the client's handshake, so its connect waits).
class HangingServer {
public:
    explicit HangingServer(Hang hang) {
        if (hang == Hang::NeverAccepts) {
            acceptor_.open(asio::ip::tcp::v4());
            acceptor_.bind({asio::ip::address_v4::loopback(), 0});
            acceptor_.listen(0);
            port_ = acceptor_.local_endpoint().port();
            // The one connection a backlog of 0 queues; nothing ever takes it.
            filler_.connect(acceptor_.local_endpoint());
            return;
        }
        std::vector<PeerStep> script{readRequest()};
        if (hang == Hang::Trickle) {
            script.push_back(send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"));
            for (int i = 0; i < 60; ++i) {
                script.push_back(send("x"));
                script.push_back(stall(1s));
            }
        } else {
            script.push_back(stall());
        }
        peer_ = std::make_unique<FakePeer>(script);
        port_ = peer_->port();
    }

    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/feed.xml"; }
    // Connections the server took; the never-accepting one takes none.
    [[nodiscard]] std::size_t connections() const { return peer_ ? peer_->connections() : 0; }
    // Waits (bounded) until a request has reached the server; the never-accepting one gives
    // the client's handshake a moment to be dropped.
    [[nodiscard]] bool awaitRequest() const {
        if (!peer_) {
            std::this_thread::sleep_for(300ms);
            return true;
        }
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (peer_->requests().empty()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_{io_};
    asio::ip::tcp::socket filler_{io_};
    std::unique_ptr<FakePeer> peer_;
    unsigned short port_ = 0;
};

struct Outcome {
    bool ok = true;
    boost::system::error_code error;
};

bool isCancelled(const boost::system::error_code& error) {
    return error == boost::system::error_code(ECANCELED, boost::system::system_category());
}

class StopRequests : public ::testing::TestWithParam<Hang> {
protected:
    StopRequests() {
        outlastEveryWait(context_);
    }

    HttpApplicationContext context_;
};

// The feeds' way: a blocking GET on a worker thread, through a copy of a copy of the context.
TEST_P(StopRequests, EndsABlockingGetOfACopyAtOnce) {
    HangingServer server(GetParam());
    const HttpApplicationContext fetcher(context_);
    const HttpApplicationContext job(fetcher);
    auto outcome = std::async(std::launch::async, [&] {
        HttpSimpleClient client(job);
        Outcome result;
        result.ok = client.get(server.url());
        result.error = client.error();
        return result;
    });
    ASSERT_TRUE(server.awaitRequest());
    ASSERT_EQ(outcome.wait_for(200ms), std::future_status::timeout) << "the server let the request end";

    context_.stopRequests();
    ASSERT_EQ(outcome.wait_for(kPromptly), std::future_status::ready);
    const Outcome result = outcome.get();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(isCancelled(result.error)) << result.error.message();
}

// The hits' and the update check's way: the pool's download on the IO thread.
TEST_P(StopRequests, EndsAPoolRequestAtOnce) {
    HangingServer server(GetParam());
    HttpRequestsPool pool(context_, 2);
    std::promise<HttpSimpleResponse> answered;
    auto answer = answered.get_future();
    HttpSimpleRequest request;
    request.url = server.url();
    pool.performRequest(request, true, [&answered](const HttpSimpleResponse& response) { answered.set_value(response); });
    ASSERT_TRUE(server.awaitRequest());
    ASSERT_EQ(answer.wait_for(200ms), std::future_status::timeout) << "the server let the request end";

    context_.stopRequests();
    ASSERT_EQ(answer.wait_for(kPromptly), std::future_status::ready);
    EXPECT_TRUE(isCancelled(answer.get().error));
}

// Once stopped, nothing goes out again: both ways fail at once without connecting.
TEST_P(StopRequests, LaterRequestsFailWithoutConnecting) {
    HangingServer server(GetParam());
    const HttpApplicationContext copy(context_);
    context_.stopRequests();

    const auto started = std::chrono::steady_clock::now();
    HttpSimpleClient client(copy);
    EXPECT_FALSE(client.get(server.url()));
    EXPECT_TRUE(isCancelled(client.error())) << client.error().message();

    HttpRequestsPool pool(copy, 2);
    std::promise<HttpSimpleResponse> answered;
    auto answer = answered.get_future();
    HttpSimpleRequest request;
    request.url = server.url();
    pool.performRequest(request, true, [&answered](const HttpSimpleResponse& response) { answered.set_value(response); });
    ASSERT_EQ(answer.wait_for(kPromptly), std::future_status::ready);
    EXPECT_TRUE(isCancelled(answer.get().error));
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPromptly);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.connections(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Server, StopRequests, ::testing::Values(Hang::Silent, Hang::Trickle, Hang::NeverAccepts),
                         [](const ::testing::TestParamInfo<Hang>& info) { return std::string(nameOf(info.param)); });

// Keeps the IO thread turning, one short handler after another, until `on` goes false: a Stop
// that a start posts then runs at once instead of after a wake-up, while the start that posted
// it may still be under way.
void keepTurning(asio::io_context& io, const std::shared_ptr<std::atomic<bool>>& on) {
    if (*on)
        asio::post(io, [&io, on] { keepTurning(io, on); });
}

enum class Way { Pool, Helper };

struct Rush {
    const char* name;
    Way way;
    int threads;
    int perThread;
    int stopAfter;  // starts made before the switch goes off; 0: off before the first
};

void PrintTo(const Rush& rush, std::ostream* out) {
    *out << rush.name;
}

// Many requests start at once from several threads, each through its own pool or straight
// through a helper, while the switch is off or going off: every one is answered once, cancelled.
class StopWhileStarting : public ::testing::TestWithParam<Rush> {
protected:
    StopWhileStarting() {
        outlastEveryWait(context_);
    }

    void answer(const boost::system::error_code& error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++answered_;
        if (!isCancelled(error))
            others_ += error.message() + "; ";
        changed_.notify_all();
    }

    HttpApplicationContext context_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int answered_ = 0;
    std::string others_;
};

TEST_P(StopWhileStarting, AnswersEveryRequestCancelled) {
    const Rush rush = GetParam();
    HangingServer server(Hang::Silent);
    HttpSimpleRequest request;
    request.url = server.url();
    std::vector<std::unique_ptr<HttpRequestsPool>> pools;
    for (int t = 0; t < rush.threads; ++t)
        pools.push_back(std::make_unique<HttpRequestsPool>(context_, static_cast<std::size_t>(rush.perThread)));
    if (rush.stopAfter == 0)
        context_.stopRequests();

    const auto turning = std::make_shared<std::atomic<bool>>(true);
    keepTurning(context_.ioContext(), turning);
    std::atomic<int> started{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < rush.threads; ++t) {
        starters.emplace_back([&, t] {
            for (int i = 0; i < rush.perThread; ++i) {
                if (rush.way == Way::Pool) {
                    pools[t]->performRequest(request, true,
                                             [this](const HttpSimpleResponse& response) { answer(response.error); });
                } else {
                    HttpDownloaderHelperAsync::create(context_)->start(
                        request, [this](const boost::shared_ptr<HttpDownloaderHelperAsync>& helper, bool) {
                            answer(helper->error());
                        });
                }
                if (++started == rush.stopAfter)
                    context_.stopRequests();
            }
        });
    }
    for (auto& starter : starters)
        starter.join();
    *turning = false;

    const int total = rush.threads * rush.perThread;
    std::unique_lock<std::mutex> lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 60s, [&] { return answered_ >= total; }))
        << answered_ << " of " << total << " answered";
    EXPECT_EQ(answered_, total);
    EXPECT_EQ(others_, "");
}

const Rush kRushes[] = {
    {"PoolsWithTheSwitchOff", Way::Pool, 4, 100, 0},
    {"PoolsWhileTheSwitchGoesOff", Way::Pool, 4, 100, 40},
    {"HelpersWithTheSwitchOff", Way::Helper, 4, 100, 0},
    {"HelpersWhileTheSwitchGoesOff", Way::Helper, 4, 100, 40},
};

INSTANTIATE_TEST_SUITE_P(Rushes, StopWhileStarting, ::testing::ValuesIn(kRushes),
                         [](const ::testing::TestParamInfo<Rush>& info) { return std::string(info.param.name); });

// Contexts made apart share nothing: stopping one leaves the other's requests alone.
TEST(StopSwitch, BelongsToOneContextAndItsCopies) {
    HttpApplicationContext one;
    HttpApplicationContext other;
    const HttpApplicationContext copy(one);
    EXPECT_EQ(copy.stopSwitch(), one.stopSwitch());
    EXPECT_NE(other.stopSwitch(), one.stopSwitch());
    one.stopRequests();
    EXPECT_TRUE(copy.stopSwitch()->stopped());
    EXPECT_FALSE(other.stopSwitch()->stopped());
}

// A registration that has gone is never called; one made after the stop is called at once.
TEST(StopSwitch, CallsWhatIsRegisteredWhenItStops) {
    const auto stopSwitch = HttpStopSwitch::create();
    int kept = 0;
    int dropped = 0;
    int late = 0;
    auto keptRegistration = stopSwitch->add([&kept] { ++kept; });
    stopSwitch->add([&dropped] { ++dropped; }).reset();
    stopSwitch->stop();
    stopSwitch->stop();
    auto lateRegistration = stopSwitch->add([&late] { ++late; });
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace http
}  // namespace vantel
