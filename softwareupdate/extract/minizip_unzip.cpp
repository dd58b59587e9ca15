#include "minizip_unzip.h"

#include "extract_cancel.h"
#include "extract_limits.h"
#include "output_tree.h"
#include "zip_records.h"

#include <boost/locale/encoding_utf.hpp>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unzip.h>

#include <array>
#include <cstdint>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel::minizipcxx {

namespace {

using archive::extract_failure;
using archive::failure_kind;
namespace zip = archive::zip;

int code_for(failure_kind kind)
{
    switch (kind) {
    case failure_kind::read_archive:
    case failure_kind::decode_entry:
    case failure_kind::over_limit:
    case failure_kind::no_files:
        return unzip_code::archive_error;
    case failure_kind::bad_name:
    case failure_kind::bad_type:
    case failure_kind::create_output:
    case failure_kind::bad_link:
    case failure_kind::make_link:
    case failure_kind::set_mode:
        return unzip_code::output_error;
    case failure_kind::write_output:
        return unzip_code::write_error;
    }
    return unzip_code::unexpected_exception;
}

constexpr std::size_t kNameBufferSize = 1024;
// One write per 256 KiB: small writes cost more system time than the inflating.
constexpr std::size_t kChunkSize = 1 << 18;
constexpr unsigned long kUtf8NameFlag = 0x800;

// Code page 437, bytes 0x80 to 0xFF: what ZIP names without the UTF-8 flag are written in.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string cp437_to_utf8(const std::string &bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(byte < 0x80 ? char16_t(byte) : kCp437High[byte - 0x80]);
    }
    return boost::locale::conv::utf_to_utf<char>(text);
}

std::string describe_zip_error(int code)
{
    switch (code) {
    case UNZ_ERRNO: return "input/output error";
    case UNZ_PARAMERROR: return "invalid parameter";
    case UNZ_BADZIPFILE: return "damaged archive";
    case UNZ_INTERNALERROR: return "internal error";
    case UNZ_CRCERROR: return "checksum mismatch";
    case Z_STREAM_ERROR: return "bad compression state";
    case Z_DATA_ERROR: return "corrupt compressed data";
    case Z_MEM_ERROR: return "out of memory";
    case Z_BUF_ERROR: return "truncated compressed data";
    default: return "error " + std::to_string(code);
    }
}

void check(int code, failure_kind kind, const std::string &step)
{
    if (code != UNZ_OK)
        throw extract_failure(kind, step + ": " + describe_zip_error(code));
}

// The file functions handed to minizip: a read-only file with 64-bit offsets, read through
// windows of its own. minizip walks the central directory and, between two of its headers,
// reads an entry's local header and data far away: one window for both was refetched twice
// per entry. Each walk keeps a window of its own, so that each byte is read about once.
// Positions and seeks are answered from memory. minizip sees only the archive: from its
// first byte (after a stub) to the end of its end record (before its comment), so that it
// finds the end records where they were found here, and counts its offsets as the
// archive's.
constexpr std::size_t kWindowSize = std::size_t{1} << 18;
// What a window moved on keeps of its end: minizip steps back to re-read a header that ran
// past it.
constexpr std::size_t kWindowOverlap = 4096;

struct file_window
{
    std::uint64_t start = 0;
    std::size_t length = 0;
    std::vector<char> bytes = std::vector<char>(kWindowSize);

    [[nodiscard]] bool holds(std::uint64_t position) const
    {
        return position >= start && position - start < length;
    }
};

// Positions count from `base`, the archive's first byte in the file.
struct archive_file
{
    int fd = -1;
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    std::array<file_window, 2> windows;
    std::size_t last_used = 0; // the window of the last read
    bool failed = false;

    archive_file() = default;
    archive_file(const archive_file &) = delete;
    archive_file &operator=(const archive_file &) = delete;
    ~archive_file()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Shows only `size` bytes from `base` on.
    void narrow(std::uint64_t new_base, std::uint64_t new_size)
    {
        base = new_base;
        size = new_size;
        position = 0;
        for (file_window &window : windows)
            window.length = 0;
    }
};

// The archive as a regular file, read-only.
std::unique_ptr<archive_file> open_archive_file(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw extract_failure(failure_kind::read_archive, std::strerror(errno));
    auto file = std::make_unique<archive_file>();
    file->fd = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw extract_failure(failure_kind::read_archive, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw extract_failure(failure_kind::read_archive, "not a regular file");
    file->size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

// minizip opens the file that unzip opened, whatever the name; it is closed by its owner.
voidpf ZCALLBACK open_file(voidpf opened, const void *, int mode)
{
    // Extraction only reads; any other mode gets no file.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return opened;
}

struct refill
{
    std::size_t window;
    std::uint64_t start;
};

// Where a read that no window holds is read from, and into which window: the one whose walk
// it carries on, forwards a little past the window's end or backwards a little before its
// start (as the search for the end record goes), else the one used longer ago.
refill place_refill(const archive_file &file)
{
    const std::uint64_t position = file.position;
    refill chosen{1 - file.last_used, position};
    std::uint64_t nearest = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < file.windows.size(); ++i) {
        const file_window &window = file.windows[i];
        const std::uint64_t end = window.start + window.length;
        std::uint64_t distance = 0;
        std::uint64_t start = 0;
        if (window.length == 0) {
            continue;
        } else if (position >= end && position - end + kWindowOverlap < kWindowSize) {
            distance = position - end;
            start = std::max<std::uint64_t>(window.start, end - kWindowOverlap);
        } else if (position < window.start &&
                   window.start - position + kWindowOverlap <= kWindowSize) {
            distance = window.start - position;
            start = window.start + kWindowOverlap > kWindowSize
                        ? window.start + kWindowOverlap - kWindowSize
                        : 0;
        } else {
            continue;
        }
        if (distance < nearest) {
            chosen = {i, start};
            nearest = distance;
        }
    }
    return chosen;
}

// The window that holds the file's position, refilled when none does; null at the end of
// the file or on a read error.
file_window *window_at_position(archive_file &file)
{
    for (std::size_t i = 0; i < file.windows.size(); ++i) {
        if (file.windows[i].holds(file.position)) {
            file.last_used = i;
            return &file.windows[i];
        }
    }
    if (file.position >= file.size)
        return nullptr;
    const refill where = place_refill(file);
    file_window &window = file.windows[where.window];
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, file.size - where.start));
    ssize_t got = 0;
    do {
        got = ::pread(file.fd, window.bytes.data(), wanted,
                      static_cast<off_t>(file.base + where.start));
    } while (got < 0 && errno == EINTR);
    window.start = where.start;
    window.length = got > 0 ? static_cast<std::size_t>(got) : 0;
    file.failed = got < 0;
    if (!window.holds(file.position))
        return nullptr;
    file.last_used = where.window;
    return &window;
}

uLong ZCALLBACK read_file(voidpf, voidpf stream, void *target, uLong size)
{
    auto &file = *static_cast<archive_file *>(stream);
    char *out = static_cast<char *>(target);
    uLong done = 0;
    while (done < size) {
        const file_window *window = window_at_position(file);
        if (!window)
            break;
        const std::size_t at = static_cast<std::size_t>(file.position - window->start);
        const std::size_t n = std::min<std::size_t>(size - done, window->length - at);
        std::memcpy(out + done, window->bytes.data() + at, n);
        done += n;
        file.position += n;
    }
    return done;
}

// Reads exactly `size` bytes at `offset`; false when the archive ends first.
bool read_exactly(archive_file &file, std::uint64_t offset, std::size_t size, char *out)
{
    if (offset > file.size || size > file.size - offset)
        return false;
    file.position = offset;
    return read_file(nullptr, &file, out, size) == size;
}

uLong ZCALLBACK write_file(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tell_file(voidpf, voidpf stream)
{
    return static_cast<archive_file *>(stream)->position;
}

long ZCALLBACK seek_file(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *file = static_cast<archive_file *>(stream);
    std::uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = file->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = file->size; break;
    default: return -1;
    }
    // minizip hands a step back as a wrapped unsigned value, which fseeko reads as negative.
    const auto step = static_cast<std::int64_t>(offset);
    const std::uint64_t target = base + offset;
    if (step < 0 ? target > base : target < base)
        return -1;
    if (target > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return -1;
    file->position = target;
    return 0;
}

int ZCALLBACK close_file(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK test_error(voidpf, voidpf stream)
{
    return static_cast<archive_file *>(stream)->failed ? 1 : 0;
}

zlib_filefunc64_def file_functions(archive_file &file)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = open_file;
    functions.zread_file = read_file;
    functions.zwrite_file = write_file;
    functions.ztell64_file = tell_file;
    functions.zseek64_file = seek_file;
    functions.zclose_file = close_file;
    functions.zerror_file = test_error;
    functions.opaque = &file;
    return functions;
}

using archive_ptr = std::unique_ptr<void, decltype(&unzClose)>;

bool is_utf8(const std::string &bytes)
{
    try {
        boost::locale::conv::utf_to_utf<char>(bytes, boost::locale::conv::stop);
        return true;
    } catch (const boost::locale::conv::conversion_error &) {
        return false;
    }
}

// The flag says UTF-8. Without it, names are code page 437, except that zip on Unix
// writes the bytes of the file system's names, which are UTF-8 there, with no flag.
bool names_in_utf8(const unz_file_info64 &info, const std::string &raw)
{
    constexpr unsigned long kMadeOnUnix = 3;
    return (info.flag & kUtf8NameFlag) || ((info.version >> 8) == kMadeOnUnix && is_utf8(raw));
}

constexpr std::size_t kExtraBufferSize = 0xFFFF;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr unsigned long kDescriptorFlag = 0x8;

// What the steps of every entry share: the archive and its file, the caller's delegate, and
// buffers and an inflater made once, since zeroing them afresh for each entry cost a tenth
// of the time of a tree of many small files.
struct zip_reader
{
    unzFile archive;
    archive_file &file;
    archive::ExtractDelegate &delegate;
    std::vector<char> name = std::vector<char>(kNameBufferSize);
    // The extra fields of the header read last, central or local.
    std::vector<char> extra = std::vector<char>(kExtraBufferSize);
    std::vector<char> chunk = std::vector<char>(kChunkSize);
    std::unique_ptr<inflate_state> inflater = std::make_unique<inflate_state>();
};

std::uint64_t little_endian(const char *bytes, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

struct directory_entry
{
    unz_file_info64 info{};
    std::uint64_t local_offset = 0; // counted from the archive's start
};

// The current entry's central header, its sizes taken from its ZIP64 field where they are
// there; its name goes to the reader's name buffer (cut to fit).
directory_entry read_entry_info(zip_reader &reader)
{
    directory_entry entry;
    unz_file_info64 &info = entry.info;
    check(unzGetCurrentFileInfo64(reader.archive, &info, reader.name.data(), reader.name.size(),
                                  reader.extra.data(), reader.extra.size(), nullptr, 0),
          failure_kind::read_archive, "can't read entry header");
    // minizip keeps the local header's offset to itself, so the header's fixed part is read
    // here too; it must be the one minizip read.
    std::array<char, kCentralHeaderSize> fixed{};
    const auto field = [&](std::size_t at, std::size_t size) {
        return little_endian(fixed.data() + at, size);
    };
    if (!read_exactly(reader.file, unzGetOffset64(reader.archive), fixed.size(), fixed.data()) ||
        std::memcmp(fixed.data(), "PK\x01\x02", 4) != 0 || field(16, 4) != info.crc ||
        field(28, 2) != info.size_filename || field(30, 2) != info.size_file_extra) {
        check(UNZ_BADZIPFILE, failure_kind::read_archive, "can't read entry header");
    }
    zip::entry_place place{field(24, 4), field(20, 4), field(42, 4),
                           static_cast<std::uint32_t>(field(34, 2))};
    try {
        zip::take_zip64_fields(place, {reader.extra.data(), std::min<std::size_t>(
                                                                info.size_file_extra,
                                                                reader.extra.size())});
    } catch (const extract_failure &failure) {
        const std::string raw(reader.name.data(),
                              std::min<std::size_t>(info.size_filename, reader.name.size()));
        throw extract_failure(failure.kind(), "can't read the header of entry '" +
                                                  archive::printable_name(raw) +
                                                  "': " + failure.what());
    }
    info.uncompressed_size = place.uncompressed_size;
    info.compressed_size = place.compressed_size;
    info.disk_num_start = place.disk;
    entry.local_offset = place.local_offset;
    return entry;
}

struct entry_header
{
    unz_file_info64 info{};
    std::uint64_t local_offset = 0;
    std::string name; // UTF-8
};

entry_header read_entry_header(zip_reader &reader)
{
    entry_header header;
    directory_entry entry = read_entry_info(reader);
    header.info = entry.info;
    header.local_offset = entry.local_offset;
    // A cut name could lose the very part that decides where the entry goes.
    if (header.info.size_filename >= kNameBufferSize) {
        throw extract_failure(failure_kind::bad_name,
                              "refused entry name of " + std::to_string(header.info.size_filename) +
                                  " bytes: too long");
    }
    const std::string raw(reader.name.data(), header.info.size_filename);
    header.name = names_in_utf8(header.info, raw)
                      ? boost::locale::conv::utf_to_utf<char>(raw, boost::locale::conv::skip)
                      : cp437_to_utf8(raw);
    return header;
}

// Only stored and deflated entries are read; bzip2, LZMA, PPMd and Deflate64 are not, nor
// encrypted entries. AES-encrypted entries name method 99 in place of their own.
void check_method(const unz_file_info64 &info, const char *name)
{
    constexpr unsigned long kStored = 0;
    constexpr unsigned long kAes = 99;
    constexpr unsigned long kEncryptedFlag = 0x1;
    const auto refuse = [&](const std::string &why) {
        throw extract_failure(failure_kind::decode_entry,
                              "can't extract '" + archive::printable_name(name) + "': " + why);
    };
    if (info.compression_method == kAes || (info.flag & kEncryptedFlag))
        refuse(std::string("encrypted (") + (info.compression_method == kAes ? "AES" : "ZipCrypto")
               + "), which is not supported");
    if (info.compression_method != kStored && info.compression_method != Z_DEFLATED)
        refuse("compression method " + std::to_string(info.compression_method) +
               " is not supported");
}

[[noreturn]] void refuse_directory(const std::string &why)
{
    throw extract_failure(failure_kind::read_archive, "archive directory " + why);
}

// Where the walk by the count stopped, at `at`, must be the directory's recorded end.
void check_directory_end(zip_reader &reader, std::uint64_t at, const zip::archive_span &span)
{
    const std::uint64_t end = span.directory_offset + span.directory_size;
    if (at == end)
        return;
    std::array<char, 4> signature{};
    if (at < end && end - at >= kCentralHeaderSize &&
        read_exactly(reader.file, at, signature.size(), signature.data()) &&
        std::memcmp(signature.data(), "PK\x01\x02", 4) == 0) {
        refuse_directory("holds more entries than the " + std::to_string(span.entries) +
                         " its end record counts");
    }
    refuse_directory("is not the " + std::to_string(span.directory_size) +
                     " bytes its end record says");
}

// Reads the central directory once, before anything is written, against the limits and
// against the end record. minizip walks the directory by the record's count alone: a count
// short of the headers would leave entries out of an extraction that reports success, so the
// walk must end exactly where the directory's recorded size does.
void check_directory(zip_reader &reader, const zip::archive_span &span,
                     const std::string &archive_path)
{
    const std::uint64_t entries = span.entries;
    if (entries > archive::kMaxEntries)
        throw extract_failure(failure_kind::over_limit, "too many entries in archive");
    const std::uint64_t directory_end = span.directory_offset + span.directory_size;
    std::uint64_t walked = span.directory_offset; // just past the last header read
    std::uint64_t total = 0;
    std::uint64_t files = 0;
    std::vector<char> &name = reader.name;
    // By the count: minizip reads on past the directory of exactly 65535 entries.
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (walked > directory_end)
            refuse_directory("is not the " + std::to_string(span.directory_size) +
                             " bytes its end record says");
        if (walked == directory_end)
            refuse_directory("holds fewer entries than the " + std::to_string(entries) +
                             " its end record counts");
        check(i == 0 ? unzGoToFirstFile(reader.archive) : unzGoToNextFile(reader.archive),
              failure_kind::read_archive, "can't read archive directory");
        const unz_file_info64 info = read_entry_info(reader).info;
        walked = unzGetOffset64(reader.archive) + kCentralHeaderSize + info.size_filename +
                 info.size_file_extra + info.size_file_comment;
        const std::size_t name_size = std::min<std::size_t>(info.size_filename, name.size() - 1);
        name[name_size] = '\0';
        check_method(info, name.data());
        // As the extraction tells them: a folder by the end of its name.
        if (name_size == 0 || (name[name_size - 1] != '/' && name[name_size - 1] != '\\'))
            ++files;
        // Compared before adding: declared sizes near 2^64 would wrap the sum to a small one.
        if (info.uncompressed_size > archive::kMaxTotalSize - total)
            throw extract_failure(failure_kind::over_limit,
                                  "archive expands beyond the size limit");
        total += info.uncompressed_size;
    }
    check_directory_end(reader, walked, span);
    // An update always brings files; folders alone would fail the install only later.
    if (files == 0)
        throw extract_failure(failure_kind::no_files, "archive holds no files");

    struct stat file {};
    if (::stat(archive_path.c_str(), &file) == 0) {
        const std::string ratio =
            archive::ratio_refusal(total, static_cast<std::uint64_t>(file.st_size));
        if (!ratio.empty())
            throw extract_failure(failure_kind::over_limit, ratio);
    }
    if (entries > 0)
        check(unzGoToFirstFile(reader.archive), failure_kind::read_archive,
              "can't read archive directory");
}

// The entry's packed bytes, read straight from the archive's windows.
class packed_data
{
public:
    packed_data(archive_file &file, std::uint64_t start, std::uint64_t size)
        : file_(file)
        , position_(start)
        , left_(size)
    {
    }

    [[nodiscard]] bool done() const { return left_ == 0; }

    // The next piece, valid until the archive is read again; fails when the archive ends
    // first.
    std::pair<const char *, std::size_t> next(const std::string &shown)
    {
        file_.position = position_;
        const file_window *window = window_at_position(file_);
        if (!window) {
            throw extract_failure(failure_kind::decode_entry, "can't extract '" + shown + "': " +
                                                                  describe_zip_error(Z_BUF_ERROR));
        }
        const std::size_t at = static_cast<std::size_t>(position_ - window->start);
        const std::size_t size = static_cast<std::size_t>(
            std::min<std::uint64_t>(left_, window->length - at));
        position_ += size;
        left_ -= size;
        return {window->bytes.data() + at, size};
    }

private:
    archive_file &file_;
    std::uint64_t position_;
    std::uint64_t left_;
};

// The current entry's local header, its sizes taken from its ZIP64 field where they are
// there. Throws extract_failure with what is wrong, without the entry's name.
zip::local_header read_local_header(zip_reader &reader, std::uint64_t offset)
{
    std::array<char, zip::kLocalHeaderSize> fixed{};
    if (!read_exactly(reader.file, offset, fixed.size(), fixed.data()))
        throw extract_failure(failure_kind::read_archive, "local header beyond the archive's end");
    zip::local_header header = zip::parse_local_header({fixed.data(), fixed.size()});
    if (!read_exactly(reader.file, offset + fixed.size() + header.name_size, header.extra_size,
                      reader.extra.data()))
        throw extract_failure(failure_kind::read_archive, "local header beyond the archive's end");
    zip::take_local_zip64_sizes(header, {reader.extra.data(), header.extra_size});
    return header;
}

// Where the current entry's data start, after a local header that agrees with the directory
// as minizip asked: method and name size alike, and unless a data descriptor follows the
// data, checksum and sizes too.
std::uint64_t find_entry_data(zip_reader &reader, const entry_header &header,
                              const std::string &shown)
{
    const auto refuse = [&](const std::string &why) {
        throw extract_failure(failure_kind::read_archive,
                              "can't open entry '" + shown + "': " + why);
    };
    zip::local_header local;
    try {
        local = read_local_header(reader, header.local_offset);
    } catch (const extract_failure &failure) {
        refuse(failure.what());
    }
    const unz_file_info64 &info = header.info;
    const bool described = local.flags & kDescriptorFlag;
    if (local.method != info.compression_method || local.name_size != info.size_filename ||
        (!described && local.crc != info.crc) ||
        (!described && local.sizes_known &&
         (local.compressed_size != info.compressed_size ||
          local.uncompressed_size != info.uncompressed_size)))
        refuse("local header disagrees with the directory");
    return header.local_offset + zip::kLocalHeaderSize + local.name_size + local.extra_size;
}

// Hands the entry's data to `sink` piece by piece, never beyond its declared size, and
// checks their size and checksum against the directory's, for every entry: stored data
// straight from the archive's windows, deflated data through ISA-L's inflater, which is
// several times faster than zlib's and computes the checksum as it goes. Asks the delegate
// between pieces while more data are due (throws extract_cancelled).
template <typename Sink>
void read_entry_data(zip_reader &reader, const entry_header &header, const std::string &shown,
                     Sink &&sink)
{
    const auto fail = [&](int code) {
        throw extract_failure(failure_kind::decode_entry,
                              "can't extract '" + shown + "': " + describe_zip_error(code));
    };
    const std::uint64_t size = header.info.uncompressed_size;
    packed_data packed(reader.file, find_entry_data(reader, header, shown),
                       header.info.compression_method == 0
                           ? std::min<std::uint64_t>(header.info.compressed_size, size)
                           : header.info.compressed_size);
    std::uint64_t done = 0;
    std::uint32_t crc = 0;
    if (header.info.compression_method == 0) {
        while (!packed.done()) {
            const auto [bytes, length] = packed.next(shown);
            crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char *>(bytes), length);
            sink(bytes, length);
            done += length;
            if (!packed.done())
                archive::stop_if_cancelled(reader.delegate);
        }
    } else {
        inflate_state &state = *reader.inflater;
        isal_inflate_reset(&state);
        state.crc_flag = ISAL_GZIP_NO_HDR;
        std::vector<char> &chunk = reader.chunk;
        while (state.block_state != ISAL_BLOCK_FINISH) {
            if (state.avail_in == 0 && !packed.done()) {
                const auto [bytes, length] = packed.next(shown);
                state.next_in = reinterpret_cast<std::uint8_t *>(const_cast<char *>(bytes));
                state.avail_in = static_cast<std::uint32_t>(length);
            }
            const std::uint32_t offered = state.avail_in;
            state.next_out = reinterpret_cast<std::uint8_t *>(chunk.data());
            state.avail_out = static_cast<std::uint32_t>(chunk.size());
            if (isal_inflate(&state) < 0)
                fail(Z_DATA_ERROR);
            const std::size_t produced = chunk.size() - state.avail_out;
            if (produced > size - done) {
                throw extract_failure(failure_kind::decode_entry,
                                      "can't extract '" + shown + "': more data than declared");
            }
            // Neither read nor written: the packed data end before the stream does.
            if (produced == 0 && state.avail_in == offered &&
                state.block_state != ISAL_BLOCK_FINISH)
                fail(Z_BUF_ERROR);
            done += produced;
            if (produced > 0)
                sink(chunk.data(), produced);
            if (done < size)
                archive::stop_if_cancelled(reader.delegate);
        }
        crc = state.crc;
    }
    if (done != size || crc != header.info.crc)
        fail(UNZ_CRCERROR);
}

// The declared size was bounded by the directory check and here by the link limit.
std::string read_link_target(zip_reader &reader, const entry_header &header)
{
    const std::string shown = archive::printable_name(header.name);
    if (header.info.uncompressed_size > archive::kMaxLinkTarget)
        throw extract_failure(failure_kind::bad_link,
                              "refused link '" + shown + "': target too long");
    std::string target;
    read_entry_data(reader, header, shown,
                    [&](const char *data, std::size_t size) { target.append(data, size); });
    return target;
}

void extract_current_file(zip_reader &reader, const entry_header &header,
                          const archive::entry_path &path, archive::output_tree &tree)
{
    const std::string shown = archive::printable_name(header.name);
    archive::output_file file = tree.create_file(path);
    read_entry_data(reader, header, shown,
                    [&](const char *data, std::size_t size) { file.write(data, size); });
    file.commit(static_cast<unsigned>(header.info.external_fa >> 16));
}

void extract_entry(zip_reader &reader, archive::output_tree &tree)
{
    const entry_header header = read_entry_header(reader);
    const archive::entry_path path = archive::parse_entry_name(header.name);
    const char last = header.name.back();
    const auto mode = static_cast<unsigned>(header.info.external_fa >> 16);
    // Archives made elsewhere than on Unix carry no file type there: the name tells a folder.
    if ((mode & S_IFMT) != 0)
        archive::check_entry_type(mode, header.name);
    if (last == '/' || last == '\\')
        tree.make_directory(path);
    else if ((mode & S_IFMT) == S_IFLNK)
        tree.make_link(path, read_link_target(reader, header));
    else
        extract_current_file(reader, header, path, tree);
}

int extract_all(archive::ExtractDelegate &delegate, unzFile archive, archive_file &file,
                const zip::archive_span &span, const std::string &archive_path,
                const std::string &output_directory)
{
    zip_reader reader{archive, file, delegate};
    isal_inflate_init(reader.inflater.get());
    check_directory(reader, span, archive_path);

    const std::uint64_t entries = span.entries;
    archive::output_tree tree(output_directory);
    for (std::uint64_t i = 0; i < entries; ++i) {
        extract_entry(reader, tree);
        delegate.progress(static_cast<double>(i) * 100.0 / static_cast<double>(entries));
        if (delegate.isCancelled())
            return unzip_code::cancelled;
        if (i + 1 < entries)
            check(unzGoToNextFile(archive), failure_kind::read_archive, "can't find next entry");
    }
    delegate.progress(100.0);
    return unzip_code::done;
}

} // namespace

int unzip(UnzipDelegate &delegate, const std::string &archive_path,
          const std::string &output_directory)
{
    std::unique_ptr<archive_file> file;
    zip::archive_span span;
    try {
        file = open_archive_file(archive_path);
        span = zip::find_archive_span(
            file->size, [&file](std::uint64_t offset, std::size_t size, char *out) {
                return read_exactly(*file, offset, size, out);
            });
    } catch (const extract_failure &failure) {
        delegate.error(std::string("can't open archive: ") + failure.what());
        return unzip_code::not_opened;
    }
    // Nothing to open: minizip would walk no directory at all. An update always brings files.
    if (span.entries == 0 && span.directory_size == 0) {
        delegate.error("archive holds no files");
        return unzip_code::archive_error;
    }
    file->narrow(span.start, span.end - span.start);
    zlib_filefunc64_def functions = file_functions(*file);
    const archive_ptr archive(unzOpen2_64(archive_path.c_str(), &functions), &unzClose);
    unz_global_info64 global{};
    if (!archive || unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK ||
        global.number_entry != span.entries) {
        delegate.error("can't open archive: " + describe_zip_error(UNZ_BADZIPFILE));
        return unzip_code::not_opened;
    }
    try {
        return extract_all(delegate, archive.get(), *file, span, archive_path,
                           output_directory);
    } catch (const archive::extract_cancelled &) {
        return unzip_code::cancelled;
    } catch (const extract_failure &failure) {
        delegate.error(failure.what());
        return code_for(failure.kind());
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        delegate.error(e.what());
        return unzip_code::unexpected_exception;
    }
}

} // namespace vantel::minizipcxx
