// vantel::media::ff_swresample: an audio converter over libswresample. push_back converts a block
// (read in the input format) and queues the result; a null block drains the resampler's delay
// line, as at the end of a stream. No lock: one thread at a time.
#pragma once

#include "media/audio_convert.h"
#include "core/errors.h"
#include "ffmpeg/av_ptr.h"

namespace vantel {
namespace media {

class ff_swresample : public audio_convert {
public:
    struct error : virtual errors::dt_error {};

    // Throws errors::invalid_pointer for a null format, errors::bad_alloc when FFmpeg runs out of
    // memory, error (with "swr_init" and the error number) when FFmpeg refuses the pair, and
    // audio_buffer::invalid_format for an output format without a frame size.
    ff_swresample(const audio_format* input, const audio_format* output);
};

// A ready resampler from `in` to `out`. A channel layout of 0, or one whose channel count differs
// from the format's, stands for FFmpeg's default layout of the channel count. Throws like the
// ff_swresample constructor.
[[nodiscard]] SwrContextPtr swr_alloc_set_opts_(const audio_format* in, const audio_format* out);

}  // namespace media
}  // namespace vantel
