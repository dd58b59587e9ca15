/*
 * Checks the defaults and the cloning of HttpConnectionSettings, and the speed arithmetic and
 * limit of HttpBandwidth. The meter is built on an io_context that the test drives by hand. Its
 * clock function returns a variable the test sets, so each MeterCase row replays adds, period
 * ticks, stops and restarts at chosen times. The speed that results is then compared exactly.
 */
#include "http/http_bandwidth.h"

#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "http/http_connection_settings.h"

namespace vantel {
namespace http {
namespace {

using std::chrono::milliseconds;

TEST(HttpConnectionSettings, DefaultsAndCloneWithoutListeners) {
    auto settings = HttpConnectionSettings::create();
    EXPECT_EQ(settings->proxy.type, ProxyType::Http);
    EXPECT_EQ(settings->proxy.address, "");
    EXPECT_EQ(settings->proxy.port, "http");
    EXPECT_TRUE(settings->proxy.enabled);
    EXPECT_EQ(settings->openTimeout, 120000);
    EXPECT_EQ(settings->readTimeout, 120000);
    EXPECT_EQ(settings->throttlePause, 100);
    // maxRedirects defaults to -1. The redirect tests show that this follows chains but still
    // stops at kRedirectCap hops.
    EXPECT_EQ(settings->maxRedirects, -1);

    int calls = 0;
    // The listener fires on setProxy only. Assigning maxRedirects directly notifies no one, so
    // calls stays at 1.
    settings->connectProxyChanged([&](const HttpProxySettings& proxy) {
        ++calls;
        EXPECT_EQ(proxy.address, "127.0.0.1");
    });
    HttpProxySettings proxy;
    proxy.address = "127.0.0.1";
    proxy.type = ProxyType::Socks5;
    settings->setProxy(proxy);
    settings->maxRedirects = 3;
    EXPECT_EQ(calls, 1);

    // The clone carries the values but not the listener: setProxy on the copy leaves calls at 1.
    auto copy = settings->clone();
    EXPECT_NE(copy, settings);
    EXPECT_EQ(copy->proxy.type, ProxyType::Socks5);
    EXPECT_EQ(copy->proxy.address, "127.0.0.1");
    EXPECT_EQ(copy->maxRedirects, 3);
    copy->setProxy(proxy);
    EXPECT_EQ(calls, 1);
}

// One action on the meter at a given clock offset from its start.
struct MeterAction {
    // Add counts bytes, Tick runs one period handler, Stop stops the meter and polls, and Start
    // starts it again. The injected clock is set to atMs before each action.
    enum Kind { Add, Tick, Stop, Start } kind;
    int atMs;
    std::uint64_t bytes;
};

struct MeterCase {
    const char* name;
    std::vector<MeterAction> actions;
    double speed;
};

void PrintTo(const MeterCase& c, std::ostream* out) {
    *out << c.name;
}

class MeterArithmetic : public ::testing::TestWithParam<MeterCase> {};

// The meter runs on an io_context of the test's own with a short real period; each Tick runs
// exactly one period handler, so only the injected clock decides the arithmetic.
TEST_P(MeterArithmetic, ComputesSpeedFromTheInjectedClock) {
    boost::asio::io_context io;
    // Every action time is an offset from this fixed origin, which is also the time that the first
    // start() sees.
    const auto origin = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    auto now = origin;
    auto meter = HttpBandwidth::create(io, 5, [&] { return now; });
    meter->start();
    for (const MeterAction& action : GetParam().actions) {
        now = origin + milliseconds(action.atMs);
        switch (action.kind) {
        case MeterAction::Add:
            meter->addBytes(action.bytes);
            break;
        case MeterAction::Tick:
            ASSERT_EQ(io.run_one(), 1u);
            break;
        case MeterAction::Stop:
            meter->stop();
            // poll runs, without blocking, whatever stop left ready, so the next Start begins on
            // an idle context.
            io.poll();
            break;
        case MeterAction::Start:
            meter->start();
            break;
        }
    }
    EXPECT_DOUBLE_EQ(meter->speed(), GetParam().speed);
    // Stopping and then running to completion drains the pending period handler before the meter
    // and the io_context are destroyed.
    meter->stop();
    io.run();
}

// Worked rows: 5000 bytes at 250 ms give 5000/0.25 = 20000. At 0 ms no time has passed, so the
// speed stays 0. After a tick at 1000 ms, 10 bytes at 1500 ms give 10/0.5 = 20, so the tick
// restarted the count. A tick at 1000 ms after 300 bytes reports 300. In the restart row both
// 500-byte adds count over the 100 ms since Start at 200 ms: 1000/0.1 = 10000.
INSTANTIATE_TEST_SUITE_P(
    Table, MeterArithmetic,
    ::testing::Values(
        MeterCase{"bytes_over_a_quarter_second", {{MeterAction::Add, 250, 5000}}, 20000},
        MeterCase{"no_update_within_the_first_millisecond", {{MeterAction::Add, 0, 100}}, 0},
        MeterCase{"speed_kept_until_a_millisecond_passed",
                  {{MeterAction::Add, 100, 100}, {MeterAction::Tick, 100, 0}, {MeterAction::Add, 100, 100}},
                  1000},
        MeterCase{"tick_restarts_the_count",
                  {{MeterAction::Add, 1000, 1000}, {MeterAction::Tick, 1000, 0}, {MeterAction::Add, 1500, 10}},
                  20},
        MeterCase{"tick_reports_the_period_speed", {{MeterAction::Add, 200, 300}, {MeterAction::Tick, 1000, 0}}, 300},
        MeterCase{"restart_keeps_the_count",
                  {{MeterAction::Add, 100, 500},
                   {MeterAction::Stop, 100, 0},
                   {MeterAction::Start, 200, 0},
                   {MeterAction::Add, 300, 500}},
                  10000}),
    [](const ::testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.name); });

TEST(HttpBandwidth, LimitIsReachedAtOnceAtZeroAndNeverByDefault) {
    boost::asio::io_context io;
    auto meter = HttpBandwidth::create(io, 1000);
    EXPECT_FALSE(meter->isLimitReached());
    meter->setLimit(0);
    // A limit of 0 counts as reached before any byte arrives. The throttling test in the
    // downloader tests uses this to hold a download.
    EXPECT_TRUE(meter->isLimitReached());
    EXPECT_EQ(meter->limit(), 0);
    meter->resetLimit();
    EXPECT_FALSE(meter->isLimitReached());
}

}  // namespace
}  // namespace http
}  // namespace vantel
