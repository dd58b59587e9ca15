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
// fail where the folder's data do not end on the filter's unit, ARM Thumb always); BCJ2 in the
// forms below. Anything else fails only once its data are reached, after the entries before
// it are written.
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

std::string chain_of(const std::vector<std::uint64_t> &ids)
{
    std::string chain;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id)
        chain += (chain.empty() ? "" : " + ") + coder_name(*id);
    return chain;
}

[[noreturn]] void refuse_chain(const std::vector<std::uint64_t> &ids, const std::string &how = {})
{
    const std::string chain = chain_of(ids) + how;
    if (std::find(ids.begin(), ids.end(), kAes) != ids.end())
        throw unknown_layout{"encrypted data (" + chain + "), which the decoder cannot unpack", true};
    throw unknown_layout{"data packed by " + chain + ", which the decoder cannot unpack"};
}

// BCJ2's inputs, in 7-Zip's words.
constexpr const char *kBcj2Streams[] = {"main", "call", "jump", "range coder"};

// The BCJ2 folders libarchive 3.6 decodes, as 7-Zip lists them in the header (BCJ2 last, its
// inputs from 3 on): its main, call and jump streams through three coders of data and the
// range coder's stream stored (-mb0:1 -mb0s1:2 -mb0s2:3, what -mx=9 and -mf=BCJ2 write), or
// its main stream alone through one (-mb0:1). Tried with 7zz and p7zip binding each stream
// to each coder: the others fail at their data ("Damaged 7-Zip archive", "BCJ2 conversion
// Failed", "Unsupported form of BCJ2 streams").
struct bcj2_form
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bindings;
    std::vector<std::uint64_t> packed_inputs;
};
const bcj2_form kBcj2Forms[] = {
    {{{5, 0}, {4, 1}, {3, 2}}, {2, 6, 1, 0}},
    {{{1, 0}}, {0, 2, 3, 4}},
};

// The folder's bindings as 7-Zip's -mb switches write them, for coders of one input and one
// output before BCJ2: 7-Zip numbers the coders from the last listed, BCJ2 0, and binds an
// output stream of the packing coder (an input of the decoder) to the next coder.
std::string bindings_as_switches(const folder &f)
{
    const std::uint64_t bcj2 = f.coders.size() - 1; // also the number of its first input
    std::vector<std::string> switches;
    for (const auto &[input, output] : f.bindings) {
        const std::uint64_t stream = input >= bcj2 ? input - bcj2 : 0;
        switches.push_back("-mb" + std::to_string(input >= bcj2 ? 0 : bcj2 - input)
                           + (stream != 0 ? "s" + std::to_string(stream) : "") + ":"
                           + std::to_string(bcj2 - output));
    }
    std::sort(switches.begin(), switches.end());
    std::string text;
    for (const std::string &one : switches)
        text += (text.empty() ? "" : " ") + one;
    return text;
}

void check_bcj2_form(const folder &f, const std::vector<std::uint64_t> &ids)
{
    const bool coders_known = ids.back() == kBcj2
        && std::all_of(ids.begin(), ids.end() - 1, is_data_coder)
        && std::all_of(f.coders.begin(), f.coders.end() - 1,
                       [](const coder &c) { return c.in_streams == 1 && c.out_streams == 1; });
    if (!coders_known)
        refuse_chain(ids);
    const bool known_form = std::any_of(
        std::begin(kBcj2Forms), std::end(kBcj2Forms), [&f](const bcj2_form &form) {
            return f.bindings == form.bindings && f.packed_inputs == form.packed_inputs;
        });
    if (!known_form) {
        refuse_chain(ids,
                     f.bindings.empty() ? " with none of its streams bound"
                                        : " with BCJ2 bound " + bindings_as_switches(f));
    }
    // PPMd fails under BCJ2 on data it decodes alone: on the main stream at some sizes (the first
    // 382,000 bytes of bash), on the calls or jumps at every size of random data tried.
    const std::uint64_t bcj2_input = ids.size() - 1;
    for (const auto &[input, output] : f.bindings) {
        if (ids[static_cast<std::size_t>(output)] == kPpmd && input >= bcj2_input) {
            refuse_chain(ids,
                         std::string(" with PPMd on BCJ2's ") + kBcj2Streams[input - bcj2_input]
                             + " stream");
        }
    }
}

void check_chain(const folder &f, const std::vector<std::uint64_t> &ids, bool bcj2)
{
    if (bcj2) {
        check_bcj2_form(f, ids);
        return;
    }
    bool decodable = false;
    if (ids.size() == 1)
        decodable = is_data_coder(ids[0]);
    else if (ids.size() == 2)
        decodable = is_data_coder(ids[0]) && filter_decodes_after(ids[1], ids[0]);
    if (!decodable)
        refuse_chain(ids);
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
    std::vector<std::uint64_t> ids;
    for (const coder &c : f.coders)
        ids.push_back(coder_id(c));
    const bool bcj2 = std::find(ids.begin(), ids.end(), kBcj2) != ids.end();
    // Room for every stream of BCJ2 bound to a coder of its own, so that such a binding is
    // refused by its switches too.
    if (bcj2 && (f.coders.size() > 5 || in_streams > 8 || out_streams > 5))
        refuse_chain(ids);
    return bcj2;
}

void size_decoders(folder &f, const std::vector<std::uint64_t> &sizes,
                   const std::vector<std::uint64_t> &pack_sizes, std::uint64_t pack_index)
{
    std::vector<std::uint64_t> ids;
    for (const coder &c : f.coders)
        ids.push_back(coder_id(c));
    f.bcj2 = std::find(ids.begin(), ids.end(), kBcj2) != ids.end();
    check_chain(f, ids, f.bcj2);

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
