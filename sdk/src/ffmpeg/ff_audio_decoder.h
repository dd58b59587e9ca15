// The FFmpeg audio decoder behind audio_decoder::create.
#pragma once

#include "pipeline/decoder.h"

namespace vantel {
namespace media {

class ff_audio_decoder : public audio_decoder {
public:
    // Opens the codec; throws as audio_decoder::create.
    explicit ff_audio_decoder(const audio_decoder_info& info);
};

}  // namespace media
}  // namespace vantel
