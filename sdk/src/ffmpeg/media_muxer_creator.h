// Muxers made by format identifier: "ffmpeg/mp3", "ffmpeg/ogg" and "ffmpeg/ipod" (tokens after
// the second "/" are ignored) write containers through FFmpeg; "vantel/ppm" concatenates the
// packets' payloads into a raw file. Identifiers come from option maps, so no other FFmpeg muxer
// can be reached through here.
#pragma once

#include <string>
#include <vector>

#include "core/errors.h"
#include "pipeline/media_muxer.h"

namespace vantel {
namespace media {

class media_muxer_creator {
public:
    struct error_invalid_format : virtual errors::error {};

    // `codec_contexts`: the AVCodecContext* of the encoders feeding the muxer, stream 0 first,
    // not owned; they must stay valid until the muxer is opened. Create the muxer before the
    // encoders are opened (it may set their global-header flag).
    // Throws error_invalid_format for any other identifier, media_muxer::error_create_file when
    // the raw file cannot be created, and the FFmpeg muxer's errors.
    [[nodiscard]] static media_muxer_ptr create(const std::string& format, const std::string& path,
                                                std::vector<void*> codec_contexts);
    [[nodiscard]] static media_muxer_ptr create(const std::string& format, const std::string& path);
};

}  // namespace media
}  // namespace vantel
