// Helpers shared by the SDK's tests: private temporary folders, ffprobe's view of a file,
// and a child process whose standard output and error are captured, so the test's own
// streams and global state stay untouched.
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

#include <stdexcept>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

namespace vantel {
namespace testing_support {

// A fresh folder, removed with the object: under the system's temporary folder, or under
// `parent` (tests that hard-link the generated clips need the build tree's file system).
class temp_dir {
public:
    explicit temp_dir(const boost::filesystem::path& parent =
                          boost::filesystem::temp_directory_path())
        : path_(parent / boost::filesystem::unique_path("vantel-test-%%%%-%%%%-%%%%")) {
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
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    boost::filesystem::path path_;
};

inline std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a fixed command line and returns its standard output; throws when it fails.
inline std::string run_command(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run: " + command);
    std::string output;
    char chunk[4096];
    while (std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, count);
    if (pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command);
    return output;
}

// ffprobe's JSON report on `path` with the given options (e.g. "-show_streams -show_format");
// an empty value when ffprobe cannot read the file. The path is one the test made itself.
inline nlohmann::json ffprobe_json(const std::string& path, const std::string& options) {
    try {
        return nlohmann::json::parse(run_command("ffprobe -v error -of json " + options + " " +
                                                 shell_quote(path) + " 2>/dev/null"),
                                     nullptr, false);
    } catch (const std::runtime_error&) {
        return {};
    }
}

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
