/*
 * Allocates FFmpeg frames for pictures and computes packed picture sizes. The SDK's pixel format
 * values are passed to FFmpeg unchanged, and the static_assert checks that the four formats
 * involved have equal values, so a mismatch fails to compile.
 */
#include "ffmpeg/ff_picture.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include "core/errors.h"

namespace vantel {
namespace media {

static_assert(int{dt_pix_fmt_yuv420p} == int{AV_PIX_FMT_YUV420P} &&
              int{dt_pix_fmt_rgb24} == int{AV_PIX_FMT_RGB24} &&
              int{dt_pix_fmt_yuvj420p} == int{AV_PIX_FMT_YUVJ420P} &&
              int{dt_pix_fmt_none} == int{AV_PIX_FMT_NONE});

AVFramePtr dt_create_decoded_frame() {
    AVFramePtr frame = make_frame_ptr(av_frame_alloc());
    if (!frame)
        BOOST_THROW_EXCEPTION(errors::bad_alloc());
    return frame;
}

AVFramePtr dt_create_picture(dt_pixel_format_t format, int width, int height) {
    AVFramePtr frame = dt_create_decoded_frame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // An alignment of 0 lets FFmpeg choose the line alignment for the current CPU.
    if (const int r = av_frame_get_buffer(frame.get(), 0); r < 0)
        VANTEL_THROW_FF_CODE(errors::unexpected(), "avpicture_alloc", r);
    return frame;
}

// An alignment of 1 means no padding between lines. For example, yuv420p at 4x2 needs 8 + 2 + 2 =
// 12 bytes.
int dt_picture_size(dt_pixel_format_t format, int width, int height) {
    return av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 1);
}

}  // namespace media
}  // namespace vantel
