// A throw-away folder for the extraction fuzzers: each input is written there as the archive,
// extracted into out/ beside it, and the result checked. Anything written outside out/, a link
// that leads outside it, set-ID or sticky bits, a pipe or device, or a second error report
// aborts, so libFuzzer keeps the input.
#pragma once

#include "softwareupdate/extract/extract_delegate.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fuzz_sandbox {

namespace fs = std::filesystem;

[[noreturn]] inline void fail(const std::string &why, const fs::path &path)
{
    std::fprintf(stderr, "extraction fuzzer: %s: %s\n", why.c_str(), path.c_str());
    std::abort();
}

// Reports at most one error, as every front end promises.
class checking_delegate final : public vantel::archive::ExtractDelegate
{
public:
    void progress(double) override { }
    bool isCancelled() override { return false; }
    void error(const std::string &message) override
    {
        if (++errors_ > 1)
            fail("second error reported", message);
    }

private:
    int errors_ = 0;
};

class sandbox
{
public:
    sandbox()
    {
        std::string pattern = (fs::temp_directory_path() / "extract-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fail("mkdtemp failed", pattern);
        root_ = pattern;
        archive_ = root_ / "input";
        out_ = root_ / "out";
        victim_ = root_ / "victim";
        write(victim_, "untouched", 9);
    }
    ~sandbox()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    [[nodiscard]] const fs::path &archive() const { return archive_; }
    [[nodiscard]] const fs::path &out() const { return out_; }

    // Writes the input as the archive and empties out/.
    void prepare(const std::uint8_t *data, std::size_t size)
    {
        std::error_code ec;
        fs::remove_all(out_, ec);
        write(archive_, data, size);
    }

    // Everything that the extraction left, checked.
    void check() const
    {
        for (const auto &entry : fs::directory_iterator(root_)) {
            if (entry.path() != archive_ && entry.path() != out_ && entry.path() != victim_)
                fail("written outside the output folder", entry.path());
        }
        if (read(victim_) != "untouched")
            fail("file outside the output folder changed", victim_);
        if (!fs::exists(fs::symlink_status(out_)))
            return;
        const fs::path inside = fs::canonical(out_);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(out_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            struct stat info
            {
            };
            if (::lstat(it->path().c_str(), &info) != 0)
                fail("lstat failed", it->path());
            if (S_ISLNK(info.st_mode)) {
                check_link(it->path(), inside);
                continue;
            }
            if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
                fail("special file", it->path());
            if (info.st_mode & (S_ISUID | S_ISGID | S_ISVTX))
                fail("set-ID or sticky bit", it->path());
        }
    }

private:
    // The link's target, resolved from its folder through every link on the way, stays
    // inside; a dangling target is resolved as far as it exists.
    static void check_link(const fs::path &link, const fs::path &inside)
    {
        const fs::path target = fs::read_symlink(link);
        if (target.is_absolute())
            fail("absolute link", link);
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(link.parent_path() / target, ec);
        if (ec)
            return; // a loop of links: reaches nothing
        const auto rest = resolved.lexically_relative(inside);
        if (rest.empty() || *rest.begin() == "..")
            fail("link leads outside", link);
    }

    static void write(const fs::path &path, const void *data, std::size_t size)
    {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size))
            fail("can't write", path);
        std::fclose(file);
    }

    static std::string read(const fs::path &path)
    {
        std::string text;
        if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
            char buffer[64];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

    fs::path root_;
    fs::path archive_;
    fs::path out_;
    fs::path victim_;
};

// A front end: archive path and output folder; returns its result code.
using front_end = int (*)(vantel::archive::ExtractDelegate &, const std::string &,
                          const std::string &);

// The whole fuzz step: one input extracted by `extract` and its output checked.
inline void extract_and_check(front_end extract, const std::uint8_t *data, std::size_t size)
{
    static sandbox box;
    box.prepare(data, size);
    checking_delegate delegate;
    (void)extract(delegate, box.archive(), box.out());
    box.check();
}

} // namespace fuzz_sandbox
