// Small value types shared by the SDK's media records.
#pragma once

#include <cstdint>

namespace vantel {

using std::uint8_t;

// A timestamp whose unit is fixed by the operation that takes it; dt_no_ts means "not set"
// (equal to FFmpeg's AV_NOPTS_VALUE).
using dt_ts_t = std::int64_t;
inline constexpr dt_ts_t dt_no_ts = INT64_MIN;

// A stream's kind as `decoder_info::codec_type` reports it (FFmpeg's AVMEDIA_TYPE_* values).
enum dt_media_type_t : std::int32_t {
    dt_media_type_video = 0,
    dt_media_type_audio = 1,
};

// What a record does with a byte block it is handed.
enum dt_own_buffer_t : int {
    dt_buffer_borrow = 0,  // refer to the caller's block, never free it
    dt_buffer_take = 1,    // own the block and release it
    dt_buffer_copy = 2,    // allocate an own block and copy
};

}  // namespace vantel
