// FFmpeg's AVRational (a plain struct from a header-only part of libavutil) for the SDK's records.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

namespace vantel {
namespace media {

// A rational that was never set.
inline constexpr AVRational dt_unset_rational{0, 1};

}  // namespace media
}  // namespace vantel
