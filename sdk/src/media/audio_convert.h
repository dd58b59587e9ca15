// vantel::media::audio_convert: an audio buffer that hands out its input converted to another
// format (sample format, rate, channels, layout). When both formats are equal it is a plain FIFO.
// No lock: one thread at a time.
#pragma once

#include <boost/shared_ptr.hpp>

#include "media/audio_buffer.h"

namespace vantel {
namespace media {

class audio_convert;
using audio_convert_ptr = boost::shared_ptr<audio_convert>;

class audio_convert : public audio_buffer {
public:
    // Note the order: the wanted output first. A FIFO when the formats agree in every field,
    // otherwise an ff_swresample (defined in vantel_ffmpeg). Throws errors::invalid_pointer for a
    // null format, and whatever the ff_swresample or FIFO constructor throws.
    [[nodiscard]] static audio_convert_ptr create(const audio_format* output,
                                                  const audio_format* input);

    explicit audio_convert(Impl* impl) : audio_buffer(impl) {}

    // push_back of the block, then read of everything held.
    [[nodiscard]] audio_data_ptr convert(const audio_data* block);
};

}  // namespace media
}  // namespace vantel
