#include "http/http_stop_switch.h"

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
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
constexpr std::int64_t kTimeoutMs = 20000;
constexpr auto kPromptly = 2s;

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
        const auto settings = context_.connectionSettings();
        settings->openTimeout = kTimeoutMs;
        settings->readTimeout = kTimeoutMs;
        settings->transferTimeout = kTimeoutMs;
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
