/*
 * Checks UTC and local time formatting, conversion of local calendar times to nanoseconds, the
 * start of a local day across a daylight-saving change, and concurrent local formatting. It also
 * checks duration text and file-name escaping. Local results are pinned by scoped_time_zone, which
 * sets TZ to a POSIX rule and calls tzset. On destruction it restores the previous value, or
 * unsets TZ. The zone is process-wide, so it applies to every thread until the object is
 * destroyed.
 */
#include "util/time_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace vantel {
namespace {

namespace pt = boost::posix_time;

// Sets TZ for one test; POSIX rules need no zone database.
class scoped_time_zone {
public:
    // The previous TZ is saved so the destructor can restore it. tzset makes the C library reread
    // the variable.
    explicit scoped_time_zone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~scoped_time_zone() {
        // An empty saved value is treated as no TZ at all, so a TZ that was set to the empty
        // string comes back unset.
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

// POSIX rule: UTC+1 in winter, summer time from the last Sunday of March at 02:00 to the last
// Sunday of October at 03:00.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr std::int64_t kNs = 1000000000;

const pt::ptime kSample(boost::gregorian::date(2026, 12, 11),
                        pt::hours(15) + pt::minutes(44) + pt::seconds(13) + pt::microseconds(987654));

// In POSIX, "XYZ-9" means nine hours east of UTC, and the UTC formatters must ignore it. The 1969
// case shows that an instant just before the epoch formats normally.
TEST(TimeUtils, UtcFormatsIgnoreTheLocalZone) {
    scoped_time_zone zone("XYZ-9");
    EXPECT_EQ(UtcTimestamp(kSample), "20261211_154413");
    EXPECT_EQ(FormatUtcTime(kSample, "%Y%m%d_%H-%M-%SUTC"), "20261211_15-44-13UTC");
    EXPECT_EQ(FormatUtcTime(pt::ptime(boost::gregorian::date(1969, 12, 31), pt::seconds(86399)),
                            "%Y-%m-%d %H:%M:%S"),
              "1969-12-31 23:59:59");
}

// Only the shape is checked, because the value depends on the clock: 15 characters, '_' after the
// eight-digit date, and a year starting with "20".
TEST(TimeUtils, CurrentUtcTimestampHasTheFixedShape) {
    const std::string stamp = CurrentUtcTimestamp();
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[8], '_');
    EXPECT_EQ(stamp.substr(0, 2), "20");
}

// POSIX offsets carry the opposite sign. EAST-2 is UTC+2, so the epoch is still 1970 there. WEST+5
// is UTC-5, so the epoch is 1969-12-31 19:00.
TEST(TimeUtils, LocalFormatFollowsTheZone) {
    {
        scoped_time_zone zone("EAST-2");
        EXPECT_EQ(FormatTime(std::time_t(0), "%Y"), "1970");
    }
    {
        scoped_time_zone zone("WEST+5");
        EXPECT_EQ(FormatTime(std::time_t(0), "%Y"), "1969");
        EXPECT_EQ(LocalTimestamp(std::int64_t(0)), "19691231_190000");
        // Nanoseconds truncate toward zero: -0.5 s is still the epoch second.
        EXPECT_EQ(FormatTimeNanoseconds(-kNs / 2, "%H:%M:%S"), "19:00:00");
    }
}

TEST(TimeUtils, LocalTimesHonourDaylightSaving) {
    scoped_time_zone zone(kBerlin);
    // 2026-07-01 12:00 CEST is 10:00 UTC; 2026-01-15 12:00 CET is 11:00 UTC.
    EXPECT_EQ(ToNanoseconds(2026, 7, 1, 12, 0, 0), std::int64_t(1782900000) * kNs);
    EXPECT_EQ(ToNanoseconds(2026, 1, 15, 12, 0, 0), std::int64_t(1768474800) * kNs);
    // %Z gives the summer abbreviation because July falls inside the rule's daylight-saving
    // period.
    EXPECT_EQ(FormatTime(std::time_t(1782900000), "%H:%M %Z"), "12:00 CEST");

    // 29 March 2026 switches to summer time at 02:00; the day began in winter time.
    const std::time_t afternoon = 1774792800;  // 2026-03-29 14:00 UTC
    EXPECT_EQ(StartOfLocalDay(afternoon), std::time_t(1774738800));  // 2026-03-28 23:00 UTC
    EXPECT_EQ(FormatTime(StartOfLocalDay(afternoon), "%Y-%m-%d %H:%M:%S"), "2026-03-29 00:00:00");
}

TEST(TimeUtils, LocalFormattingIsSafeAcrossThreads) {
    scoped_time_zone zone(kBerlin);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &mismatches] {
            // Each thread formats its own instant; a shared broken-down buffer would mix them.
            const std::time_t instant = 1782900000 + t * 3600;
            const std::string expected = FormatTime(instant, "%H");
            for (int i = 0; i < 2000; ++i)
                mismatches[t] += FormatTime(instant, "%H") != expected;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(mismatches[t], 0) << t;
        // Summer time is UTC+2, and 1782900000 is 10:00 UTC, so adding t hours must read 12 + t.
        EXPECT_EQ(FormatTime(std::time_t(1782900000 + t * 3600), "%H"), std::to_string(12 + t));
    }
}

// Zero units are omitted and fractions of a second are dropped, so 3601.5 s gives "1h1s". Anything
// under one second, zero or negative gives an empty string.
TEST(TimeUtils, FormatDuration) {
    struct row {
        std::int64_t ns;
        const char* expected;
    };
    const row rows[] = {
        {3723 * kNs, "1h2m3s"}, {60 * kNs, "1m"}, {3600 * kNs, "1h"},
        {3601 * kNs + kNs / 2, "1h1s"}, {kNs / 2, ""}, {0, ""}, {-5 * kNs, ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(FormatDuration(r.ns), r.expected) << r.ns;
}

TEST(TimeUtils, EscapeFileName) {
    struct row {
        const char* name;
        const char* expected;
    };
    const row rows[] = {
        {"con", "_con"},   {"Clock", "_Clock"},  {"LPT", "_LPT"}, {"COM1", "COM1"},
        {"CON.txt", "CON.txt"}, {"a/b:c", "a_b_c"}, {"<x>", "_x_"}, {"a\\b|c\"d?", "a_b_c_d_"},
        {"", ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(EscapeFileName(r.name), r.expected) << r.name;
}

}  // namespace
}  // namespace vantel
