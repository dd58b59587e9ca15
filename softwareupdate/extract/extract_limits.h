#pragma once

#include <cstdint>
#include <string>

namespace vantel::archive {

// Bounds that stop hostile archives before they fill the disk. An update holds a few
// thousand files and a few hundred megabytes that compress by a small factor.
inline constexpr std::uint64_t kMaxEntries = 100000;
inline constexpr std::uint64_t kMaxTotalSize = std::uint64_t{4} << 30;
// Expanded size per archive byte; only checked beyond kRatioFloor, so that tiny archives
// of highly compressible text stay welcome.
inline constexpr std::uint64_t kMaxRatio = 100;
inline constexpr std::uint64_t kRatioFloor = std::uint64_t{32} << 20;

// Why an archive of `packed` bytes whose entries declare `total` bytes is refused for its
// ratio, or "" when it is within the limit.
[[nodiscard]] inline std::string ratio_refusal(std::uint64_t total, std::uint64_t packed)
{
    if (total <= kRatioFloor || total / kMaxRatio <= packed)
        return {};
    return "archive of " + std::to_string(packed) + " bytes expands to " + std::to_string(total)
        + ", more than " + std::to_string(kMaxRatio)
        + " times its size: beyond the compression ratio limit";
}
// A link's target, read whole before the link is made.
inline constexpr std::uint64_t kMaxLinkTarget = 4096;
// What one 7z coder may declare for its dictionary or model: 7-Zip's strongest presets
// declare 256 MiB (LZMA and LZMA2 with no size known, PPMd at -mx=9), liblzma adds its state.
inline constexpr std::uint64_t kMaxDecoderMemory = std::uint64_t{257} << 20;

} // namespace vantel::archive
