/*
 * Eight threads each write 1000 records to the opened debug log at the same time, cycling through
 * three levels. The test then reads the file back and checks that every record is one whole line
 * with the right level, that each thread's records appear in the order it wrote them, and that
 * none are lost or duplicated.
 */
#include "log/debug_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "test_support.h"

namespace vantel {
namespace {

using testing_support::Lines;
using testing_support::LogFiles;
using testing_support::ReadText;
using testing_support::temp_dir;

// Runs in the test process itself so thread sanitizer builds watch the writers.
TEST(DebugLogThreads, EveryRecordIsOneIntactLine) {
    constexpr int kThreads = 8;
    constexpr int kRecords = 1000;
    temp_dir dir;
    OpenDebugLog(dir.str());

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // The level is picked by i % 3, and the check below recomputes it from the record
            // number.
            const DebugLogger* loggers[] = {&debug_error, &debug_warning, &debug_info};
            for (int i = 0; i < kRecords; ++i) {
                // Several insertions per record, as the SDK writes them.
                *loggers[i % 3] << "[worker " << t << "] record " << i << " of " << kRecords << "\n";
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The last record ends with std::endl, which flushes the file.
    debug_info << "[main] done" << std::endl;

    const auto files = LogFiles(dir.path(), "vantel_");
    ASSERT_EQ(files.size(), 1u);
    const auto lines = Lines(ReadText(files.front()));
    // 8 threads × 1000 records plus the "[main] done" line gives 8001 lines.
    ASSERT_EQ(lines.size(), size_t(kThreads * kRecords + 1));

    const std::regex shape(
        R"(\[vantel\]\[(error|warning|info)\]\[\d{8}_\d{6}\]\[[0-9a-f]+\]\[worker (\d)\] record (\d+) of 1000)");
    const char* levels[] = {"error", "warning", "info"};
    std::set<std::pair<int, int>> seen;
    std::vector<int> next(kThreads, 0);
    // The loop stops one line short to skip the final "[main] done" line.
    for (size_t n = 0; n + 1 < lines.size(); ++n) {
        std::smatch match;
        // A record split or interleaved with another writer's would fail this match.
        ASSERT_TRUE(std::regex_match(lines[n], match, shape)) << "line " << n << ": " << lines[n];
        const int thread = std::stoi(match[2]);
        const int record = std::stoi(match[3]);
        EXPECT_EQ(match[1], levels[record % 3]);
        EXPECT_EQ(record, next[thread]++) << "each thread's records stay in order";
        seen.emplace(thread, record);
    }
    // A set the same size as the record count means no duplicate ever took a missing record's
    // place.
    EXPECT_EQ(seen.size(), size_t(kThreads * kRecords));
}

}  // namespace
}  // namespace vantel
