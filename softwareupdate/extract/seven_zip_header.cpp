#include "seven_zip_header.h"

#include "extract_limits.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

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

constexpr std::uint64_t kMaxHeaderSize = 64 << 20;
constexpr std::uint64_t kMaxPackedStreams = 1 << 20;
// 7-Zip's own bounds for one folder; packers use at most four coders and seven streams.
constexpr std::uint64_t kMaxFolderCoders = 64;
constexpr std::uint64_t kMaxFolderStreams = 64;
constexpr std::size_t kSignatureHeaderSize = 32;
// A dictionary as large as the largest header, and the decoder's own state.
constexpr std::uint64_t kMaxHeaderDecoderMemory = kMaxHeaderSize + (16 << 20);
constexpr std::size_t kDecodeStep = 1 << 20;
constexpr std::uint64_t kFoldersPerPoll = 4096;

struct damaged
{
    std::string why;
};
struct unknown_layout
{
};
struct cancelled_reading
{
};

using cancel_poll = std::function<bool()>;

void stop_if_cancelled(const cancel_poll &cancelled)
{
    if (cancelled && cancelled())
        throw cancelled_reading{};
}

class byte_reader
{
public:
    explicit byte_reader(const std::vector<std::uint8_t> &data)
        : data_(data)
    {
    }

    [[nodiscard]] std::uint64_t remaining() const { return data_.size() - at_; }

    std::uint8_t byte()
    {
        if (at_ >= data_.size())
            throw damaged{"header cut short"};
        return data_[at_++];
    }

    // The 7z variable-length number: the leading one bits of the first byte count the
    // bytes that follow, least significant first.
    std::uint64_t number()
    {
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

    // A count of things that each take at least one more byte of the header: a count
    // beyond the bytes left is a lie, found before anything is sized from it.
    std::uint64_t count(std::uint64_t limit)
    {
        const std::uint64_t value = number();
        if (value > limit || value > remaining())
            throw damaged{"count beyond the header's size or limits"};
        return value;
    }

    void skip(std::uint64_t size)
    {
        if (size > remaining())
            throw damaged{"header cut short"};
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

struct folder
{
    std::vector<coder> coders;
    // Per output stream: whether another coder of the folder consumes it.
    std::vector<bool> bound;
    std::uint64_t packed_streams = 0;
    // The size of the one output no other coder consumes: the folder's data.
    std::uint64_t final_size = 0;
    bool has_crc = false;
};

struct streams_info
{
    std::uint64_t pack_position = 0;
    std::vector<std::uint64_t> pack_sizes;
    std::vector<folder> folders;
};

std::vector<bool> read_digests(byte_reader &reader, std::uint64_t count)
{
    const bool all_defined = reader.byte() != 0;
    // A defined digest takes four bytes, a flag one bit: checked before sizing.
    const std::uint64_t least = all_defined ? count : count / 8 + (count % 8 != 0);
    if (least > reader.remaining())
        throw damaged{"digests beyond the header"};
    std::vector<bool> defined(static_cast<std::size_t>(count), all_defined);
    if (!all_defined) {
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

void read_pack_info(byte_reader &reader, streams_info &info)
{
    info.pack_position = reader.number();
    const std::uint64_t count = reader.count(kMaxPackedStreams);
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        if (id == kSize) {
            info.pack_sizes.resize(count);
            for (auto &size : info.pack_sizes)
                size = reader.number();
        } else if (id == kCrc) {
            read_digests(reader, count);
        } else {
            throw damaged{"unknown property in the packed streams"};
        }
    }
}

folder read_folder(byte_reader &reader)
{
    folder result;
    const std::uint64_t coders = reader.count(kMaxFolderCoders);
    std::uint64_t in_streams = 0;
    std::uint64_t out_streams = 0;
    for (std::uint64_t i = 0; i < coders; ++i) {
        const std::uint8_t flags = reader.byte();
        if (flags & 0x80) // alternative methods: never written by any packer
            throw unknown_layout{};
        coder c;
        const std::uint8_t *id = reader.take(flags & 0x0F);
        c.id.assign(id, id + (flags & 0x0F));
        if (flags & 0x10) {
            in_streams += reader.count(kMaxFolderStreams);
            out_streams += reader.count(kMaxFolderStreams);
        } else {
            in_streams += 1;
            out_streams += 1;
        }
        if (in_streams > kMaxFolderStreams || out_streams > kMaxFolderStreams)
            throw damaged{"too many streams in a folder"};
        if (flags & 0x20) {
            const std::uint64_t size = reader.number();
            const std::uint8_t *properties = reader.take(size);
            c.properties.assign(properties, properties + size);
        }
        result.coders.push_back(std::move(c));
    }
    // Every output but the last feeds one input; at least one input is packed data.
    if (out_streams == 0 || in_streams < out_streams)
        throw damaged{"folder without data"};
    result.bound.assign(out_streams, false);
    for (std::uint64_t i = 0; i + 1 < out_streams; ++i) {
        if (reader.number() >= in_streams)
            throw damaged{"folder binds a missing input"};
        const std::uint64_t out = reader.number();
        if (out >= out_streams || result.bound[out])
            throw damaged{"folder binds a missing or used output"};
        result.bound[out] = true;
    }
    result.packed_streams = in_streams - (out_streams - 1);
    if (result.packed_streams > 1) {
        for (std::uint64_t i = 0; i < result.packed_streams; ++i)
            reader.number();
    }
    return result;
}

void read_unpack_info(byte_reader &reader, streams_info &info, const cancel_poll &cancelled)
{
    if (reader.byte() != kFolder)
        throw damaged{"folders missing"};
    // Each folder holds an entry at least: no more folders than the entry limit.
    const std::uint64_t count = reader.count(kMaxEntries);
    if (reader.byte() != 0) // folders kept elsewhere in the file
        throw unknown_layout{};
    // Grown as folders are read, not sized from the count: memory follows the real data.
    info.folders.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i % kFoldersPerPoll == 0)
            stop_if_cancelled(cancelled);
        info.folders.push_back(read_folder(reader));
    }
    if (reader.byte() != kCodersUnpackSize)
        throw damaged{"folder sizes missing"};
    // Only the final output's size is kept: the others cost memory, never information.
    for (auto &f : info.folders) {
        bool found = false;
        for (std::size_t i = 0; i < f.bound.size(); ++i) {
            const std::uint64_t size = reader.number();
            if (!f.bound[i] && !found) {
                f.final_size = size;
                found = true;
            }
        }
    }
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        if (id != kCrc)
            throw damaged{"unknown property in the folders"};
        const std::vector<bool> defined = read_digests(reader, info.folders.size());
        for (std::size_t i = 0; i < info.folders.size(); ++i)
            info.folders[i].has_crc = defined[i];
    }
}

void read_substreams_info(byte_reader &reader, const streams_info &info)
{
    std::vector<std::uint64_t> streams(info.folders.size(), 1);
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        if (id == kNumUnpackStream) {
            for (auto &count : streams)
                count = reader.count(kMaxEntries);
        } else if (id == kSize) {
            for (const std::uint64_t count : streams) {
                for (std::uint64_t i = 1; i < count; ++i)
                    reader.number();
            }
        } else if (id == kCrc) {
            // At most entry limit times folder limit: no overflow.
            std::uint64_t unknown = 0;
            for (std::size_t i = 0; i < streams.size(); ++i) {
                if (!(streams[i] == 1 && info.folders[i].has_crc))
                    unknown += streams[i];
            }
            read_digests(reader, unknown);
        } else {
            reader.skip(reader.number());
        }
    }
}

streams_info read_streams_info(byte_reader &reader, const cancel_poll &cancelled)
{
    streams_info info;
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        switch (id) {
        case kPackInfo: read_pack_info(reader, info); break;
        case kUnpackInfo: read_unpack_info(reader, info, cancelled); break;
        case kSubStreamsInfo: read_substreams_info(reader, info); break;
        default: throw damaged{"unknown property in the streams"};
        }
    }
    return info;
}

using file_ptr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

struct archive_file
{
    std::FILE *file;
    std::uint64_t size;
};

// Checked against the file's size first: a forged size allocates nothing.
std::vector<std::uint8_t> read_at(const archive_file &archive, std::uint64_t offset,
                                  std::uint64_t size)
{
    if (offset > archive.size || size > archive.size - offset)
        throw damaged{"header beyond the end of the file"};
    if (size > kMaxHeaderSize)
        throw damaged{"header too large"};
    if (::fseeko(archive.file, static_cast<off_t>(offset), SEEK_SET) != 0)
        throw damaged{"can't read archive"};
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    if (std::fread(data.data(), 1, data.size(), archive.file) != data.size())
        throw damaged{"can't read archive"};
    return data;
}

std::uint64_t little_endian(const std::uint8_t *bytes, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

using lzma_stream_ptr = std::unique_ptr<lzma_stream, decltype(&lzma_end)>;

// Unpacks a header packed with LZMA or LZMA2, the only ways packers store it.
std::vector<std::uint8_t> unpack_header(const archive_file &archive, const streams_info &info,
                                        const cancel_poll &cancelled)
{
    if (info.folders.size() != 1 || info.pack_sizes.size() != 1)
        throw damaged{"packed header in more than one piece"};
    const folder &f = info.folders.front();
    if (f.coders.size() != 1 || f.bound.size() != 1 || f.packed_streams != 1)
        throw unknown_layout{};
    const coder &c = f.coders.front();
    lzma_filter filters[2] = {};
    if (c.id == std::vector<std::uint8_t>{0x03, 0x01, 0x01})
        filters[0].id = LZMA_FILTER_LZMA1;
    else if (c.id == std::vector<std::uint8_t>{0x21})
        filters[0].id = LZMA_FILTER_LZMA2;
    else
        throw unknown_layout{};
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, c.properties.data(), c.properties.size()) !=
        LZMA_OK)
        throw damaged{"bad properties of the packed header"};
    const std::unique_ptr<void, decltype(&std::free)> options(filters[0].options, &std::free);

    const std::uint64_t size = f.final_size;
    if (size > kMaxHeaderSize)
        throw damaged{"header too large"};
    // What the archive declares is what libarchive will allocate when it reads this header
    // in turn: refused beyond the limit.
    if (lzma_raw_decoder_memusage(filters) > kMaxHeaderDecoderMemory)
        throw damaged{"packed header needs too much memory to decode"};
    // Matches never reach back before the start of the data, so a dictionary larger than
    // the header is never used here.
    auto *lzma = static_cast<lzma_options_lzma *>(filters[0].options);
    lzma->dict_size = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(size, LZMA_DICT_SIZE_MIN, lzma->dict_size));

    const std::vector<std::uint8_t> packed =
        read_at(archive, kSignatureHeaderSize + std::min(info.pack_position, archive.size),
                info.pack_sizes.front());
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        throw damaged{"can't decode the packed header"};
    const lzma_stream_ptr decoder(&stream, &lzma_end);
    stream.next_in = packed.data();
    stream.avail_in = packed.size();

    // Grown as it is decoded: memory follows what the data really unpack to.
    std::vector<std::uint8_t> header;
    while (header.size() < size) {
        stop_if_cancelled(cancelled);
        const std::size_t done = header.size();
        header.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, done + kDecodeStep)));
        stream.next_out = header.data() + done;
        stream.avail_out = header.size() - done;
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        header.resize(header.size() - stream.avail_out);
        if ((result != LZMA_OK && result != LZMA_STREAM_END) || header.size() == done)
            break;
    }
    if (header.size() != size)
        throw damaged{"packed header does not decode"};
    return header;
}

archive_census read_census(const archive_file &archive, const cancel_poll &cancelled)
{
    if (archive.size < kSignatureHeaderSize)
        throw damaged{"not a 7z archive"};
    const std::vector<std::uint8_t> start = read_at(archive, 0, kSignatureHeaderSize);
    static constexpr std::array<std::uint8_t, 6> signature = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (!std::equal(signature.begin(), signature.end(), start.begin()))
        throw damaged{"not a 7z archive"};
    if (lzma_crc32(&start[12], 20, 0) != little_endian(&start[8], 4))
        throw damaged{"start header checksum mismatch"};
    const std::uint64_t offset = little_endian(&start[12], 8);
    const std::uint64_t size = little_endian(&start[20], 8);
    if (size == 0)
        return {}; // an archive without entries
    std::vector<std::uint8_t> header = read_at(
        archive, kSignatureHeaderSize + std::min(offset, archive.size), size);
    if (lzma_crc32(header.data(), header.size(), 0) != little_endian(&start[28], 4))
        throw damaged{"header checksum mismatch"};

    // A packed header unpacks into another header, usually a plain one.
    for (int depth = 0; depth < 4; ++depth) {
        stop_if_cancelled(cancelled);
        byte_reader reader(header);
        const std::uint8_t id = reader.byte();
        if (id == kEncodedHeader) {
            const streams_info packed = read_streams_info(reader, cancelled);
            header = unpack_header(archive, packed, cancelled);
            continue;
        }
        if (id != kHeader)
            throw damaged{"no header"};
        archive_census census;
        for (std::uint8_t part = reader.byte(); part != kEnd; part = reader.byte()) {
            switch (part) {
            case kArchiveProperties:
                while (reader.byte() != 0)
                    reader.skip(reader.number());
                break;
            case kAdditionalStreamsInfo:
                read_streams_info(reader, cancelled);
                break;
            case kMainStreamsInfo:
                for (const folder &f : read_streams_info(reader, cancelled).folders) {
                    const std::uint64_t size = f.final_size;
                    // Saturate: a forged size must not wrap into a small total.
                    census.total_size = size > UINT64_MAX - census.total_size
                                            ? UINT64_MAX
                                            : census.total_size + size;
                }
                break;
            case kFilesInfo:
                census.entries = reader.number();
                return census;
            default:
                throw damaged{"unknown property in the header"};
            }
        }
        // Streams without names: nothing could be extracted, which is no update.
        throw damaged{"header without a file list"};
    }
    throw damaged{"header packed too many times"};
}

} // namespace

census_result read_seven_zip_census(const std::string &archive_path,
                                    const std::function<bool()> &cancelled)
{
    census_result result;
    const file_ptr file(std::fopen(archive_path.c_str(), "rbe"), &std::fclose);
    struct stat info {};
    if (!file || ::fstat(::fileno(file.get()), &info) != 0) {
        result.problem = std::string("can't open archive: ") + std::strerror(errno);
        return result;
    }
    try {
        result.census = read_census({file.get(), static_cast<std::uint64_t>(info.st_size)},
                                    cancelled);
        result.outcome = census_result::status::counted;
    } catch (const damaged &failure) {
        result.problem = failure.why;
    } catch (const unknown_layout &) {
        result.outcome = census_result::status::unknown_layout;
    } catch (const cancelled_reading &) {
        result.outcome = census_result::status::cancelled;
    }
    return result;
}

} // namespace vantel::archive
