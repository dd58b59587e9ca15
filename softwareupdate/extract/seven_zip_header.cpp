#include "seven_zip_header.h"

#include "extract_limits.h"
#include "seven_zip_coders.h"
#include "seven_zip_files.h"
#include "seven_zip_reader.h"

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

using namespace seven_zip;

constexpr std::uint64_t kMaxHeaderSize = 64 << 20;
constexpr std::uint64_t kMaxPackedStreams = 1 << 20;
// 7-Zip's own bounds for one folder; packers use at most four coders and seven streams.
constexpr std::uint64_t kMaxFolderCoders = 64;
constexpr std::uint64_t kMaxFolderStreams = 64;
constexpr std::size_t kSignatureHeaderSize = 32;
// A dictionary as large as the largest header, and the decoder's own state.
constexpr std::uint64_t kMaxHeaderDecoderMemory = kMaxHeaderSize + (16 << 20);
constexpr std::size_t kDecodeStep = 1 << 20;
// What a packed header's stream may hold past its data: the last bytes of LZMA's range
// coder, LZMA2's end mark. libarchive decodes whatever more there is.
constexpr std::uint64_t kPackedHeaderTail = 16;
constexpr std::uint64_t kFoldersPerPoll = 4096;

struct cancelled_reading
{
};

using cancel_poll = std::function<bool()>;

void stop_if_cancelled(const cancel_poll &cancelled)
{
    if (cancelled && cancelled())
        throw cancelled_reading{};
}

struct streams_info
{
    std::uint64_t pack_position = 0;
    std::vector<std::uint64_t> pack_sizes;
    std::vector<folder> folders;
    // The unpacked streams of all folders in order, one per entry with data, with the folder
    // each is in and where in it.
    std::vector<std::uint64_t> stream_sizes;
    std::vector<std::uint32_t> stream_folders;
    std::vector<std::uint64_t> stream_offsets;
    bool has_substreams = false;
};

std::vector<bool> read_digests(byte_reader &reader, std::uint64_t count)
{
    const bool all_defined = reader.byte() != 0;
    // A defined digest takes four bytes.
    if (all_defined && count > reader.remaining())
        throw damaged{"digests beyond the header"};
    std::vector<bool> defined = all_defined
        ? std::vector<bool>(static_cast<std::size_t>(count), true)
        : read_flags(reader, count);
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
            c.in_streams = reader.count(kMaxFolderStreams);
            c.out_streams = reader.count(kMaxFolderStreams);
        }
        in_streams += c.in_streams;
        out_streams += c.out_streams;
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
    const bool keep_bindings = needs_bindings(result, in_streams, out_streams);
    result.bound.assign(out_streams, false);
    std::vector<bool> fed(in_streams, false);
    for (std::uint64_t i = 0; i + 1 < out_streams; ++i) {
        const std::uint64_t in = reader.number();
        if (in >= in_streams || fed[in])
            throw damaged{"folder binds a missing or used input"};
        const std::uint64_t out = reader.number();
        if (out >= out_streams || result.bound[out])
            throw damaged{"folder binds a missing or used output"};
        fed[in] = true;
        result.bound[out] = true;
        if (keep_bindings)
            result.bindings.emplace_back(in, out);
    }
    result.packed_streams = in_streams - (out_streams - 1);
    if (result.packed_streams > 1) {
        for (std::uint64_t i = 0; i < result.packed_streams; ++i) {
            const std::uint64_t input = reader.number();
            if (keep_bindings)
                result.packed_inputs.push_back(input);
        }
    } else if (keep_bindings) {
        result.packed_inputs.push_back(
            static_cast<std::uint64_t>(std::find(fed.begin(), fed.end(), false) - fed.begin()));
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
    // Of the other outputs' sizes only what their decoding costs is kept.
    std::uint64_t pack_index = 0;
    std::vector<std::uint64_t> sizes;
    for (auto &f : info.folders) {
        sizes.resize(f.bound.size());
        for (auto &size : sizes)
            size = reader.number();
        f.final_size = sizes[static_cast<std::size_t>(
            std::find(f.bound.begin(), f.bound.end(), false) - f.bound.begin())];
        size_decoders(f, sizes, info.pack_sizes, pack_index);
        f.pack_index = pack_index;
        pack_index += f.packed_streams;
    }
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        if (id != kCrc)
            throw damaged{"unknown property in the folders"};
        const std::vector<bool> defined = read_digests(reader, info.folders.size());
        for (std::size_t i = 0; i < info.folders.size(); ++i)
            info.folders[i].has_crc = defined[i];
    }
}

// The entries' sizes are laid out as libarchive lays them out, since it extracts them: one per
// unpacked stream, folder after folder, the last of a folder what the others leave of it;
// without sizes, a folder's size for its first stream and nothing for the others.
void read_substreams_info(byte_reader &reader, streams_info &info)
{
    std::vector<std::uint64_t> streams(info.folders.size(), 1);
    std::uint64_t total = streams.size();
    bool sized = false;
    info.has_substreams = true;
    info.stream_sizes.clear();
    for (std::uint8_t id = reader.byte(); id != kEnd; id = reader.byte()) {
        if (id == kNumUnpackStream) {
            total = 0;
            for (auto &count : streams) {
                count = reader.count(kMaxEntries);
                total += count;
                if (total > kMaxEntries)
                    throw damaged{"more streams than the entry limit"};
            }
        } else if (id == kSize) {
            sized = true;
            info.stream_sizes.clear();
            for (std::size_t i = 0; i < streams.size(); ++i) {
                if (streams[i] == 0)
                    continue;
                const std::uint64_t folder_size = info.folders[i].final_size;
                std::uint64_t sum = 0;
                for (std::uint64_t j = 1; j < streams[i]; ++j) {
                    const std::uint64_t size = reader.number();
                    if (size > folder_size - sum)
                        throw damaged{"streams larger than their folder"};
                    sum += size;
                    info.stream_sizes.push_back(size);
                }
                info.stream_sizes.push_back(folder_size - sum);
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
    if (!sized) {
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (streams[i] != 0)
                info.stream_sizes.push_back(info.folders[i].final_size);
        }
    }
    info.stream_sizes.resize(static_cast<std::size_t>(total), 0);
    for (std::size_t i = 0; i < streams.size(); ++i)
        info.folders[i].streams = streams[i];
}

// Which folder each stream is in and where, by the folders' counts of streams, as libarchive
// hands them to the entries.
void place_streams(streams_info &info)
{
    info.stream_folders.clear();
    info.stream_offsets.clear();
    std::size_t stream = 0;
    for (std::size_t i = 0; i < info.folders.size(); ++i) {
        std::uint64_t offset = 0;
        for (std::uint64_t j = 0; j < info.folders[i].streams && stream < info.stream_sizes.size();
             ++j) {
            info.stream_folders.push_back(static_cast<std::uint32_t>(i));
            info.stream_offsets.push_back(offset);
            offset = saturated_sum(offset, info.stream_sizes[stream++]);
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
    // Without a word on streams, each folder holds one.
    if (!info.has_substreams) {
        for (const folder &f : info.folders)
            info.stream_sizes.push_back(f.final_size);
    }
    place_streams(info);
    return info;
}

// Where each folder's packed streams lie: one after the other from the packed position on,
// behind the start header. libarchive refuses a folder whose streams the sizes do not reach.
std::vector<folder_span> span_folders(const streams_info &info)
{
    std::vector<std::uint64_t> starts;
    std::uint64_t at = saturated_sum(kSignatureHeaderSize, info.pack_position);
    for (const std::uint64_t size : info.pack_sizes) {
        starts.push_back(at);
        at = saturated_sum(at, size);
    }
    starts.push_back(at);
    std::vector<folder_span> spans;
    spans.reserve(info.folders.size());
    for (const folder &f : info.folders) {
        if (f.pack_index + f.packed_streams > info.pack_sizes.size())
            throw damaged{"folder beyond the packed streams"};
        folder_span span;
        span.size = f.final_size;
        span.begin = starts[static_cast<std::size_t>(f.pack_index)];
        span.end = starts[static_cast<std::size_t>(f.pack_index + f.packed_streams)];
        // libarchive decodes a folder's packed streams to their end, whatever it declares.
        if (span.end - span.begin > packed_need(f.final_size))
            throw damaged{"packed data far larger than the data they declare"};
        span.side_streams = f.side_streams;
        span.bcj2 = f.bcj2;
        span.bzip2 = f.bzip2;
        span.ppmd = f.ppmd;
        spans.push_back(span);
    }
    return spans;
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

using lzma_stream_ptr = std::unique_ptr<lzma_stream, decltype(&lzma_end)>;

// Unpacks a header packed with LZMA or LZMA2, the only ways packers store it.
std::vector<std::uint8_t> unpack_header(const archive_file &archive, const streams_info &info,
                                        const cancel_poll &cancelled, std::uint64_t &bytes_read)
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
    bytes_read = saturated_sum(bytes_read, packed.size());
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
    // libarchive decodes a packed stream to its end whatever the data's size says.
    if (stream.avail_in > kPackedHeaderTail)
        throw damaged{"packed header runs on past its data"};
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
    // 7-Zip's first volume of several tells where the header lies in the whole.
    if (offset > archive.size - kSignatureHeaderSize
        || size > archive.size - kSignatureHeaderSize - offset)
        throw damaged{"the header lies past the end of the file: a volume of a multi-volume "
                      "archive, or an archive cut short"};
    std::vector<std::uint8_t> header = read_at(
        archive, kSignatureHeaderSize + std::min(offset, archive.size), size);
    if (lzma_crc32(header.data(), header.size(), 0) != little_endian(&start[28], 4))
        throw damaged{"header checksum mismatch"};
    std::uint64_t header_bytes = kSignatureHeaderSize + size;

    // A packed header unpacks into another header, usually a plain one.
    for (int depth = 0; depth < 4; ++depth) {
        stop_if_cancelled(cancelled);
        byte_reader reader(header);
        const std::uint8_t id = reader.byte();
        if (id == kEncodedHeader) {
            streams_info packed;
            try {
                packed = read_streams_info(reader, cancelled);
            } catch (const unknown_layout &layout) {
                // How the header is stored, not the data.
                if (layout.encrypted)
                    throw unknown_layout{"encrypted header (7zAES), which the decoder cannot read",
                                         true};
                throw unknown_layout{};
            }
            header = unpack_header(archive, packed, cancelled, header_bytes);
            continue;
        }
        if (id != kHeader)
            throw damaged{"no header"};
        archive_census census;
        census.header_bytes = header_bytes;
        streams_info main;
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
                main = read_streams_info(reader, cancelled);
                census.folders = span_folders(main);
                for (const folder &f : main.folders) {
                    // Saturate: a forged size must not wrap into a small total.
                    census.total_size = saturated_sum(census.total_size, f.final_size);
                    census.declared_memory = std::max(census.declared_memory, f.declared_memory);
                    // Kept: the folder whose side streams overrun its data, if any.
                    const bool over = f.side_streams > packed_need(f.final_size);
                    const bool kept_over =
                        census.side_streams > packed_need(census.side_streams_output);
                    if ((over && !kept_over)
                        || (over == kept_over && f.side_streams > census.side_streams)) {
                        census.side_streams = f.side_streams;
                        census.side_streams_output = f.final_size;
                    }
                }
                break;
            case kFilesInfo:
                census.entries = reader.number();
                // Beyond the limit the extraction is refused on the count alone.
                if (census.entries <= kMaxEntries) {
                    stop_if_cancelled(cancelled);
                    count_files(reader, census.entries,
                                {main.stream_sizes, main.stream_folders, main.stream_offsets},
                                census);
                }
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
    } catch (const unknown_layout &layout) {
        result.outcome = census_result::status::unknown_layout;
        result.problem = layout.what;
    } catch (const cancelled_reading &) {
        result.outcome = census_result::status::cancelled;
    }
    return result;
}

} // namespace vantel::archive
