// The FFmpeg video decoder behind video_decoder::create.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include "pipeline/decoder.h"

namespace vantel {
namespace media {

class ff_video_decoder : public video_decoder {
public:
    // Opens the codec; throws as video_decoder::create.
    // `setup_argument` may be null (no set-up hook call).
    ff_video_decoder(const video_decoder_info& info, AVRational average_frame_rate,
                     void* setup_argument = nullptr);
};

}  // namespace media
}  // namespace vantel
