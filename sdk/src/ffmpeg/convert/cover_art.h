// Cover pictures for the converter's MP3 output. Called on the conversion's thread.
#pragma once

#include <string>
#include <vector>

#include "media/video_data.h"

namespace vantel {
namespace media {

constexpr int cover_width = 320;

// `given` scaled to 320 pixels wide (height keeping the aspect ratio, rounded down) in YUVJ420P;
// without `given`, or when it cannot be scaled, one picture from the middle of the input's video
// (or its attached picture). Null when the input has no picture. Throws what opening and
// decoding the input throw.
[[nodiscard]] video_data_ptr make_cover_picture(const std::string& input,
                                                const video_data_ptr& given);

// A picture from encoded image bytes (anything FFmpeg detects, else MJPEG, else PNG), 320 pixels
// wide in YUVJ420P; null when the bytes are no picture. Never throws.
[[nodiscard]] video_data_ptr decode_cover_image(const std::vector<unsigned char>& bytes);

}  // namespace media
}  // namespace vantel
