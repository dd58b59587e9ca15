/*
 * Tests the channel log by running the logging code in a child process through RunInChild, then
 * checking the log file, stdout and stderr that the child left. The destination suite runs one
 * shared child in SetUpTestSuite. That child sets the per-channel levels, writes one record per
 * table row, queues 3000 records, calls shutdown and then writes again. Further tests end a child
 * right after an error or fatal record, exit without shutdown, and start twice within one second.
 * The channel filter and the UTC offset text are checked directly in the test process.
 */
#include "log/channel_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <regex>

#include "log/logger.h"
#include "log/record_format.h"
#include "test_support.h"
#include "util/time_utils.h"
#include "tsan_boost_log.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace vantel {
namespace {

using testing_support::child_result;
using testing_support::LogFiles;
using testing_support::ReadText;
using testing_support::RunInChild;
using testing_support::temp_dir;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- destinations with the filters http=trace;app_Gui=warning and default debug ----

struct destination_case {
    const char* channel;  // null: the trivial logger, no channel
    int severity;
    bool in_file;
    bool in_stdout;
    bool in_stderr;
};

// Levels are 0 for http, 3 for app_Gui, and 1 (the last argument to init_channel_log) for every
// other channel. A record below its channel's level goes nowhere. Severities 0 to 2 go to the file
// and stdout; 3 and above go to the file and stderr.
const destination_case kDestinations[] = {
    {"http", 0, true, true, false},      {"http", 2, true, true, false},
    {"http", 3, true, false, true},      {"app_Gui", 2, false, false, false},
    {"app_Gui", 3, true, false, true},   {"app_Gui", 5, true, false, true},
    {"Feedback", 0, false, false, false}, {"Feedback", 1, true, true, false},
    {"Feedback", 4, true, false, true},  {nullptr, 0, false, false, false},
    {nullptr, 2, true, true, false},     {nullptr, 3, true, false, true},
};

constexpr int kQueued = 3000;

// The closing ">" keeps "<row 1" from also matching inside "<row 11>".
std::string RowMessage(size_t row) { return "<row " + std::to_string(row) + ">"; }

struct destination_run {
    temp_dir dir;
    child_result result;
    std::string file;
    std::string file_path;
};

// Shared by every test in the suite; made and filled once in SetUpTestSuite and deleted in
// TearDownTestSuite.
destination_run* g_run = nullptr;

class ChannelLogDestinations : public testing::TestWithParam<size_t> {
protected:
    static void SetUpTestSuite() {
        g_run = new destination_run;
        const std::string directory = g_run->dir.str();
        g_run->result = RunInChild([directory] {
            log::set_channel_level("http", 0);
            log::set_channel_level("app_Gui", 3);
            log::init_channel_log(directory, "app", 1);
            for (size_t row = 0; row < std::size(kDestinations); ++row) {
                const destination_case& c = kDestinations[row];
                if (c.channel) {
                    logger_t<false> logger(c.channel, "Test");
                    logger.write(c.severity, RowMessage(row));
                } else {
                    log::write_trivial(c.severity, RowMessage(row));
                }
            }
            logger_t<false> bulk("bulk");
            for (int i = 0; i < kQueued; ++i)
                bulk.log(2, "queued ", i);
            // shutdown must write out all 3000 queued records before it returns.
            log::shutdown();
            // Both records come after shutdown and must appear nowhere.
            bulk.write(4, "after shutdown");
            log::write_trivial(4, "after shutdown");
        });
        const auto files = LogFiles(g_run->dir.path(), "app_");
        // With no file, or with more than one, file_path stays empty and the tests that assert on
        // it fail.
        if (files.size() == 1) {
            g_run->file_path = files.front().string();
            g_run->file = ReadText(files.front());
        }
    }
    static void TearDownTestSuite() {
        delete g_run;
        g_run = nullptr;
    }
};

TEST_P(ChannelLogDestinations, RecordLandsWhereTheFiltersSay) {
    // Caps the child's stderr at 6000 characters in the failure message.
    ASSERT_EQ(g_run->result.status, 0) << g_run->result.err.substr(0, 6000);
    ASSERT_FALSE(g_run->file_path.empty());
    const destination_case& c = kDestinations[GetParam()];
    const std::string message = RowMessage(GetParam());
    EXPECT_EQ(Contains(g_run->file, message), c.in_file);
    EXPECT_EQ(Contains(g_run->result.out, message), c.in_stdout);
    EXPECT_EQ(Contains(g_run->result.err, message), c.in_stderr);
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelLogDestinations,
                         testing::Range<size_t>(0, std::size(kDestinations)));

TEST_F(ChannelLogDestinations, ShutdownWritesOutTheQueueAndStopsLogging) {
    ASSERT_EQ(g_run->result.status, 0) << g_run->result.err.substr(0, 6000);
    std::string::size_type position = 0;
    for (int i = 0; i < kQueued; ++i) {
        // Searching from the previous hit checks order as well as presence; the newline keeps
        // "queued 1" from matching "queued 10".
        position = g_run->file.find("[bulk] queued " + std::to_string(i) + "\n", position);
        ASSERT_NE(position, std::string::npos) << "record " << i;
    }
    EXPECT_FALSE(Contains(g_run->file, "after shutdown"));
    EXPECT_FALSE(Contains(g_run->result.err, "after shutdown"));
}

TEST_F(ChannelLogDestinations, FileIsPrivateAndNamedByLocalStartTime) {
    ASSERT_FALSE(g_run->file_path.empty());
    struct stat info {};
    ASSERT_EQ(::stat(g_run->file_path.c_str(), &info), 0);
    // Read and write for the owner only, no access for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string name = boost::filesystem::path(g_run->file_path).filename().string();
    // The name is the prefix, then month_day_year__hour_minute_second, the same pattern the append
    // test builds with FormatTime.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(app_\d{2}_\d{2}_20\d{2}__\d{2}_\d{2}_\d{2}\.log)")))
        << name;
}

// ---- error and fatal records survive a crash right after them ----

struct crash_case {
    int severity;
    bool abort;
};

void PrintTo(const crash_case& c, std::ostream* out) { *out << "severity " << c.severity; }

class ChannelLogCrash : public testing::TestWithParam<crash_case> {};

TEST_P(ChannelLogCrash, RecordIsOnDiskBeforeTheProcessDies) {
    const crash_case c = GetParam();
    temp_dir dir;
    const std::string directory = dir.str();
    const child_result result = RunInChild([&] {
        log::init_channel_log(directory, "app", 1);
        // The file check below expects the name followed by an underscore, but not the exact text
        // that comes after it.
        logger_t<false> logger("http", "ReadCoro", &c);
        logger.write(c.severity, "last words");
        if (c.abort)
            std::abort();
        // _exit skips atexit handlers and static destructors, so the record must already be on
        // disk when write returns.
        _exit(7);  // no shutdown, no flush at exit
    });
    if (c.abort) {
        EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGABRT);
    }
    const auto files = LogFiles(dir.path(), "app_");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(Contains(ReadText(files.front()), "[http] [ReadCoro_"));
    EXPECT_TRUE(Contains(ReadText(files.front()), "last words\n"));
    // Both severities are 3 or above, so the record must also reach stderr.
    EXPECT_TRUE(Contains(result.err, "last words\n")) << "[" << result.err << "]";
}

INSTANTIATE_TEST_SUITE_P(Severities, ChannelLogCrash,
                         testing::Values(crash_case{4, false}, crash_case{5, true}));

// ---- a program that exits without shutdown ----

TEST(ChannelLog, ExitWithoutShutdownWritesOutTheQueueAndEndsCleanly) {
    temp_dir dir;
    const std::string directory = dir.str();
    // Repeated five times, each with its own file prefix, so a failure that depends on timing gets
    // more chances to show.
    for (int run = 0; run < 5; ++run) {
        const child_result result = RunInChild([&] {
            log::init_channel_log(directory, "exit" + std::to_string(run), 1);
            for (int i = 0; i < 2000; ++i)
                log::write_trivial(2, "record " + std::to_string(i));
            std::exit(0);  // static destructors run while the sink thread still has work
        });
        // A normal exit with status 0 means static destruction did not crash or hang while the
        // sink thread was still working.
        ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
            << "run " << run << ": status " << result.status;
        const auto files = LogFiles(dir.path(), "exit" + std::to_string(run) + "_");
        ASSERT_EQ(files.size(), 1u);
        // Seeing the last record, number 1999, shows the whole queue was written before the
        // process ended.
        EXPECT_TRUE(Contains(ReadText(files.front()), "record 1999\n")) << "run " << run;
    }
}

// ---- a second start within the same second appends ----

TEST(ChannelLog, SecondStartInTheSameSecondKeepsTheFirstLines) {
    temp_dir dir;
    const std::time_t now = std::time(nullptr);
    // The start time decides the name; occupy the next few seconds' names beforehand.
    for (std::time_t t = now; t < now + 5; ++t) {
        std::ofstream(
            (dir.path() / ("app" + FormatTime(t, "_%m_%d_%Y__%H_%M_%S") + ".log")).string())
            << "earlier run\n";
    }
    const std::string directory = dir.str();
    const child_result result = RunInChild([&] {
        log::init_channel_log(directory, "app", 1);
        log::write_trivial(2, "later run");
        // Prints the path the log chose; a channel with no file gives an empty path.
        std::cerr << "path=" << log::channel_file_path("app") << "\nother=[" << log::channel_file_path("other") << "]\n";
        log::shutdown();
    });
    ASSERT_EQ(result.status, 0) << result.err.substr(0, 6000);
    // Adding 5 skips the "path=" prefix.
    const std::string::size_type start = result.err.find("path=") + 5;
    const std::string used = result.err.substr(start, result.err.find('\n', start) - start);
    ASSERT_TRUE(boost::filesystem::exists(used)) << result.err;
    EXPECT_EQ(boost::filesystem::path(used).parent_path(), dir.path());
    const std::string text = ReadText(used);
    // rfind at position 0 checks that the file still starts with the earlier line, so the log
    // appended to the file instead of replacing it.
    EXPECT_EQ(text.rfind("earlier run\n", 0), 0u) << text;
    // Severity 2 is written with the tag "[info]".
    EXPECT_TRUE(Contains(text, "[info] later run\n")) << text;
    EXPECT_TRUE(Contains(result.err, "other=[]\n")) << "a name without a file has an empty path";
}

// ---- the level test and the offset ----

TEST(ChannelLog, ChannelFilter) {
    log::set_channel_level("filter_http", 0);
    log::set_channel_level("filter_gui", 3);
    log::set_channel_level("filter_gui", 4);  // replaces
    const std::string http = "filter_http", gui = "filter_gui", other = "filter_other";
    const std::string upper = "FILTER_HTTP";
    struct row {
        boost::optional<int> severity;
        const std::string* channel;
        bool expected;
    };
    // A record passes when its severity is at least its channel's level, so gui needs 4 after the
    // replace. An unknown channel and an absent channel use the default level of 1. "FILTER_HTTP"
    // fails at 0, which shows names match only with the same case. An absent severity never
    // passes.
    const row rows[] = {
        {0, &http, true},    {boost::none, &http, false}, {3, &gui, false}, {4, &gui, true},
        {0, &other, false},  {1, &other, true},           {0, nullptr, false}, {5, nullptr, true},
        {0, &upper, false},  {boost::none, nullptr, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(log::channel_filter(r.severity, r.channel, 1), r.expected)
            << (r.channel ? *r.channel : "(none)") << " " << r.severity.value_or(-1);
}

TEST(ChannelLog, OffsetFollowsDaylightSaving) {
    // A POSIX TZ rule: one hour east of UTC, with summer time from the last Sunday of March to the
    // last Sunday of October at 03:00.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    namespace pt = boost::posix_time;
    // July falls in summer time, giving +0200; January gives +0100.
    EXPECT_EQ(log::utc_offset_at(pt::ptime(boost::gregorian::date(2026, 7, 1), pt::hours(12))), "+0200");
    EXPECT_EQ(log::utc_offset_at(pt::ptime(boost::gregorian::date(2026, 1, 1), pt::hours(12))), "+0100");
    // POSIX gives the zone's offset with the sign reversed, so "+3:30" is 3½ hours west and prints
    // as -0330.
    setenv("TZ", "NST+3:30", 1);
    tzset();
    EXPECT_EQ(log::utc_offset_at(pt::ptime(boost::gregorian::date(2026, 1, 1), pt::hours(12))), "-0330");
    // This zone has no summer time, so the current offset is -0330 whatever the date.
    EXPECT_EQ(log::utc_offset_string(), "-0330");
    // Restores the process's default zone for the tests that follow.
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace vantel
