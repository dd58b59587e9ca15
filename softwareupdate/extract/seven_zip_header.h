#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantel::archive {

// The packed bytes that `size` bytes of data may need: every packer expands what does not
// compress by a few per cent at most (PPMd 2.7 %, LZMA 1.4 %, BZip2 0.8 %), and starts a
// stream or block with a few bytes.
[[nodiscard]] inline std::uint64_t packed_need(std::uint64_t size)
{
    const std::uint64_t slack = size / 8 + (1 << 10);
    return size > UINT64_MAX - slack ? UINT64_MAX : size + slack;
}

// One folder of entry data: where its packed streams lie in the file and what libarchive
// reads of them before any of its data come out.
struct folder_span
{
    std::uint64_t size = 0; // its data once unpacked
    // Its packed streams, consecutive in the file: offsets from the file's start.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    // BCJ2's side streams, read whole before the first byte comes out: their declared size.
    std::uint64_t side_streams = 0;
    bool bcj2 = false;
    bool bzip2 = false; // a BZip2 block is read whole before any of it comes out
    bool ppmd = false;
};

// Where an entry's data lie in their folder, in the order libarchive hands out entries.
struct entry_span
{
    static constexpr std::uint32_t kNoData = UINT32_MAX;
    std::uint32_t folder = kNoData;
    // A link: libarchive reads its data while it reads the entry's header.
    bool link = false;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct archive_census
{
    std::uint64_t entries = 0;
    std::uint64_t total_size = 0; // bytes of all entries once unpacked
    // Entries that are not folders: files, links and anything else. What follows is known
    // only for at most kMaxEntries entries; with more, it stays 0.
    std::uint64_t files = 0;
    // The largest dictionary or model any one coder declares: libarchive reserves it whole.
    std::uint64_t declared_memory = 0;
    // BCJ2's side streams of one folder, which libarchive holds whole, and the data that
    // folder makes: of a folder whose side streams outgrow its data if any, else the largest.
    std::uint64_t side_streams = 0;
    std::uint64_t side_streams_output = 0;
    // The longest target of a symbolic link entry in bytes, and that link's name (UTF-8).
    std::uint64_t longest_link = 0;
    std::string longest_link_name;
    // The bytes libarchive reads to reach the file list: the start header, the header and,
    // when it is packed, its packed streams.
    std::uint64_t header_bytes = 0;
    // Known, like `files`, for at most kMaxEntries entries.
    std::vector<folder_span> folders;
    std::vector<entry_span> spans; // one per entry
};

struct census_result
{
    enum class status {
        counted,        // `census` holds what the header declares
        unknown_layout, // a 7z header stored in a way this reader does not know
        damaged,        // not a 7z archive, or a header that is cut, inconsistent or hostile
        cancelled,      // `cancelled` answered true
    };
    status outcome = status::damaged;
    archive_census census;
    std::string problem; // why, for `damaged`; for `unknown_layout`, which coders if known
};

// Reads how many entries a 7z archive holds, what they are and how large they unpack, and
// what decoding them costs, from its header alone, decoding the header when it is packed
// but never any entry data. The entries are read as libarchive, which extracts them, reads
// them. Time and memory grow with the header's real size, whatever its counts claim: each
// count is checked against the bytes left before anything is sized from it, a packed header
// is decoded with a bounded dictionary, and a header larger than 64 MiB is refused, as is a
// packed header whose packed stream runs on past its data, as is a folder whose packed
// streams are far larger than any packer makes of the data it declares. A header without a
// file list is damaged, as is a header past the file's end (a volume of several, or a file
// cut short); an archive with no header at all holds no entries. A header packed otherwise
// than by LZMA or LZMA2 alone, or data packed by a chain of coders libarchive does not decode,
// is an unknown layout, whose problem names an encrypted header or the chain.
// `cancelled`, when given, is asked now and then while the header is read.
// Throws nothing but memory exhaustion; any thread.
[[nodiscard]] census_result read_seven_zip_census(const std::string &archive_path,
                                                  const std::function<bool()> &cancelled = {});

} // namespace vantel::archive
