// FFmpeg frames for decoded and converted pictures.
#pragma once

#include "ffmpeg/av_ptr.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

// An empty frame for a decoder's output. Throws errors::bad_alloc.
[[nodiscard]] AVFramePtr dt_create_decoded_frame();

// A frame with its own buffers for a picture of that format and size. Throws errors::bad_alloc
// when no frame can be made, and errors::unexpected (with "avpicture_alloc" and the error
// number) when its buffers cannot be, e.g. for a size of 0.
[[nodiscard]] AVFramePtr dt_create_picture(dt_pixel_format_t format, int width, int height);

// Bytes a packed picture of that format and size needs; negative for an invalid one.
[[nodiscard]] int dt_picture_size(dt_pixel_format_t format, int width, int height);

}  // namespace media
}  // namespace vantel
