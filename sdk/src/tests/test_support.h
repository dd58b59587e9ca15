// Helpers for tests of process-wide outputs: a private temporary folder, and a child
// process whose standard output and error are captured, so the test's own streams and
// global state stay untouched.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

namespace vantel {
namespace testing_support {

class temp_dir {
public:
    temp_dir()
        : path_(boost::filesystem::temp_directory_path() /
                boost::filesystem::unique_path("vantel-test-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(path_);
    }
    ~temp_dir() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path_, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    boost::filesystem::path path_;
};

inline std::string ReadText(const boost::filesystem::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Files in `dir` whose names start with `prefix` and end with ".log".
inline std::vector<boost::filesystem::path> LogFiles(const boost::filesystem::path& dir,
                                                     const std::string& prefix) {
    std::vector<boost::filesystem::path> found;
    for (const auto& entry : boost::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && entry.path().extension() == ".log")
            found.push_back(entry.path());
    }
    return found;
}

struct child_result {
    int status = -1;  // as waitpid reports it
    std::string out;
    std::string err;
};

// Runs `body` in a forked child with stdout and stderr going to files, then ends the child
// with _exit(0) (no exit handlers, no static destructors) unless `body` ends it first.
inline child_result RunInChild(const std::function<void()>& body) {
    temp_dir capture;
    const std::string out_path = (capture.path() / "out").string();
    const std::string err_path = (capture.path() / "err").string();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            _exit(90);
        try {
            body();
        } catch (...) {
            _exit(91);
        }
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        _exit(0);
    }
    child_result result;
    if (pid > 0)
        ::waitpid(pid, &result.status, 0);
    result.out = ReadText(out_path);
    result.err = ReadText(err_path);
    return result;
}

}  // namespace testing_support
}  // namespace vantel
