/*
 * Produces the cover picture for MP3 output. A caller's picture is preferred, scaled to
 * cover_width; otherwise a thumbnail is taken from the input. Cover images are also decoded from
 * raw bytes.
 */
#include "ffmpeg/convert/cover_art.h"

#include <boost/make_shared.hpp>

#include "pipeline/input_stream.h"
#include "pipeline/media_file.h"
#include "media/picture_convert.h"

namespace vantel {
namespace media {
namespace {


video_data_ptr scale_given(const video_data_ptr& given) {
    const int w = given->width();
    const int h = given->height();
    if (w <= 0 || h <= 0)
        return {};
    // The factor scales both sides alike: 1280x720 gives a factor of 4 and so 320x180, and a
    // 160x90 picture is enlarged to 320x180.
    const double factor = w / static_cast<double>(cover_width);
    const picture_convert_ptr converter = picture_convert::create(
        w, h, given->pixel_format(), static_cast<int>(w / factor), static_cast<int>(h / factor),
        dt_pix_fmt_yuvj420p, picture_convert::bicubic);
    return converter->convert(given);
}

}  // namespace

video_data_ptr make_cover_picture(const std::string& input, const video_data_ptr& given) {
    video_data_ptr picture;
    if (given)
        picture = scale_given(given);
    // Also reached when scaling yields null, as it does for a picture with a side of zero or less.
    if (!picture)
        picture = media_file::receive_thumbnail(media_file::open(input), -1, dt_pix_fmt_yuvj420p,
                                                cover_width, 0);
    return picture;
}

video_data_ptr decode_cover_image(const std::vector<unsigned char>& bytes) {
    media_handle_ptr handle;
    // The first format whose open does not throw is kept; the empty name lets FFmpeg detect the
    // format itself.
    for (const char* format : {"", "mjpeg", "png_pipe"}) {
        try {
            // A fresh stream for every try starts at the first byte.
            handle = media_file::open(boost::make_shared<BufferInputStream>(bytes), format);
            break;
        } catch (...) {
            // Try the next way of reading the bytes.
        }
    }
    if (!handle)
        return {};
    try {
        return media_file::receive_thumbnail(handle, -1, dt_pix_fmt_yuvj420p, cover_width, 0);
    } catch (...) {
        return {};
    }
}

}  // namespace media
}  // namespace vantel
