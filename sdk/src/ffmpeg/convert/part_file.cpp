#include "ffmpeg/convert/part_file.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/log/trivial.hpp>

#include "util/file_utils.h"

namespace vantel {
namespace media {
namespace {

namespace fs = std::filesystem;

// The target's name split where the temporary part goes in.
struct name_parts {
    fs::path folder;
    std::string stem;       // "out" for "out.m4a"
    std::string extension;  // ".m4a", or empty
};

// The id in a temporary name: the writing process's id, "-" and random hex digits; the
// marker follows it. Naming, recognising and sizing a temporary name all read these.
constexpr std::size_t pid_digits = 9;  // the most a process id has
constexpr std::size_t random_digits = 8;
constexpr std::string_view part_marker = ".part";
// What ".<id>" and the marker add to the target's name.
constexpr std::size_t part_overhead = 1 + pid_digits + 1 + random_digits + part_marker.size();

// The stem is cut where a temporary name would be longer than the folder allows (a target
// named up to the limit is common for downloaded videos), at a UTF-8 character boundary.
name_parts split_target(const std::string& target) {
    const fs::path path(target);
    const fs::path name = path.filename();
    name_parts parts{path.parent_path(), name.stem().string(), name.extension().string()};
    const std::size_t longest = FileNameLimit(parts.folder.string());
    const std::size_t room = longest > part_overhead + parts.extension.size()
                                 ? longest - part_overhead - parts.extension.size()
                                 : 0;
    if (parts.stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(parts.stem[cut]) & 0xC0) == 0x80)
            --cut;
        parts.stem.resize(cut);
    }
    return parts;
}

std::string part_name(const name_parts& parts, const std::string& id) {
    return parts.stem + "." + id + std::string(part_marker) + parts.extension;
}

// A name no file has yet, once the leftovers of dead processes are gone.
std::string free_part_path(const std::string& target) {
    remove_stale_part_files(target);
    const name_parts parts = split_target(target);
    const std::string pid = std::to_string(::getpid());
    for (;;) {
        const std::string id = pid + "-" + boost::filesystem::unique_path(std::string(random_digits, '%')).string();
        const fs::path candidate = parts.folder / part_name(parts, id);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate.string();
    }
}

// The process id in a temporary name of `parts`, or 0 when `name` is not one.
pid_t part_owner(const name_parts& parts, const std::string& name) {
    const std::string head = parts.stem + ".", tail = std::string(part_marker) + parts.extension;
    if (name.size() <= head.size() + tail.size() || !boost::algorithm::starts_with(name, head) ||
        !boost::algorithm::ends_with(name, tail))
        return 0;
    const std::string id = name.substr(head.size(), name.size() - head.size() - tail.size());
    const auto dash = id.find('-');
    const bool well_formed = dash != std::string::npos && dash > 0 && dash <= pid_digits &&
                             id.find_first_not_of("0123456789") == dash &&
                             id.size() == dash + 1 + random_digits &&
                             id.find_first_not_of("0123456789abcdef", dash + 1) == std::string::npos;
    if (!well_formed)
        return 0;
    return static_cast<pid_t>(std::stol(id.substr(0, dash)));
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

part_file::part_file(std::string target)
    : target_(std::move(target)), path_(free_part_path(target_)) {}

part_file::~part_file() {
    if (!committed_)
        std::remove(path_.c_str());
}

bool part_file::commit() {
    struct stat status = {};
    // Checked again at the last moment: a rename would put a regular file in place of a device.
    const bool replaceable = ::stat(target_.c_str(), &status) != 0 || S_ISREG(status.st_mode);
    if (!replaceable || std::rename(path_.c_str(), target_.c_str()) != 0) {
        BOOST_LOG_TRIVIAL(warning) << "Cannot move '" << path_ << "' to '" << target_ << "'";
        std::remove(path_.c_str());
        return false;
    }
    committed_ = true;
    return true;
}

std::string output_refusal(const std::string& target, const struct stat& input) {
    struct stat status = {};
    if (::stat(target.c_str(), &status) != 0)
        return {};
    if (status.st_dev == input.st_dev && status.st_ino == input.st_ino)
        return "the output is the input file";
    if (!S_ISREG(status.st_mode))
        return "the output exists and is not a regular file";
    return {};
}

void remove_stale_part_files(const std::string& target) {
    const name_parts parts = split_target(target);
    std::error_code error;
    const fs::path folder = parts.folder.empty() ? fs::path(".") : parts.folder;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = part_owner(parts, name);
        if (owner <= 0 || owner == ::getpid() || !process_gone(owner))
            continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored) &&
            fs::remove(it->path(), ignored))
            BOOST_LOG_TRIVIAL(info) << "Removed the stale temporary file " << it->path();
    }
}

}  // namespace media
}  // namespace vantel
