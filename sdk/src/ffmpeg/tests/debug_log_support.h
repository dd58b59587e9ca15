// Tests that read the SDK debug log back: the log goes to a file of the test process's own.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "log/debug_log.h"
#include "ffmpeg/tests/media_test_support.h"

namespace vantel {
namespace test {

// Register once per test program with testing::AddGlobalTestEnvironment.
class debug_log_environment : public testing::Environment {
public:
    explicit debug_log_environment(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        // One folder per process: tests run in parallel processes, and the log is named by
        // the second it was opened in.
        folder_ = scratch_path(name_ + "_log_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        OpenDebugLog(folder_);
    }
    // The open log file lives on unlinked until the process ends: late records do no harm.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    const std::string name_;
    std::string folder_;
};

// How often `text` occurs in the debug log so far.
inline std::size_t log_count(const std::string& text) {
    std::ifstream file(DebugLogPath());
    std::stringstream content;
    content << file.rdbuf();
    const std::string all = content.str();
    std::size_t count = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++count;
    return count;
}

}  // namespace test
}  // namespace vantel
