#pragma once

// The ZIP records that minizip 1.1 reads wrongly or not at all: the end records (it looks
// for them only in the last 65535 bytes, short of an end record with the longest comment),
// the ZIP64 extra field of a central header (it never takes a value from it) and the local
// header's (it never reads it). Each function reads only the bytes it is given or asks
// for, and throws extract_failure(read_archive) for a damaged record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vantel::archive::zip {

// Reads `size` bytes at `offset` of the file into `out`; false when the file ends first
// or cannot be read.
using read_at = std::function<bool(std::uint64_t offset, std::size_t size, char *out)>;

// Where the archive lies in its file, and how many entries it holds, as its end records say.
struct archive_span
{
    // Bytes before it (a self-extractor's stub) that the archive's offsets do not count.
    std::uint64_t start = 0;
    // Just past the end record, where the archive's comment starts.
    std::uint64_t end = 0;
    std::uint64_t entries = 0;
    // The central directory's place and size, counted from the archive's start.
    std::uint64_t directory_offset = 0;
    std::uint64_t directory_size = 0;
};

// Finds the end record in the last 22 + 65535 bytes of a file of `file_size` bytes (the
// one whose comment reaches the end of the file, else the last), and takes the entry
// count and the directory's place from the ZIP64 end record when a locator precedes it.
// A ZIP64 end record is looked for where the locator points, else just before the
// locator (where the locator did not count a stub). The directory must end where the end
// records start.
[[nodiscard]] archive_span find_archive_span(std::uint64_t file_size, const read_at &read);

// What a central header says of its entry's sizes and place.
struct entry_place
{
    std::uint64_t uncompressed_size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t local_offset = 0; // counted from the archive's start
    std::uint32_t disk = 0;
};

// Replaces each field of `place` at its marker (0xFFFFFFFF, the disk 0xFFFF) by the next
// value of the ZIP64 field in the header's `extra` fields, in the format's order: size,
// packed size, offset, disk. A field at its marker without a value is damage.
void take_zip64_fields(entry_place &place, std::string_view extra);

inline constexpr std::size_t kLocalHeaderSize = 30;

// The header before an entry's data, without its name and extra fields.
struct local_header
{
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint16_t name_size = 0;
    std::uint16_t extra_size = 0;
    // False for sizes at their markers that no ZIP64 field says, which minizip let pass.
    bool sizes_known = true;
};

// Parses the kLocalHeaderSize bytes of `fixed`; throws unless they start with the local
// header's signature.
[[nodiscard]] local_header parse_local_header(std::string_view fixed);

// Takes the sizes at their markers from the ZIP64 field in the header's `extra` fields:
// both when it holds 16 bytes, as the format asks of a local header, else in order.
void take_local_zip64_sizes(local_header &header, std::string_view extra);

} // namespace vantel::archive::zip
