/*
 * Implements the file and file-name helpers on top of boost::filesystem and POSIX calls. Wide
 * names become UTF-8 paths and back through ToUtf8 and FromUtf8. MakeOutputPath chains
 * SanitizeFileName, AppendExtension, PathExists and ShortenName to find the first free "name.ext"
 * or "name (n).ext". The length checks compare against MaxPathLength, which is INT_MAX here, so
 * the shortening branches never trigger on this platform.
 */
#include "util/file_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <boost/algorithm/string/trim.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/format.hpp>
#include <boost/regex.hpp>

#include "log/channel_log.h"
#include "core/errors.h"
#include "util/text_utils.h"

namespace vantel {
namespace {

// Deleter for FILEPtr. boost::shared_ptr calls it even when fopen returned null, and the check
// keeps that case from reaching fclose.
struct fclose__ {
    void operator()(FILE* file) const {
        if (file)
            std::fclose(file);
    }
};

boost::filesystem::path ToPath(const std::wstring& wide) { return boost::filesystem::path(ToUtf8(wide)); }

std::wstring ToWide(const boost::filesystem::path& path) { return FromUtf8(path.string()); }

void WarnCannotCreate(const std::wstring& path, const std::string& error) {
    log::write_trivial(3, boost::format("Cannot create directories: %1%. Error: %2%") % ToUtf8(path) % error);
}

// Returns the largest number of bytes by which folder/name passes MaxPathLength; the result is
// negative when all names fit. LLONG_MIN lets the first name set the maximum, and an empty list
// returns 0 instead of that start value. Example: with a limit of 260, lengths 250 and 270 give
// 10.
template <class Name>
int LongestExcess(const boost::filesystem::path& folder, const std::vector<Name>& names) {
    if (!IsPathLengthLimited())
        return 0;
    long long excess = LLONG_MIN;
    for (const Name& name : names) {
        const long long length = static_cast<long long>((folder / name).string().size());
        excess = std::max(excess, length - MaxPathLength());
    }
    return names.empty() ? 0 : static_cast<int>(excess);
}

}  // namespace

FILEPtr OpenFile(const std::string& utf8_path, const std::string& mode) {
    // The parent folders are created through the wide interface, while fopen receives the caller's
    // UTF-8 bytes unchanged.
    if (!CreateParentDirectories(FromUtf8(utf8_path)))
        return FILEPtr();
    return FILEPtr(std::fopen(utf8_path.c_str(), mode.c_str()), fclose__());
}

FILEPtr OpenFileW(const std::wstring& path, const std::wstring& mode) {
    return OpenFile(ToUtf8(path), ToUtf8(mode));
}

FILEPtr OpenFileW(const std::wstring& path, const std::string& mode) {
    return OpenFile(ToUtf8(path), mode);
}

bool CreateParentDirectories(const std::wstring& path) {
    try {
        const boost::filesystem::path parent = ToPath(path).parent_path();
        // This exists call is the throwing overload, so a permission error lands in the catch and
        // becomes a logged false.
        if (parent.empty() || boost::filesystem::exists(parent))
            return true;
        boost::system::error_code error;
        boost::filesystem::create_directories(parent, error);
        // A false result without an error means another thread made the folder meanwhile.
        if (error) {
            WarnCannotCreate(path, error.message());
            return false;
        }
        return true;
    } catch (...) {
        WarnCannotCreate(path, boost::current_exception_diagnostic_information());
        return false;
    }
}

// Reads 16 KiB chunks. A full chunk means more may follow, and a short one ends the loop. ferror
// then tells a read error from end of file, and the throw discards whatever was read so far.
std::vector<char> ReadFile(FILE* file) {
    std::vector<char> data;
    if (!file)
        return data;
    char chunk[0x4000];
    for (;;) {
        const size_t count = std::fread(chunk, 1, sizeof chunk, file);
        data.insert(data.end(), chunk, chunk + count);
        if (count == sizeof chunk)
            continue;
        if (std::ferror(file)) {
            BOOST_THROW_EXCEPTION(errors::failure("cannot read file")
                                  << boost::errinfo_api_function("fread")
                                  << boost::errinfo_errno(errno));
        }
        return data;
    }
}

bool WriteFile(const std::vector<char>& data, FILE* file) {
    if (!file)
        return false;
    if (data.empty())
        return true;
    // The data is written as one item of data.size() bytes, so fwrite returns 1 only when every
    // byte went out. The empty check above avoids a zero-size write, which returns 0 and would
    // read as failure.
    return std::fwrite(data.data(), data.size(), 1, file) == 1;
}

int OpenRegularFile(const std::string& utf8_path, struct stat& status) {
    // O_NONBLOCK keeps open(2) from waiting for a FIFO's writer; a regular file ignores it.
    const int fd = ::open(utf8_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The reason is saved before close, so close cannot overwrite errno. The descriptor is closed
    // on every path after a successful open except the success path.
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

bool PathExists(const boost::filesystem::path& path) {
    try {
        // Any failure to read the status, whether thrown or reported as status_error, counts as
        // not existing.
        const boost::filesystem::file_type type = boost::filesystem::status(path).type();
        return type != boost::filesystem::status_error && type != boost::filesystem::file_not_found;
    } catch (...) {
        return false;
    }
}

std::string UniquePath(const std::string& extension) {
    // Each '%' becomes a random hex digit. replace_extension adds the dot when the extension lacks
    // one.
    boost::filesystem::path name = boost::filesystem::unique_path("%%%%-%%%%-%%%%-%%%%");
    if (!extension.empty())
        name.replace_extension(extension);
    return name.string();
}

std::wstring SanitizeFileName(const std::wstring& name, bool /*flag*/) {
    // The patterns are static, so they are compiled only once. Runs of the spaced characters
    // collapse to one space ("a//b" gives "a b"), while ':' and '?' simply vanish ("a:b" gives
    // "ab").
    static const boost::wregex dropped(L"[:?]");
    static const boost::wregex spaced(L"[*/|\"<>\n\t\r\\\\]+");
    std::wstring clean = boost::regex_replace(name, dropped, L"");
    clean = boost::regex_replace(clean, spaced, L" ");
    boost::algorithm::trim_right(clean);
    boost::algorithm::trim_left(clean);
    return clean;
}

std::string SanitizeFileNameUtf8(const std::string& name, bool flag) {
    return ToUtf8(SanitizeFileName(FromUtf8(name), flag));
}

std::string SafeFileName(const boost::filesystem::path& name) {
    std::wstring clean = SanitizeFileName(ToWide(name));
    boost::algorithm::trim(clean);
    return ToUtf8(clean);
}

std::wstring ShortenName(const std::wstring& name, int excess) {
    if (excess < 1)
        return name;
    // One character more than the excess is removed, to make room for the '~'. For example,
    // "report" with excess 2 cuts 3 characters and gives "rep~", two shorter than before.
    const size_t cut = static_cast<size_t>(excess) + 1;
    if (cut < name.size())
        return name.substr(0, name.size() - cut) + L"~";
    return name;
}

std::wstring EnsureLeadingDot(const std::wstring& extension) {
    if (!extension.empty() && extension[0] != L'.')
        return L"." + extension;
    return extension;
}

boost::filesystem::path AppendExtension(const boost::filesystem::path& base,
                                        const boost::filesystem::path& extension) {
    const std::wstring dotted = EnsureLeadingDot(ToWide(extension));
    // The length is measured in UTF-8 bytes of base plus dotted extension. Example: with a limit
    // of 12, "/d/longname" plus ".mp4" is 15 bytes, an excess of 3. "longname" then becomes
    // "long~", giving "/d/long~.mp4".
    const long long total = static_cast<long long>(base.string().size() + ToUtf8(dotted).size());
    const long long excess = total - MaxPathLength();
    if (excess > 0) {
        const std::wstring shortened = ShortenName(ToWide(base.filename()), static_cast<int>(excess));
        return base.parent_path() / ToPath(shortened + dotted);
    }
    return ToPath(ToWide(base) + dotted);
}

boost::filesystem::path MakeOutputPath(const boost::filesystem::path& folder,
                                       const std::wstring& name, const std::wstring& extension) {
    const std::wstring dotted = EnsureLeadingDot(extension);
    std::wstring base = SanitizeFileName(name);
    // A name of only dropped characters would give a hidden ".ext" file.
    if (base.empty())
        base = FromUtf8(UniquePath(""));

    const boost::filesystem::path first = AppendExtension(folder / ToPath(base), ToPath(dotted));
    if (!PathExists(first))
        return first;
    // Tries " (2)" through " (9999)" in order. Each candidate is measured again because the suffix
    // grows, and only the stem is shortened, never the suffix.
    for (int i = 2; i <= 9999; ++i) {
        const std::wstring suffix = L" (" + std::to_wstring(i) + L")" + dotted;
        const long long excess = static_cast<long long>((folder / ToPath(base + suffix)).string().size()) -
                                 MaxPathLength();
        const std::wstring stem = excess > 0 ? ShortenName(base, static_cast<int>(excess)) : base;
        const boost::filesystem::path candidate = folder / ToPath(stem + suffix);
        if (!PathExists(candidate))
            return candidate;
    }
    // Reached only when every numbered name in the folder already exists.
    return boost::filesystem::path();
}

boost::filesystem::path MakeOutputPath(const boost::filesystem::path& folder,
                                       const std::string& utf8_name,
                                       const std::string& utf8_extension) {
    return MakeOutputPath(folder, FromUtf8(utf8_name), FromUtf8(utf8_extension));
}

boost::filesystem::path MakePartFilePath(const boost::filesystem::path& target) {
    const std::wstring name = SanitizeFileName(ToWide(target.filename()));
    return target.parent_path() / ToPath(name + L"." + FromUtf8(UniquePath(".part")));
}

std::size_t FileNameLimit(const std::string& utf8_folder) {
    // pathconf returns -1 both on error and when there is no limit. That, and any value of 4096 or
    // more, falls back to 255.
    const long limit = ::pathconf(utf8_folder.empty() ? "." : utf8_folder.c_str(), _PC_NAME_MAX);
    return limit > 0 && limit < 4096 ? static_cast<std::size_t>(limit) : 255;
}

// With these values, LongestExcess returns 0 at once, and MaxPathLength keeps every computed
// excess negative, so nothing is shortened.
bool IsPathLengthLimited() { return false; }
int MaxPathLength() { return INT_MAX; }
int MaxFileNameLength() { return INT_MAX; }
int MaxFolderPathLength() { return INT_MAX; }

int PathLengthExcess(const boost::filesystem::path& folder, const std::vector<std::wstring>& names) {
    // Names are converted to UTF-8 first, so their excess is measured in the same bytes as the
    // path string.
    std::vector<std::string> utf8;
    for (const std::wstring& name : names)
        utf8.push_back(ToUtf8(name));
    return LongestExcess(folder, utf8);
}

int PathLengthExcess(const boost::filesystem::path& folder, const std::vector<std::string>& names) {
    return LongestExcess(folder, names);
}

}  // namespace vantel
