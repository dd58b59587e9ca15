#include "seven_zip_source.h"

#include "output_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel::archive {

namespace {

// Small enough that what one piece unpacks to stays small (LZMA reaches about 7,000:1), large
// enough that stored data do not go out in tiny blocks.
constexpr std::size_t kPiece = 4 << 10;
// libarchive's PPMd decoder, out of input inside a symbol, reads on past the piece a byte at
// a time until its 64 KiB output buffer is full: larger pieces cross fewer times. PPMd unpacks
// at most about 2,700 bytes per packed byte (zeros): a piece, 90 MB.
constexpr std::size_t kPpmdPiece = 32 << 10;
// Crossing where less than that buffer's worth of data is left, the decoder reads on past the
// folder's end and fails at the end of the file (bsdtar too, where its reads happen to end
// there). So a PPMd folder's last piece holds all the packed data that could unpack to less:
// at most 73 KiB, 200 MB of zeros.
const std::uint64_t kPpmdTail = packed_need(64 << 10);
constexpr std::size_t kReadAhead = 256 << 10;
// What libarchive reads before the header, and around it, when it opens the archive.
constexpr std::uint64_t kHeaderSlack = 64 << 10;
// libarchive decodes BCJ2's main stream into a 32 KiB buffer of its own ahead of the data.
constexpr std::uint64_t kBcj2Ahead = 32 << 10;
// A BZip2 block, at most 900,000 bytes, is read whole before any of it comes out.
constexpr std::uint64_t kBzip2Block = 1 << 20;

std::uint64_t sum(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace

seven_zip_source::seven_zip_source(const std::string &path, const archive_census &census,
                                   ExtractDelegate &delegate)
    : census_(census)
    , delegate_(delegate)
    , fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    , buffer_(kReadAhead)
    , read_in_call_(census.folders.size() + 1, 0)
    , delivered_(census.folders.size(), 0)
{
    struct stat info
    {
    };
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        const int error = errno;
        if (fd_ >= 0)
            ::close(fd_);
        throw extract_failure(failure_kind::read_archive,
                              std::string("can't open archive: ") + std::strerror(error));
    }
    file_size_ = static_cast<std::uint64_t>(info.st_size);
}

seven_zip_source::~seven_zip_source()
{
    ::close(fd_);
}

int seven_zip_source::open(struct archive *reader)
{
    archive_read_set_read_callback(reader, &seven_zip_source::read);
    archive_read_set_skip_callback(reader, &seven_zip_source::skip);
    archive_read_set_seek_callback(reader, &seven_zip_source::seek);
    archive_read_set_callback_data(reader, this);
    return archive_read_open1(reader);
}

void seven_zip_source::begin_call()
{
    // The first call goes on from the opening: both read the header.
    if (!opened_) {
        opened_ = true;
        return;
    }
    for (const std::size_t folder : touched_)
        read_in_call_[folder] = 0;
    touched_.clear();
    read_in_call_.back() = 0;
    first_call_ = false;
}

void seven_zip_source::delivered(std::uint32_t folder, std::uint64_t position)
{
    if (folder < delivered_.size())
        delivered_[folder] = position;
}

la_ssize_t seven_zip_source::read(struct archive *reader, void *self, const void **buffer)
{
    return static_cast<seven_zip_source *>(self)->read_piece(reader, buffer);
}

la_int64_t seven_zip_source::skip(struct archive *, void *self, la_int64_t request)
{
    auto *source = static_cast<seven_zip_source *>(self);
    const std::uint64_t left = source->file_size_ - std::min(source->position_, source->file_size_);
    const std::uint64_t skipped = std::min(
        static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)), left);
    source->position_ += skipped;
    return static_cast<la_int64_t>(skipped);
}

la_int64_t seven_zip_source::seek(struct archive *, void *self, la_int64_t offset, int whence)
{
    auto *source = static_cast<seven_zip_source *>(self);
    la_int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<la_int64_t>(source->position_);
        break;
    case SEEK_END:
        base = static_cast<la_int64_t>(source->file_size_);
        break;
    default:
        return ARCHIVE_FATAL;
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return ARCHIVE_FATAL;
    source->position_ = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

la_ssize_t seven_zip_source::read_piece(struct archive *reader, const void **buffer)
{
    if (stop_ != stop::none)
        return ARCHIVE_FATAL;
    if (delegate_.isCancelled()) {
        stop_ = stop::cancelled;
        archive_set_error(reader, ECANCELED, "cancelled");
        return ARCHIVE_FATAL;
    }
    if (position_ >= file_size_)
        return 0;
    std::uint64_t stretch_end = file_size_;
    const std::size_t folder = folder_at(position_, stretch_end);
    std::uint64_t &used = read_in_call_[folder];
    const std::uint64_t allowed = allowance(folder);
    if (used >= allowed) {
        stop_ = stop::overrun;
        archive_set_error(reader, EFBIG, "packed data run on past the size the archive declares");
        return ARCHIVE_FATAL;
    }
    if (used == 0 && folder < census_.folders.size())
        touched_.push_back(folder);
    const auto piece = static_cast<std::size_t>(
        std::min(piece_size(folder, stretch_end - position_), allowed - used));
    if (!fill(position_, piece)) {
        archive_set_error(reader, errno, "can't read archive");
        return ARCHIVE_FATAL;
    }
    used += piece;
    *buffer = buffer_.data() + (position_ - buffer_offset_);
    position_ += piece;
    return static_cast<la_ssize_t>(piece);
}

std::size_t seven_zip_source::folder_at(std::uint64_t offset, std::uint64_t &stretch_end)
{
    const auto &folders = census_.folders;
    // libarchive reads on from where it was, mostly.
    if (last_folder_ < folders.size() && folders[last_folder_].begin <= offset
        && offset < folders[last_folder_].end) {
        stretch_end = std::min(stretch_end, folders[last_folder_].end);
        return last_folder_;
    }
    // Folders lie one after the other: the last that starts at or before `offset` holds it,
    // if any does.
    const auto after = std::upper_bound(
        folders.begin(), folders.end(), offset,
        [](std::uint64_t at, const folder_span &span) { return at < span.begin; });
    if (after != folders.end())
        stretch_end = std::min(stretch_end, after->begin);
    if (after != folders.begin() && offset < std::prev(after)->end) {
        last_folder_ = static_cast<std::size_t>(std::prev(after) - folders.begin());
        stretch_end = std::min(stretch_end, folders[last_folder_].end);
        return last_folder_;
    }
    return folders.size();
}

std::uint64_t seven_zip_source::piece_size(std::size_t folder, std::uint64_t rest) const
{
    if (folder == census_.folders.size() || !census_.folders[folder].ppmd)
        return std::min<std::uint64_t>(kPiece, rest);
    if (rest <= kPpmdTail)
        return rest;
    return std::min<std::uint64_t>(kPpmdPiece, rest - kPpmdTail);
}

std::uint64_t seven_zip_source::allowance(std::size_t folder) const
{
    if (folder == census_.folders.size())
        return first_call_ ? sum(census_.header_bytes, kHeaderSlack) : kPiece;
    const folder_span &span = census_.folders[folder];
    const std::uint64_t done = std::min(delivered_[folder], span.size);
    std::uint64_t allowed = sum(packed_need(span.size - done), kPiece);
    if (done == 0)
        allowed = sum(allowed, packed_need(span.side_streams));
    if (span.bcj2)
        allowed = sum(allowed, packed_need(kBcj2Ahead));
    if (span.bzip2)
        allowed = sum(allowed, kBzip2Block);
    return allowed;
}

bool seven_zip_source::fill(std::uint64_t offset, std::size_t size)
{
    if (offset >= buffer_offset_ && offset + size <= buffer_offset_ + buffer_size_)
        return true;
    const auto want = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer_.size(), file_size_ - offset));
    std::size_t got = 0;
    errno = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd_, buffer_.data() + got, want - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    buffer_offset_ = offset;
    buffer_size_ = got;
    if (got < size) {
        if (errno == 0)
            errno = EIO;
        return false;
    }
    return true;
}

} // namespace vantel::archive
