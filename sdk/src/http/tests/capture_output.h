// Captures this process's standard output and error (the file descriptors, so writes from any
// thread count) into files until text() is read or the object goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <boost/filesystem.hpp>

namespace vantel {
namespace http {
namespace testing {

class CaptureOutput {
public:
    CaptureOutput()
        : dir_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vantel-http-%%%%-%%%%")) {
        boost::filesystem::create_directories(dir_);
        redirect(1, "out", savedOut_);
        redirect(2, "err", savedErr_);
    }
    ~CaptureOutput() {
        restore();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(dir_, ignored);
    }

    // Stops capturing (once) and keeps what was captured readable.
    void restore() {
        if (savedOut_ < 0)
            return;
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }

    [[nodiscard]] std::string out() const { return read("out"); }
    [[nodiscard]] std::string err() const { return read("err"); }

private:
    void redirect(int fd, const char* name, int& saved) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        saved = ::dup(fd);
        const int file = ::open((dir_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, fd);
        ::close(file);
    }

    std::string read(const char* name) const {
        std::cout.flush();
        std::cerr.flush();
        std::ifstream in((dir_ / name).string(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    boost::filesystem::path dir_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// How often `needle` occurs in `text`.
inline std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace testing
}  // namespace http
}  // namespace vantel
