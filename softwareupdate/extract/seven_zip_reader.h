#pragma once

// The pieces of a 7z header that its readers share: property ids, the reader of its bytes
// and numbers, folders. Everything read is checked against the bytes it stands in; every
// failure throws `damaged` or, for a layout these readers do not know, `unknown_layout`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantel::archive::seven_zip {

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
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kAnti = 0x10,
    kName = 0x11,
    kCreationTime = 0x12,
    kAccessTime = 0x13,
    kModificationTime = 0x14,
    kAttributes = 0x15,
    kEncodedHeader = 0x17,
};

struct damaged
{
    std::string why;
};
struct unknown_layout
{
    std::string what; // which coders, when that is what is unknown
    bool encrypted = false;
};

inline std::uint64_t little_endian(const std::uint8_t *bytes, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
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

inline std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

struct coder
{
    std::vector<std::uint8_t> id;
    std::vector<std::uint8_t> properties;
    std::uint64_t in_streams = 1;
    std::uint64_t out_streams = 1;
};

struct folder
{
    std::vector<coder> coders;
    // Per output stream: whether another coder of the folder consumes it.
    std::vector<bool> bound;
    // Which output feeds which input: (input, output); and the inputs that read packed
    // streams, in the order of the packed streams. Kept only where sizing the decoders needs
    // them (see needs_bindings).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bindings;
    std::vector<std::uint64_t> packed_inputs;
    std::uint64_t packed_streams = 0;
    // The size of the one output no other coder consumes: the folder's data.
    std::uint64_t final_size = 0;
    // The largest dictionary or model any one coder declares: libarchive reserves it whole.
    std::uint64_t declared_memory = 0;
    // The declared size of BCJ2's side streams, which libarchive reads whole first.
    std::uint64_t side_streams = 0;
    bool bcj2 = false;
    bool bzip2 = false;
    bool ppmd = false;
    // Its first packed stream.
    std::uint64_t pack_index = 0;
    // Its unpacked streams: the entries it holds.
    std::uint64_t streams = 1;
    bool has_crc = false;
};

// One flag per item, the first in the high bit of the first byte. The count is checked
// against the bytes left before anything is sized from it.
inline std::vector<bool> read_flags(byte_reader &reader, std::uint64_t count)
{
    if (count / 8 + (count % 8 != 0) > reader.remaining())
        throw damaged{"flags beyond the header"};
    std::vector<bool> flags(static_cast<std::size_t>(count));
    std::uint8_t bits = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i % 8 == 0)
            bits = reader.byte();
        flags[i] = bits & (0x80 >> (i % 8));
    }
    return flags;
}

} // namespace vantel::archive::seven_zip
