#include "seven_zip_coders.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vantel::archive::seven_zip {

namespace {

// Coder ids, as libarchive reads them: big-endian numbers.
enum : std::uint64_t {
    kCopy = 0x00,
    kDelta = 0x03,
    kArm64 = 0x0A,
    kRiscV = 0x0B,
    kLzma2 = 0x21,
    kLzma = 0x030101,
    kPpmd = 0x030401,
    kBcjX86 = 0x03030103,
    kBcj2 = 0x0303011B,
    kBcjPowerPc = 0x03030205,
    kBcjIa64 = 0x03030401,
    kBcjArm = 0x03030501,
    kBcjArmThumb = 0x03030701,
    kBcjSparc = 0x03030805,
    kDeflate = 0x040108,
    kBzip2 = 0x040202,
};

std::uint64_t coder_id(const coder &c)
{
    if (c.id.size() > 8)
        throw unknown_layout{};
    std::uint64_t id = 0;
    for (const std::uint8_t byte : c.id)
        id = (id << 8) | byte;
    return id;
}

// What libarchive allocates for an LZMA or LZMA2 coder: the dictionary the properties declare,
// whatever the data need, and the decoder's state.
std::uint64_t lzma_decoder_memory(const coder &c, lzma_vli filter)
{
    lzma_filter filters[2] = {};
    filters[0].id = filter;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, c.properties.data(), c.properties.size())
        != LZMA_OK)
        throw damaged{"bad properties of an LZMA coder"};
    const std::unique_ptr<void, decltype(&std::free)> options(filters[0].options, &std::free);
    return lzma_raw_decoder_memusage(filters);
}

// The size of what reaches a coder's input: another coder's output, or a packed stream.
std::uint64_t input_size(const folder &f, std::uint64_t input,
                         const std::vector<std::uint64_t> &sizes,
                         const std::vector<std::uint64_t> &pack_sizes, std::uint64_t pack_index)
{
    for (const auto &[in, out] : f.bindings) {
        if (in == input)
            return sizes[static_cast<std::size_t>(out)];
    }
    const auto packed = std::find(f.packed_inputs.begin(), f.packed_inputs.end(), input);
    const auto index = pack_index + static_cast<std::uint64_t>(packed - f.packed_inputs.begin());
    if (packed == f.packed_inputs.end() || index >= pack_sizes.size())
        throw damaged{"coder input without a source"};
    return pack_sizes[static_cast<std::size_t>(index)];
}

} // namespace

bool needs_bindings(const folder &f, std::uint64_t in_streams, std::uint64_t out_streams)
{
    const bool bcj2 = std::any_of(f.coders.begin(), f.coders.end(),
                                  [](const coder &c) { return coder_id(c) == kBcj2; });
    if (bcj2 && (f.coders.size() > 4 || in_streams > 7 || out_streams > 4))
        throw unknown_layout{};
    return bcj2;
}

void size_decoders(folder &f, const std::vector<std::uint64_t> &sizes,
                   const std::vector<std::uint64_t> &pack_sizes, std::uint64_t pack_index)
{
    std::uint64_t memory = 0;
    std::uint64_t first_input = 0;
    for (const coder &c : f.coders) {
        switch (coder_id(c)) {
        case kLzma:
            memory = saturated_sum(memory, lzma_decoder_memory(c, LZMA_FILTER_LZMA1));
            break;
        case kLzma2:
            memory = saturated_sum(memory, lzma_decoder_memory(c, LZMA_FILTER_LZMA2));
            break;
        case kPpmd:
            if (c.properties.size() < 5)
                throw damaged{"bad properties of a PPMd coder"};
            memory = saturated_sum(memory, little_endian(&c.properties[1], 4));
            break;
        case kBcj2:
            if (c.in_streams != 4)
                throw unknown_layout{};
            for (std::uint64_t side = 1; side < 4; ++side) {
                f.side_streams = saturated_sum(
                    f.side_streams,
                    input_size(f, first_input + side, sizes, pack_sizes, pack_index));
            }
            memory = saturated_sum(memory, f.side_streams);
            f.bcj2 = true;
            break;
        case kBzip2:
            f.bzip2 = true;
            break;
        case kCopy:
        case kDelta:
        case kBcjX86:
        case kBcjPowerPc:
        case kBcjIa64:
        case kBcjArm:
        case kBcjArmThumb:
        case kBcjSparc:
        case kArm64:
        case kRiscV:
        case kDeflate:
            break;
        default:
            throw unknown_layout{};
        }
        first_input += c.in_streams;
    }
    f.decoder_memory = memory;
}

} // namespace vantel::archive::seven_zip
