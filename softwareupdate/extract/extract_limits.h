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

} // namespace vantel::archive
