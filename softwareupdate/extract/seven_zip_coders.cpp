#include "seven_zip_coders.h"

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
    kDeflate64 = 0x040109,
    kBzip2 = 0x040202,
    kZstd = 0x04F71101,
    kAes = 0x06F10701,
};

std::string coder_name(std::uint64_t id)
{
    switch (id) {
    case kCopy: return "Copy";
    case kDelta: return "Delta";
    case kArm64: return "ARM64";
    case kRiscV: return "RISCV";
    case kLzma2: return "LZMA2";
    case kLzma: return "LZMA";
    case kPpmd: return "PPMd";
    case kBcjX86: return "BCJ";
    case kBcj2: return "BCJ2";
    case kBcjPowerPc: return "PPC";
    case kBcjIa64: return "IA64";
    case kBcjArm: return "ARM";
    case kBcjArmThumb: return "ARMT";
    case kBcjSparc: return "SPARC";
    case kDeflate: return "Deflate";
    case kDeflate64: return "Deflate64";
    case kBzip2: return "BZip2";
    case kZstd: return "ZSTD";
    case kAes: return "7zAES";
    }
    char text[32];
    std::snprintf(text, sizeof text, "coder %llX", static_cast<unsigned long long>(id));
    return text;
}

std::uint64_t coder_id(const coder &c)
{
    if (c.id.size() > 8)
        throw unknown_layout{"a coder of an unknown kind"};
    std::uint64_t id = 0;
    for (const std::uint8_t byte : c.id)
        id = (id << 8) | byte;
    return id;
}

// 7-Zip packs LZMA with up to 8 literal context bits where asked (-m0=LZMA:lc=5); liblzma
// decodes lc+lp of 4 at most, as LZMA2 allows no more.
void check_literal_bits(const coder &c, lzma_vli filter)
{
    constexpr unsigned kShapes = 9 * 5 * 5;
    if (filter != LZMA_FILTER_LZMA1 || c.properties.empty() || c.properties[0] >= kShapes)
        return;
    const unsigned lc = c.properties[0] % 9;
    const unsigned lp = c.properties[0] / 9 % 5;
    if (lc + lp > LZMA_LCLP_MAX) {
        throw unknown_layout{"data packed by LZMA with lc+lp above 4 (lc=" + std::to_string(lc)
                             + ", lp=" + std::to_string(lp) + "), which the decoder cannot unpack"};
    }
}

// What libarchive reserves for an LZMA or LZMA2 coder: the dictionary the properties declare,
// whatever the data need, and the decoder's state. Only what the data fill of it is touched.
std::uint64_t lzma_decoder_memory(const coder &c, lzma_vli filter)
{
    lzma_filter filters[2] = {};
    filters[0].id = filter;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, c.properties.data(), c.properties.size())
        != LZMA_OK) {
        check_literal_bits(c, filter);
        throw damaged{"bad properties of an LZMA coder"};
    }
    const std::unique_ptr<void, decltype(&std::free)> options(filters[0].options, &std::free);
    return lzma_raw_decoder_memusage(filters);
}

// The chains libarchive 3.6 decodes, tried with the packers at sizes on and off each filter's
// unit: one coder of data; the x86 filter after any of them but PPMd; Delta after LZMA or
// LZMA2; the other branch filters after LZMA2 only (after LZMA, ARM, PowerPC, IA-64 and SPARC
// fail where the folder's data do not end on the filter's unit, ARM Thumb always); BCJ2 fed
// by those coders. Anything else fails only once its data are reached, after the entries
// before it are written.
bool is_data_coder(std::uint64_t id)
{
    switch (id) {
    case kCopy:
    case kLzma:
    case kLzma2:
    case kPpmd:
    case kBzip2:
    case kDeflate:
        return true;
    }
    return false;
}

bool filter_decodes_after(std::uint64_t filter, std::uint64_t coder)
{
    const bool lzma = coder == kLzma || coder == kLzma2;
    switch (filter) {
    case kBcjX86:
        return coder != kPpmd;
    case kBcjArmThumb:
    case kBcjArm:
    case kBcjPowerPc:
    case kBcjIa64:
    case kBcjSparc:
        return coder == kLzma2;
    case kDelta:
        return lzma;
    }
    return false;
}

void check_chain(const std::vector<std::uint64_t> &ids, bool bcj2)
{
    bool decodable = false;
    if (bcj2)
        decodable = std::all_of(ids.begin(), ids.end(),
                                [](std::uint64_t id) { return id == kBcj2 || is_data_coder(id); });
    else if (ids.size() == 1)
        decodable = is_data_coder(ids[0]);
    else if (ids.size() == 2)
        decodable = is_data_coder(ids[0]) && filter_decodes_after(ids[1], ids[0]);
    if (decodable)
        return;
    std::string chain;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id)
        chain += (chain.empty() ? "" : " + ") + coder_name(*id);
    if (std::find(ids.begin(), ids.end(), kAes) != ids.end())
        throw unknown_layout{"encrypted data (" + chain + "), which the decoder cannot unpack", true};
    throw unknown_layout{"data packed by " + chain + ", which the decoder cannot unpack"};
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
    std::vector<std::uint64_t> ids;
    for (const coder &c : f.coders)
        ids.push_back(coder_id(c));
    f.bcj2 = std::find(ids.begin(), ids.end(), kBcj2) != ids.end();
    check_chain(ids, f.bcj2);

    std::uint64_t first_input = 0;
    for (std::size_t i = 0; i < f.coders.size(); ++i) {
        const coder &c = f.coders[i];
        std::uint64_t declared = 0;
        switch (ids[i]) {
        case kLzma:
            declared = lzma_decoder_memory(c, LZMA_FILTER_LZMA1);
            break;
        case kLzma2:
            declared = lzma_decoder_memory(c, LZMA_FILTER_LZMA2);
            break;
        case kPpmd:
            if (c.properties.size() < 5)
                throw damaged{"bad properties of a PPMd coder"};
            declared = little_endian(&c.properties[1], 4);
            f.ppmd = true;
            break;
        case kBcj2:
            if (c.in_streams != 4)
                throw unknown_layout{};
            for (std::uint64_t side = 1; side < 4; ++side) {
                f.side_streams = saturated_sum(
                    f.side_streams,
                    input_size(f, first_input + side, sizes, pack_sizes, pack_index));
            }
            break;
        case kBzip2:
            f.bzip2 = true;
            break;
        }
        f.declared_memory = std::max(f.declared_memory, declared);
        first_input += c.in_streams;
    }
}

} // namespace vantel::archive::seven_zip
