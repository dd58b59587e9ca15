#pragma once

#include <cstdint>

namespace vantel::archive {

// Bounds that stop hostile archives before they fill the disk. An update holds a few
// thousand files and a few hundred megabytes that compress by a small factor.
inline constexpr std::uint64_t kMaxEntries = 100000;
inline constexpr std::uint64_t kMaxTotalSize = std::uint64_t{4} << 30;
// Expanded size per archive byte; only checked beyond kRatioFloor, so that tiny archives
// of highly compressible text stay welcome.
inline constexpr std::uint64_t kMaxRatio = 100;
inline constexpr std::uint64_t kRatioFloor = std::uint64_t{32} << 20;
// A link's target, read whole before the link is made.
inline constexpr std::uint64_t kMaxLinkTarget = 4096;
// What one 7z coder may declare for its dictionary or model: 7-Zip's strongest presets
// declare 256 MiB (LZMA and LZMA2 with no size known, PPMd at -mx=9), liblzma adds its state.
inline constexpr std::uint64_t kMaxDecoderMemory = std::uint64_t{257} << 20;

} // namespace vantel::archive
