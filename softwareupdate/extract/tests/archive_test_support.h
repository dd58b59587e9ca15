#pragma once

// Archives made at test time: by the bsdtar, zip and 7zz tools from files on disk, by
// libarchive's writer for entries no tool would make (hostile names, links, modes), or
// byte by byte for headers no writer would make.

#include "softwareupdate/extract/extract_delegate.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <locale.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace archive_test {

namespace fs = std::filesystem;

// Runs a tool without a shell in `directory`; throws unless it exits with 0.
inline void run_tool(const std::vector<std::string> &argv, const fs::path &directory)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        std::vector<char *> args;
        for (const auto &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        // Tools talk on stdout; keep the test log readable.
        if (!std::freopen("/dev/null", "w", stdout))
            ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("tool failed: " + argv.front());
}

// A ZIP of everything below `source` as MS-DOS packers write it: made by system 0, no Unix
// mode, only the DOS attributes of a folder or an archived file.
inline void pack_msdos_zip(const fs::path &archive, const fs::path &source)
{
    run_tool({"/usr/bin/python3", "-c",
              "import os, sys, zipfile\n"
              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
              "    for d, ds, fs in os.walk('.'):\n"
              "        ds.sort()\n"
              "        folder = [d + '/'] if d != '.' else []\n"
              "        for n in folder + [os.path.join(d, f) for f in sorted(fs)]:\n"
              "            i = zipfile.ZipInfo(n[2:])\n"
              "            i.create_system = 0\n"
              "            i.external_attr = 0x10 if n.endswith('/') else 0x20\n"
              "            z.writestr(i, b'' if n.endswith('/') else open(n, 'rb').read())\n",
              archive.string()},
             source);
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class scratch_dir
{
public:
    scratch_dir()
    {
        std::string pattern = (fs::temp_directory_path() / "extract-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~scratch_dir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    [[nodiscard]] const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

inline void write_text(const fs::path &path, const std::string &text, unsigned mode = 0644)
{
    fs::create_directories(path.parent_path());
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("can't write " + path.string());
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    ::chmod(path.c_str(), mode);
}

inline std::string read_text(const fs::path &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "<missing>";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

// Every path below `root`, links not followed, relative to `root`; `skip` is left out.
inline std::vector<std::string> list_tree(const fs::path &root, const fs::path &skip = {})
{
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (!skip.empty() && it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        paths.push_back(fs::relative(it->path(), root).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Sets the process's umask for as long as it lives, then puts the previous one back.
class umask_scope
{
public:
    explicit umask_scope(mode_t mask)
        : previous_(::umask(mask))
    {
    }
    ~umask_scope() { ::umask(previous_); }
    umask_scope(const umask_scope &) = delete;
    umask_scope &operator=(const umask_scope &) = delete;

private:
    mode_t previous_;
};

// Records what an extraction reports; cancels after `cancel_after` progress reports.
class recording_delegate : public vantel::archive::ExtractDelegate
{
public:
    explicit recording_delegate(std::optional<std::size_t> cancel_after = std::nullopt)
        : cancel_after_(cancel_after)
    {
    }
    void progress(double percent) override { progress_.push_back(percent); }
    bool isCancelled() override { return cancel_after_ && progress_.size() >= *cancel_after_; }
    void error(const std::string &message) override { errors_.push_back(message); }

    [[nodiscard]] const std::vector<double> &progress_reports() const { return progress_; }
    [[nodiscard]] const std::vector<std::string> &errors() const { return errors_; }

private:
    std::optional<std::size_t> cancel_after_;
    std::vector<double> progress_;
    std::vector<std::string> errors_;
};

enum class format { seven_zip, zip };

// libarchive's writer: entries exactly as given, names and all. Names are taken as UTF-8
// and flagged so; with `raw_names` a ZIP gets the bytes as they are, without the flag.
class archive_maker
{
public:
    archive_maker(format kind, const fs::path &path, bool store = false, bool raw_names = false)
        : writer_(archive_write_new(), &archive_write_free)
        , locale_(::newlocale(LC_CTYPE_MASK, raw_names ? "C" : "C.UTF-8", nullptr))
        , previous_(::uselocale(locale_))
    {
        if (kind == format::seven_zip) {
            archive_write_set_format_7zip(writer_.get());
            // The default level takes seconds over the hundreds of MiB of zeros of a large entry.
            archive_write_set_options(writer_.get(), "7zip:compression-level=1");
        } else {
            archive_write_set_format_zip(writer_.get());
            if (store)
                archive_write_set_options(writer_.get(), "zip:compression=store");
        }
        if (archive_write_open_filename(writer_.get(), path.c_str()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer_.get()));
    }
    ~archive_maker()
    {
        if (writer_)
            archive_write_close(writer_.get());
        ::uselocale(previous_);
        ::freelocale(locale_);
    }

    archive_maker &file(const std::string &name, const std::string &data, unsigned mode = 0644)
    {
        return add(name, AE_IFREG | mode, data, {});
    }
    archive_maker &directory(const std::string &name)
    {
        return add(name, AE_IFDIR | 0755, {}, {});
    }
    archive_maker &link(const std::string &name, const std::string &target)
    {
        return add(name, AE_IFLNK | 0777, {}, target);
    }
    // A pipe, device or socket entry: `type` is AE_IFIFO, AE_IFCHR, AE_IFBLK or AE_IFSOCK.
    archive_maker &special(const std::string &name, unsigned type)
    {
        return add(name, type | 0644, {}, {});
    }
    // Large data without holding it: `size` zero bytes.
    archive_maker &zeros(const std::string &name, std::size_t size)
    {
        entry_ptr entry(archive_entry_new(), &archive_entry_free);
        archive_entry_copy_pathname(entry.get(), name.c_str());
        archive_entry_set_mode(entry.get(), AE_IFREG | 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        archive_write_header(writer_.get(), entry.get());
        const std::string chunk(1 << 20, '\0');
        for (std::size_t left = size; left > 0;) {
            const std::size_t n = std::min(left, chunk.size());
            archive_write_data(writer_.get(), chunk.data(), n);
            left -= n;
        }
        return *this;
    }
    void close()
    {
        if (writer_ && archive_write_close(writer_.get()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer_.get()));
        writer_.reset();
    }

private:
    using entry_ptr = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

    archive_maker &add(const std::string &name, unsigned mode, const std::string &data,
                       const std::string &target)
    {
        entry_ptr entry(archive_entry_new(), &archive_entry_free);
        archive_entry_copy_pathname(entry.get(), name.c_str());
        archive_entry_set_mode(entry.get(), mode);
        if (!target.empty())
            archive_entry_copy_symlink(entry.get(), target.c_str());
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
        if (archive_write_header(writer_.get(), entry.get()) < ARCHIVE_WARN)
            throw std::runtime_error(archive_error_string(writer_.get()));
        if (!data.empty())
            archive_write_data(writer_.get(), data.data(), data.size());
        return *this;
    }

    std::unique_ptr<struct archive, decltype(&archive_write_free)> writer_;
    // The writer converts names through the thread's locale.
    locale_t locale_;
    locale_t previous_;
};

// Byte-level builders ---------------------------------------------------------------------

inline std::uint32_t crc32_of(const std::string &bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline std::string little_endian(std::uint64_t value, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The 7z variable-length number: as many leading one bits in the first byte as bytes follow.
inline std::string seven_zip_number(std::uint64_t value)
{
    for (int extra = 0; extra < 8; ++extra) {
        const int high_bits = 7 - extra;
        if (value >> (8 * extra) < (std::uint64_t{1} << high_bits)) {
            const auto first = static_cast<unsigned char>((0xFF00 >> extra) & 0xFF) |
                               static_cast<unsigned char>(value >> (8 * extra));
            return std::string(1, static_cast<char>(first)) + little_endian(value, extra);
        }
    }
    return std::string(1, '\xFF') + little_endian(value, 8);
}

// A 7z archive: the signature header, `packed` data, then `header`, checksums right.
inline std::string seven_zip_archive(const std::string &header, const std::string &packed = {})
{
    const std::string start = little_endian(packed.size(), 8) + little_endian(header.size(), 8) +
                              little_endian(crc32_of(header), 4);
    return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + little_endian(crc32_of(start), 4) +
           start + packed + header;
}

// Recomputes the checksums of a 7z archive whose header bytes were changed in place.
inline void reseal_seven_zip(std::string &archive)
{
    std::uint64_t header_offset = 0;
    std::uint64_t header_size = 0;
    for (int i = 7; i >= 0; --i) {
        header_offset = (header_offset << 8) | static_cast<unsigned char>(archive[12 + i]);
        header_size = (header_size << 8) | static_cast<unsigned char>(archive[20 + i]);
    }
    const std::string header = archive.substr(32 + header_offset, header_size);
    archive.replace(28, 4, little_endian(crc32_of(header), 4));
    archive.replace(8, 4, little_endian(crc32_of(archive.substr(12, 20)), 4));
}

struct zip_entry
{
    std::string name;
    std::string data; // stored as it stands, whatever `method` claims
    std::uint16_t method = 0;
    std::uint32_t mode = 0100644; // the Unix mode of the external attributes
};

// A ZIP archive made on Unix, names flagged UTF-8, no data descriptors.
inline std::string zip_archive(const std::vector<zip_entry> &entries)
{
    std::string local;
    std::string central;
    for (const auto &entry : entries) {
        const std::string common = little_endian(0x800, 2) + little_endian(entry.method, 2) +
                                   little_endian(0, 2) + little_endian(0x21, 2) +
                                   little_endian(crc32_of(entry.data), 4) +
                                   little_endian(entry.data.size(), 4) +
                                   little_endian(entry.data.size(), 4) +
                                   little_endian(entry.name.size(), 2) + little_endian(0, 2);
        central += "PK\x01\x02" + little_endian(0x031E, 2) + little_endian(20, 2) + common +
                   little_endian(0, 6) + little_endian(std::uint64_t{entry.mode} << 16, 4) +
                   little_endian(local.size(), 4) + entry.name;
        local += "PK\x03\x04" + little_endian(20, 2) + common + entry.name + entry.data;
    }
    return local + central + "PK\x05\x06" + little_endian(0, 4) +
           little_endian(entries.size(), 2) + little_endian(entries.size(), 2) +
           little_endian(central.size(), 4) + little_endian(local.size(), 4) +
           little_endian(0, 2);
}

} // namespace archive_test
