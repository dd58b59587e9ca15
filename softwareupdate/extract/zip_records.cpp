/*
 * Locates a ZIP archive's end records and central directory inside a file, and decodes the ZIP64
 * extra fields of central and local headers. find_archive_span reads the file's tail to find the
 * end record. If a ZIP64 locator sits just before that record, it follows the locator to the ZIP64
 * end record. It then checks that the directory fits before these records and works out where the
 * archive itself starts, which lies after any stub. take_zip64_fields and take_local_zip64_sizes
 * replace 32-bit marker values with the 64-bit values held in the ZIP64 field. Each kind of damage
 * throws extract_failure with failure_kind::read_archive through damaged.
 */
#include "zip_records.h"

#include "output_tree.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

namespace vantel::archive::zip {

namespace {

constexpr std::uint32_t kMarker32 = 0xFFFFFFFF;
constexpr std::uint16_t kMarker16 = 0xFFFF;
constexpr std::uint16_t kZip64FieldId = 0x0001;

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;

[[noreturn]] void damaged(const std::string &why)
{
    throw extract_failure(failure_kind::read_archive, why);
}

// Reads `size` bytes starting at `at`, least significant byte first, by walking from the last byte
// to the first and shifting. For example, bytes 0x34 0x12 with size 2 give 0x1234. The caller must
// keep at + size within `bytes`.
std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool has_signature(std::string_view bytes, std::size_t at, std::string_view signature)
{
    return bytes.substr(at, signature.size()) == signature;
}

// The data of the first ZIP64 field in a header's extra fields; none when a field before it
// runs past their end.
std::optional<std::string_view> find_zip64_field(std::string_view extra)
{
    // Each extra field is a 2-byte id and a 2-byte data size followed by its data. The loop
    // condition keeps at + 4 within `extra`, so the subtraction on the size check can't wrap.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint64_t id = little_endian(extra, at, 2);
        const std::size_t size = little_endian(extra, at + 2, 2);
        if (size > extra.size() - at - 4)
            return std::nullopt;
        if (id == kZip64FieldId)
            return extra.substr(at + 4, size);
        at += 4 + size;
    }
    return std::nullopt;
}

// The end record with its comment reaching the end of the file, else the last one; the
// position is counted from the file's start.
std::uint64_t find_end_record(std::uint64_t file_size, const read_at &read)
{
    if (file_size < kEndRecordSize)
        damaged("not a ZIP archive: no end of central directory record");
    // An end record can sit at most 22 + 65535 bytes from the file's end, because its comment
    // length is 16 bits, so this tail is the only part that needs searching.
    const std::size_t tail_size = static_cast<std::size_t>(
        std::min<std::uint64_t>(file_size, kEndRecordSize + kMaxComment));
    std::string tail(tail_size, '\0');
    const std::uint64_t tail_start = file_size - tail_size;
    if (!read(tail_start, tail_size, tail.data()))
        damaged("can't read the end of the archive");
    std::optional<std::size_t> last;
    // Scans backward from the last position where a whole 22-byte record fits. `last` keeps the
    // first signature found, which is the one latest in the file.
    for (std::size_t at = tail_size - kEndRecordSize + 1; at-- > 0;) {
        if (!has_signature(tail, at, "PK\x05\x06"))
            continue;
        // The comment length is at offset 20. For example, with a 10-byte comment the record must
        // start at tail_size - 32 for its comment to reach the file's end exactly.
        if (at + kEndRecordSize + little_endian(tail, at + 20, 2) == tail_size)
            return tail_start + at;
        if (!last)
            last = at;
    }
    if (!last)
        damaged("not a ZIP archive: no end of central directory record");
    return tail_start + *last;
}

struct directory_place
{
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

directory_place read_end_record(std::uint64_t at, const read_at &read)
{
    std::string record(kEndRecordSize, '\0');
    if (!read(at, record.size(), record.data()))
        damaged("can't read the end of central directory record");
    // The disk numbers at offsets 4 and 6 must be 0, and the entry count on this disk (offset 8)
    // must equal the total (offset 10).
    if (little_endian(record, 4, 2) != 0 || little_endian(record, 6, 2) != 0
        || little_endian(record, 8, 2) != little_endian(record, 10, 2))
        damaged("archive spans several disks");
    // Returns the total entries (offset 10), the directory offset (offset 16) and the directory
    // size (offset 12).
    return {little_endian(record, 10, 2), little_endian(record, 16, 4),
            little_endian(record, 12, 4)};
}

struct zip64_end_place
{
    std::uint64_t at = 0; // in the file
    std::uint64_t recorded = 0; // as the locator says, counted from the archive's start
};

// The ZIP64 end record that the locator at `locator` points to; none without a locator.
std::optional<zip64_end_place> find_zip64_end_record(std::uint64_t locator, const read_at &read)
{
    std::string bytes(kLocatorSize, '\0');
    // An unreadable locator, or a missing signature, means the archive is treated as a classic
    // one.
    if (!read(locator, bytes.size(), bytes.data()) || !has_signature(bytes, 0, "PK\x06\x07"))
        return std::nullopt;
    // The disk holding the ZIP64 end record (offset 4) must be 0, and the total number of disks
    // (offset 16) must be 1.
    if (little_endian(bytes, 4, 4) != 0 || little_endian(bytes, 16, 4) != 1)
        damaged("archive spans several disks");
    const std::uint64_t recorded = little_endian(bytes, 8, 8);
    std::string signature(4, '\0');
    // Tries the recorded offset first, then the spot directly before the locator. The second spot
    // finds the record when a stub shifts the archive. Any candidate that would overlap the
    // locator is skipped.
    for (const std::uint64_t at : {recorded, locator - kZip64EndRecordSize}) {
        if (at <= locator - kZip64EndRecordSize && read(at, signature.size(), signature.data())
            && signature == "PK\x06\x06")
            return zip64_end_place{at, recorded};
    }
    damaged("no ZIP64 end of central directory record where its locator points");
}

directory_place read_zip64_end_record(std::uint64_t at, const read_at &read)
{
    std::string record(kZip64EndRecordSize, '\0');
    if (!read(at, record.size(), record.data()))
        damaged("can't read the ZIP64 end of central directory record");
    // This disk (offset 16) and the directory's disk (offset 20) must be 0, and the entries on
    // this disk (offset 24) must equal the total (offset 32).
    if (little_endian(record, 16, 4) != 0 || little_endian(record, 20, 4) != 0
        || little_endian(record, 24, 8) != little_endian(record, 32, 8))
        damaged("archive spans several disks");
    // Returns the total entries (offset 32), the directory offset (offset 48) and the directory
    // size (offset 40).
    return {little_endian(record, 32, 8), little_endian(record, 48, 8),
            little_endian(record, 40, 8)};
}

} // namespace

archive_span find_archive_span(std::uint64_t file_size, const read_at &read)
{
    const std::uint64_t end_record = find_end_record(file_size, read);
    std::optional<zip64_end_place> zip64;
    // Only looks for ZIP64 records when there is room for both a locator and a ZIP64 record, which
    // also keeps `locator - kZip64EndRecordSize` from wrapping.
    if (end_record >= kLocatorSize + kZip64EndRecordSize)
        zip64 = find_zip64_end_record(end_record - kLocatorSize, read);
    const directory_place directory = zip64 ? read_zip64_end_record(zip64->at, read)
                                            : read_end_record(end_record, read);
    const std::uint64_t records_start = zip64 ? zip64->at : end_record;
    // Checks the size before subtracting it, so neither test can wrap.
    if (directory.size > records_start || directory.offset > records_start - directory.size)
        damaged("central directory beyond the end of the archive");
    // minizip, shown the archive from its start on, looks for the ZIP64 end record where the
    // locator points: the directory must end there.
    if (zip64 && zip64->recorded != directory.offset + directory.size)
        damaged("ZIP64 end of central directory locator and record disagree");
    archive_span span;
    // Gives the file position of the archive's offset zero. For example, with records_start 4700,
    // directory size 200 and offset 500, the start is 4000, which is the length of the stub.
    span.start = records_start - directory.size - directory.offset;
    // The span ends after the 22-byte end record, so any comment that follows it is excluded.
    span.end = end_record + kEndRecordSize;
    span.entries = directory.entries;
    span.directory_offset = directory.offset;
    span.directory_size = directory.size;
    return span;
}

void take_zip64_fields(entry_place &place, std::string_view extra)
{
    const bool disk_marked = place.disk == kMarker16;
    if (place.uncompressed_size != kMarker32 && place.compressed_size != kMarker32
        && place.local_offset != kMarker32 && !disk_marked)
        return;
    const std::optional<std::string_view> values = find_zip64_field(extra);
    if (!values)
        damaged("no ZIP64 extra field for the fields that need it");
    std::size_t next = 0;
    // Takes the next `size` bytes of the field in order. Only marked values are present, ordered
    // uncompressed size, compressed size, offset, then disk. If only the offset is marked, it
    // comes from the field's first 8 bytes.
    const auto take = [&](std::size_t size) {
        if (values->size() - next < size)
            damaged("damaged ZIP64 extra field");
        next += size;
        return little_endian(*values, next - size, size);
    };
    for (std::uint64_t *value :
         {&place.uncompressed_size, &place.compressed_size, &place.local_offset}) {
        if (*value == kMarker32)
            *value = take(8);
    }
    if (disk_marked)
        place.disk = static_cast<std::uint32_t>(take(4));
}

// Fixed offsets: flags at 6, method at 8, CRC at 14, compressed size at 18, uncompressed size at
// 22, name length at 26 and extra length at 28.
local_header parse_local_header(std::string_view fixed)
{
    if (fixed.size() < kLocalHeaderSize || !has_signature(fixed, 0, "PK\x03\x04"))
        damaged("no local header");
    local_header header;
    header.flags = static_cast<std::uint16_t>(little_endian(fixed, 6, 2));
    header.method = static_cast<std::uint16_t>(little_endian(fixed, 8, 2));
    header.crc = static_cast<std::uint32_t>(little_endian(fixed, 14, 4));
    header.compressed_size = little_endian(fixed, 18, 4);
    header.uncompressed_size = little_endian(fixed, 22, 4);
    header.name_size = static_cast<std::uint16_t>(little_endian(fixed, 26, 2));
    header.extra_size = static_cast<std::uint16_t>(little_endian(fixed, 28, 2));
    return header;
}

void take_local_zip64_sizes(local_header &header, std::string_view extra)
{
    const bool uncompressed_marked = header.uncompressed_size == kMarker32;
    const bool compressed_marked = header.compressed_size == kMarker32;
    if (!uncompressed_marked && !compressed_marked)
        return;
    const std::optional<std::string_view> values = find_zip64_field(extra);
    // Without a ZIP64 field, the sizes are marked as unknown instead of the archive being refused.
    if (!values) {
        header.sizes_known = false;
        return;
    }
    // A field of at least 16 bytes is read at fixed places, uncompressed size at 0 and compressed
    // size at 8, whichever of them are marked.
    if (values->size() >= 16) {
        if (uncompressed_marked)
            header.uncompressed_size = little_endian(*values, 0, 8);
        if (compressed_marked)
            header.compressed_size = little_endian(*values, 8, 8);
        return;
    }
    // A shorter field holds only the marked sizes, packed in order. If only the compressed size is
    // marked, an 8-byte field supplies it from its first 8 bytes.
    const std::size_t needed = (uncompressed_marked ? 8 : 0) + (compressed_marked ? 8 : 0);
    if (values->size() < needed)
        damaged("damaged ZIP64 extra field in the local header");
    std::size_t next = 0;
    for (std::uint64_t *value : {&header.uncompressed_size, &header.compressed_size}) {
        if (*value == kMarker32) {
            *value = little_endian(*values, next, 8);
            next += 8;
        }
    }
}

} // namespace vantel::archive::zip
