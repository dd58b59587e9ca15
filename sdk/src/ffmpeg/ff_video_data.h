// vantel::media::ff_video_data: a picture over an FFmpeg frame.
#pragma once

#include "ffmpeg/av_ptr.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

class ff_video_data : public video_data {
public:
    // Wraps the frame without copying (shares it). Reports 4 planes whatever the format.
    ff_video_data(AVFramePtr frame, int width, int height, dt_pixel_format_t format);
    // Deep copies of another picture; they throw like dt_create_picture.
    explicit ff_video_data(const video_data::Impl& source);
    explicit ff_video_data(const video_data& source);
};

}  // namespace media
}  // namespace vantel
