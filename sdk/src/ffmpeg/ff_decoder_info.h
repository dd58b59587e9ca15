// FFmpeg decoder information: the codec parameters of a stream or an opened codec context,
// copied when the object is made. No reference to the source is kept.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "pipeline/decoder_info.h"

namespace vantel {
namespace media {

// Throw errors::invalid_pointer for a null context (the audio form errors::invalid_argument).
class ff_decoder_info : public decoder_info {
public:
    explicit ff_decoder_info(const AVCodecContext* context);
};

class ff_audio_decoder_info : public audio_decoder_info {
public:
    explicit ff_audio_decoder_info(const AVCodecContext* context);
};

class ff_video_decoder_info : public video_decoder_info {
public:
    explicit ff_video_decoder_info(const AVCodecContext* context);
};

// Type 0 gives the video form, 1 the audio form, anything else the common one. Throws
// errors::invalid_pointer for a null context.
[[nodiscard]] decoder_info_ptr create_ff_decoder_info(const AVCodecContext* context);

// The same for a demuxed stream, whose parameters live in codecpar. The stream's time base is
// reported as the codec time base, so packet timestamps convert with it. Throws
// errors::invalid_pointer for a null stream, errors::bad_alloc or errors::unexpected when the
// parameters cannot be taken over.
[[nodiscard]] decoder_info_ptr create_ff_decoder_info(const AVStream* stream);

}  // namespace media
}  // namespace vantel
