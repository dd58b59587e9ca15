#pragma once

#include "extract_delegate.h"
#include "seven_zip_header.h"

#include <archive.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantel::archive {

// A 7z archive's bytes as libarchive reads them, through the read, skip and seek callbacks
// `open` installs: in pieces of at most 4 KiB (in a PPMd folder, whose decoder reads ahead,
// 32 KiB, and the last up to 73 KiB), asking the delegate's cancel before each.
//
// libarchive decodes a folder's packed streams in one call until they end, whatever size
// the folder declares, and hands out nothing meanwhile. So during each libarchive call this
// hands over at most what the rest of each folder's declared data can need in packed bytes
// (plus what its coders read whole first: BCJ2's side streams, a BZip2 block), and outside
// the folders at most the header. A read past that, or a cancel, fails the call; `stop` says
// which. Decoding between two reads is bounded by what one piece unpacks to.
//
// One thread at a time; the census must outlive the source.
class seven_zip_source
{
public:
    enum class stop {
        none,
        cancelled, // the delegate said stop
        overrun, // libarchive read past what the declared data can need
    };

    // Opens the file at `path`; throws extract_failure(read_archive) when it cannot.
    seven_zip_source(const std::string &path, const archive_census &census,
                     ExtractDelegate &delegate);
    ~seven_zip_source();
    seven_zip_source(const seven_zip_source &) = delete;
    seven_zip_source &operator=(const seven_zip_source &) = delete;

    // Hands `reader` the callbacks and opens it, which reads the start of the header; reads
    // count toward the first call, the one that reads the header. Returns libarchive's result.
    [[nodiscard]] int open(struct archive *reader);

    // Starts the count of each libarchive call after `open`: the first goes on from the
    // opening, and only it may read the header.
    void begin_call();
    // The data of `folder` before `position` have been handed out: no read for them is due.
    void delivered(std::uint32_t folder, std::uint64_t position);

    [[nodiscard]] stop stopped() const { return stop_; }

private:
    static la_ssize_t read(struct archive *reader, void *self, const void **buffer);
    static la_int64_t skip(struct archive *reader, void *self, la_int64_t request);
    static la_int64_t seek(struct archive *reader, void *self, la_int64_t offset, int whence);

    la_ssize_t read_piece(struct archive *reader, const void **buffer);
    // The folder whose packed streams hold `offset`, or folders.size() for none, and where
    // that stretch ends.
    [[nodiscard]] std::size_t folder_at(std::uint64_t offset, std::uint64_t &stretch_end);
    // What one read hands out of the `rest` of a stretch that `folder` holds (or none does).
    [[nodiscard]] std::uint64_t piece_size(std::size_t folder, std::uint64_t rest) const;
    [[nodiscard]] std::uint64_t allowance(std::size_t folder) const;
    [[nodiscard]] bool fill(std::uint64_t offset, std::size_t size);

    // Immutable after construction.
    const archive_census &census_;
    ExtractDelegate &delegate_;
    int fd_ = -1;
    std::uint64_t file_size_ = 0;

    // Where libarchive reads next, and what the read buffer holds.
    std::uint64_t position_ = 0;
    std::vector<unsigned char> buffer_;
    std::uint64_t buffer_offset_ = 0;
    std::size_t buffer_size_ = 0;
    std::size_t last_folder_ = 0;

    // The current call: what it read of each folder (and outside them, at the end).
    std::vector<std::uint64_t> read_in_call_;
    std::vector<std::size_t> touched_;
    bool opened_ = false;
    bool first_call_ = true;
    // Per folder: how much of its data have been handed out.
    std::vector<std::uint64_t> delivered_;
    stop stop_ = stop::none;
};

} // namespace vantel::archive
