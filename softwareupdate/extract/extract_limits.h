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
// What the decoders of one 7z folder may take. 7-Zip's strongest preset declares a 64 MiB
// dictionary; for programs, BCJ2 adds two 1 MiB ones and side streams of about a tenth of
// the programs' size, which libarchive holds whole.
inline constexpr std::uint64_t kMaxDecoderMemory = std::uint64_t{96} << 20;

} // namespace vantel::archive
