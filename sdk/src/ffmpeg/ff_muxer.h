// vantel::media::ff_simple_media_muxer: writes encoders' packets into a container file through
// libavformat, one output stream per codec context, in the given order.
#pragma once

#include <string>
#include <vector>

#include "pipeline/media_muxer.h"

namespace vantel {
namespace media {

class ff_simple_media_muxer : public media_muxer {
public:
    // `muxer_name`: an FFmpeg muxer short name ("mp3", "ogg", "ipod"). `codec_contexts`: the
    // encoders' AVCodecContext*, not owned, valid until `open`; for a container that wants global
    // headers their global-header flag is set here, so construct before opening the encoders.
    // Throws media_muxer::error_invalid_format for a name FFmpeg does not know, media_muxer::error
    // when the context or a stream cannot be made.
    // After construction: set_options / set_metadata (optional), open, write_packet..., close.
    // set_options applies the option-map keys of the group "muxer" (ffmpeg/ff_options.h).
    // Operations after close throw media_muxer::error, except close, which does nothing.
    ff_simple_media_muxer(const std::string& muxer_name, const std::string& path,
                          std::vector<void*> codec_contexts);
};

}  // namespace media
}  // namespace vantel
