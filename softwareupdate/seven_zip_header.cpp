/*
 * Reads a 7z archive's signature header, loads the next header it points to and checks that
 * header's CRC. When that header is packed, it is unpacked with liblzma, at most three levels
 * deep. byte_reader walks a header in memory and throws unreadable on any overrun, any oversized
 * count or any unknown property. The read_* functions follow the header's nested property lists
 * and keep only pack sizes, folders and output sizes. read_census adds up each main folder's final
 * output size and takes the entry count from the files part; read_seven_zip_census turns
 * unreadable into nullopt.
 */
#include "seven_zip_header.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vantel::archive {

namespace {

// Property ids of the 7z header.
enum : std::uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEncodedHeader = 0x17,
};

// Caps the bytes read for any header and the unpacked size of a packed one; the next header's
// offset may be up to 1024 times this.
constexpr std::uint64_t kMaxHeaderSize = 64 << 20;
constexpr std::uint64_t kMaxCount = 1 << 20; // coders, streams, folders: far beyond real use
// After the signature bytes come the next header's offset at byte 12, its size at 20 and its CRC
// at 28, all little-endian.
constexpr std::size_t kSignatureHeaderSize = 32;

// Thrown for every malformed, truncated or unsupported input, and caught only in
// read_seven_zip_census.
struct unreadable
{
};

// Holds only a reference, so the vector must outlive the reader; every read past its end throws
// unreadable.
class byte_reader
{
public:
    explicit byte_reader(const std::vector<std::uint8_t> &data)
        : data_(data)
    {
    }

    std::uint8_t byte()
    {
        if (at_ >= data_.size())
            throw unreadable{};
        return data_[at_++];
    }

    // The 7z variable-length number: the leading one bits of the first byte count the
    // bytes that follow, least significant first.
    std::uint64_t number()
    {
        // Example: bytes 81 34 give 0x134. Bit 0x80 of the first byte is set, so 0x34 is read as
        // the low byte; bit 0x40 is clear, so the remaining bits of the first byte, 0x01, become
        // the next byte. A first byte of 0xFF takes eight whole bytes.
        const std::uint8_t first = byte();
        std::uint8_t mask = 0x80;
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0)
                return value | (std::uint64_t(first & (mask - 1)) << (8 * i));
            value |= std::uint64_t(byte()) << (8 * i);
            mask >>= 1;
        }
        return value;
    }

    // Numbers that size vectors or loops pass through here, so resize never sees more than
    // kMaxCount.
    std::uint64_t count()
    {
        const std::uint64_t value = number();
        if (value > kMaxCount)
            throw unreadable{};
        return value;
    }

    void skip(std::uint64_t size)
    {
        // at_ never passes the size, so the subtraction cannot wrap, and any size beyond what
        // remains throws.
        if (size > data_.size() - at_)
            throw unreadable{};
        at_ += static_cast<std::size_t>(size);
    }

    const std::uint8_t *take(std::uint64_t size)
    {
        const std::size_t start = at_;
        skip(size);
        return data_.data() + start;
    }

private:
    const std::vector<std::uint8_t> &data_;
    std::size_t at_ = 0;
};

struct coder
{
    std::vector<std::uint8_t> id;
    std::vector<std::uint8_t> properties;
};

// Keeps only what final_size and unpack_header need from a chain of coders whose outputs may feed
// other coders.
struct folder
{
    std::vector<coder> coders;
    std::uint64_t out_streams = 0;
    std::vector<std::uint64_t> bound_outputs;
    std::uint64_t packed_streams = 0;
    std::vector<std::uint64_t> unpack_sizes;
    bool has_crc = false;

    // The size of the one output no other coder consumes: the folder's data.
    [[nodiscard]] std::uint64_t final_size() const
    {
        // Example: two outputs with bound_outputs {1} give unpack_sizes[0]; if every output is
        // bound, the header is unreadable.
        for (std::uint64_t i = 0; i < unpack_sizes.size(); ++i) {
            bool bound = false;
            for (const std::uint64_t out : bound_outputs)
                bound = bound || out == i;
            if (!bound)
                return unpack_sizes[i];
        }
        throw unreadable{};
    }
};

struct streams_info
{
    std::uint64_t pack_position = 0;
    std::vector<std::uint64_t> pack_sizes;
    std::vector<folder> folders;
};

// A nonzero first byte means all `count` entries are defined; otherwise a bit field follows, most
// significant bit first. Each defined entry then has a four-byte CRC, which is skipped.
std::vector<bool> read_digests(byte_reader &reader, std::uint64_t count)
{
    std::vector<bool> defined(count, true);
    if (reader.byte() == 0) {
        std::uint8_t bits = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (i % 8 == 0)
                bits = reader.byte();
            defined[i] = bits & (0x80 >> (i % 8));
        }
    }
    for (const bool is_defined : defined) {
        if (is_defined)
            reader.skip(4);
    }
    return defined;
}

// kSize gives one size per packed stream, kCrc is skipped, and any other id throws.
void read_pack_info(byte_reader &reader, streams_info &info)
{
    info.pack_position = reader.number();
    const std::uint64_t count = reader.count();
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        if (id == kSize) {
            info.pack_sizes.resize(count);
            for (auto &size : info.pack_sizes)
                size = reader.number();
        } else if (id == kCrc) {
            read_digests(reader, count);
        } else {
            throw unreadable{};
        }
    }
}

// In a coder's flag byte, the low four bits are the id's length, 0x10 means stream counts follow
// (otherwise one in, one out), and 0x20 means properties follow.
folder read_folder(byte_reader &reader)
{
    folder result;
    const std::uint64_t coders = reader.count();
    std::uint64_t in_streams = 0;
    for (std::uint64_t i = 0; i < coders; ++i) {
        const std::uint8_t flags = reader.byte();
        if (flags & 0x80) // alternative methods: never written by any packer
            throw unreadable{};
        coder c;
        const std::uint8_t *id = reader.take(flags & 0x0F);
        c.id.assign(id, id + (flags & 0x0F));
        if (flags & 0x10) {
            in_streams += reader.count();
            result.out_streams += reader.count();
        } else {
            in_streams += 1;
            result.out_streams += 1;
        }
        if (flags & 0x20) {
            const std::uint64_t size = reader.count();
            const std::uint8_t *properties = reader.take(size);
            c.properties.assign(properties, properties + size);
        }
        result.coders.push_back(std::move(c));
    }
    // All outputs but one are bound to an input by out_streams − 1 pairs; the check keeps
    // packed_streams from wrapping below zero.
    if (result.out_streams == 0 || in_streams + 1 < result.out_streams)
        throw unreadable{};
    for (std::uint64_t i = 0; i + 1 < result.out_streams; ++i) {
        reader.number(); // the input it feeds
        result.bound_outputs.push_back(reader.number());
    }
    // Inputs fed by no pair come from packed streams; when there is more than one, their indices
    // are listed and skipped.
    result.packed_streams = in_streams - (result.out_streams - 1);
    if (result.packed_streams > 1) {
        for (std::uint64_t i = 0; i < result.packed_streams; ++i)
            reader.number();
    }
    return result;
}

// Expects the folders inline, then the size of every output of every folder in folder order, then
// an optional CRC list that sets has_crc.
void read_unpack_info(byte_reader &reader, streams_info &info)
{
    if (reader.byte() != kFolder)
        throw unreadable{};
    info.folders.resize(reader.count());
    if (reader.byte() != 0) // folders kept elsewhere in the file
        throw unreadable{};
    for (auto &f : info.folders)
        f = read_folder(reader);
    if (reader.byte() != kCodersUnpackSize)
        throw unreadable{};
    for (auto &f : info.folders) {
        f.unpack_sizes.resize(f.out_streams);
        for (auto &size : f.unpack_sizes)
            size = reader.number();
    }
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        if (id != kCrc)
            throw unreadable{};
        const std::vector<bool> defined = read_digests(reader, info.folders.size());
        for (std::size_t i = 0; i < info.folders.size(); ++i)
            info.folders[i].has_crc = defined[i];
    }
}

// Only moves the reader past this part. kSize and kCrc use the stream counts known when they
// appear, which are one per folder until kNumUnpackStream. Each folder's last size is implied, so
// kSize lists count − 1 sizes per folder.
void read_substreams_info(byte_reader &reader, const streams_info &info)
{
    std::vector<std::uint64_t> streams(info.folders.size(), 1);
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        if (id == kNumUnpackStream) {
            for (auto &count : streams)
                count = reader.count();
        } else if (id == kSize) {
            for (const std::uint64_t count : streams) {
                for (std::uint64_t i = 1; i < count; ++i)
                    reader.number();
            }
        } else if (id == kCrc) {
            // A folder with one stream and its own folder CRC has no digest here; every other
            // stream does.
            std::uint64_t unknown = 0;
            for (std::size_t i = 0; i < streams.size(); ++i) {
                if (!(streams[i] == 1 && info.folders[i].has_crc))
                    unknown += streams[i];
            }
            read_digests(reader, unknown);
        } else {
            // Any other property carries its byte length.
            reader.skip(reader.number());
        }
    }
}

streams_info read_streams_info(byte_reader &reader)
{
    streams_info info;
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        switch (id) {
        case kPackInfo: read_pack_info(reader, info); break;
        case kUnpackInfo: read_unpack_info(reader, info); break;
        case kSubStreamsInfo: read_substreams_info(reader, info); break;
        default: throw unreadable{};
        }
    }
    return info;
}

using file_ptr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The size is checked before seeking or allocating; a short read throws.
std::vector<std::uint8_t> read_at(std::FILE *file, std::uint64_t offset, std::uint64_t size)
{
    if (size > kMaxHeaderSize || ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        throw unreadable{};
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    if (std::fread(data.data(), 1, data.size(), file) != data.size())
        throw unreadable{};
    return data;
}

// Example: bytes 20 01 with size 2 give 0x0120.
std::uint64_t little_endian(const std::uint8_t *bytes, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Unpacks a header packed with LZMA or LZMA2, the only ways packers store it.
std::vector<std::uint8_t> unpack_header(std::FILE *file, const streams_info &info)
{
    // Only one packed stream through one coder into one output is accepted.
    if (info.folders.size() != 1 || info.pack_sizes.size() != 1)
        throw unreadable{};
    const folder &f = info.folders.front();
    if (f.coders.size() != 1 || f.packed_streams != 1 || f.unpack_sizes.size() != 1)
        throw unreadable{};
    const coder &c = f.coders.front();
    lzma_filter filters[2] = {};
    // These are the 7z method ids for LZMA (03 01 01) and LZMA2 (21).
    if (c.id == std::vector<std::uint8_t>{0x03, 0x01, 0x01})
        filters[0].id = LZMA_FILTER_LZMA1;
    else if (c.id == std::vector<std::uint8_t>{0x21})
        filters[0].id = LZMA_FILTER_LZMA2;
    else
        throw unreadable{};
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, c.properties.data(), c.properties.size()) !=
        LZMA_OK)
        throw unreadable{};
    // Frees the options made by lzma_properties_decode on every return or throw.
    const std::unique_ptr<void, decltype(&std::free)> options(filters[0].options, &std::free);

    const std::vector<std::uint8_t> packed =
        read_at(file, kSignatureHeaderSize + info.pack_position, info.pack_sizes.front());
    const std::uint64_t size = f.unpack_sizes.front();
    if (size > kMaxHeaderSize)
        throw unreadable{};
    std::vector<std::uint8_t> header(static_cast<std::size_t>(size));

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        throw unreadable{};
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    stream.next_out = header.data();
    stream.avail_out = header.size();
    // The input is decoded in one call into the whole buffer. The header is complete only if the
    // output fills exactly the declared size, and lzma_end runs before any throw.
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    const bool complete = stream.total_out == header.size();
    lzma_end(&stream);
    if (!complete || (result != LZMA_OK && result != LZMA_STREAM_END))
        throw unreadable{};
    return header;
}

archive_census read_census(std::FILE *file)
{
    const std::vector<std::uint8_t> start = read_at(file, 0, kSignatureHeaderSize);
    static constexpr std::array<std::uint8_t, 6> signature = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (!std::equal(signature.begin(), signature.end(), start.begin()))
        throw unreadable{};
    const std::uint64_t offset = little_endian(&start[12], 8);
    const std::uint64_t size = little_endian(&start[20], 8);
    if (size == 0)
        return {}; // an archive without entries
    if (offset > kMaxHeaderSize << 10)
        throw unreadable{};
    std::vector<std::uint8_t> header = read_at(file, kSignatureHeaderSize + offset, size);
    // The stored CRC covers the header as read from the file, before any unpacking.
    if (lzma_crc32(header.data(), header.size(), 0) != little_endian(&start[28], 4))
        throw unreadable{};

    // A packed header unpacks into another header, usually a plain one.
    for (int depth = 0; depth < 4; ++depth) {
        // The reader is made anew each round because header is replaced. A header still packed
        // after the third unpacking is unpacked once more, and then the loop ends and throws.
        byte_reader reader(header);
        const std::uint8_t id = reader.byte();
        if (id == kEncodedHeader) {
            const streams_info packed = read_streams_info(reader);
            header = unpack_header(file, packed);
            continue;
        }
        if (id != kHeader)
            throw unreadable{};
        archive_census census;
        for (std::uint8_t part = reader.byte(); part != kEnd; part = reader.byte()) {
            switch (part) {
            case kArchiveProperties:
                // Each property is a nonzero type byte followed by a sized body; a zero type ends
                // the list.
                while (reader.byte() != 0)
                    reader.skip(reader.number());
                break;
            case kAdditionalStreamsInfo:
                // Parsed only to move past it; its folders are not counted.
                read_streams_info(reader);
                break;
            case kMainStreamsInfo:
                for (const folder &f : read_streams_info(reader).folders) {
                    const std::uint64_t size = f.final_size();
                    // Saturate: a forged size must not wrap into a small total.
                    census.total_size = size > UINT64_MAX - census.total_size
                                            ? UINT64_MAX
                                            : census.total_size + size;
                }
                break;
            case kFilesInfo:
                // The census ends at the entry count, so names and attributes are never parsed.
                census.entries = reader.number();
                return census;
            default:
                throw unreadable{};
            }
        }
        // Without a files part, the entry count stays 0.
        return census;
    }
    throw unreadable{};
}

} // namespace

std::optional<archive_census> read_seven_zip_census(const std::string &archive_path)
{
    // The 'e' mode is glibc's close-on-exec flag; file_ptr closes the file on every return.
    const file_ptr file(std::fopen(archive_path.c_str(), "rbe"), &std::fclose);
    if (!file)
        return std::nullopt;
    try {
        return read_census(file.get());
    } catch (const unreadable &) {
        return std::nullopt;
    }
}

} // namespace vantel::archive
