/*
 * Converts pictures to a fixed output size and pixel format with libswscale. The scaler context is
 * built for a source geometry and rebuilt whenever a picture of another size or format arrives.
 * Results are written into one output frame that is reused across calls, and it is replaced only
 * while an earlier result still shares it.
 */
#include "ffmpeg/swscale_picture_convert.h"

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/ff_picture.h"
#include "ffmpeg/ff_video_data.h"

// The flags go to sws_getContext unchanged, so the bicubic constant must equal FFmpeg's own.
static_assert(vantel::media::picture_convert::bicubic == SWS_BICUBIC);

namespace vantel {
namespace media {
namespace {

SwsContextPtr get_context(int source_width, int source_height, int source_format, int width,
                          int height, int format, int flags) {
    SwsContextPtr context = make_sws_context_ptr(
        sws_getContext(source_width, source_height, static_cast<AVPixelFormat>(source_format),
                       width, height, static_cast<AVPixelFormat>(format), flags, nullptr, nullptr,
                       nullptr));
    if (!context)
        VANTEL_THROW_FF(picture_convert::error(), "sws_getContext");
    return context;
}

class swscale_picture_convert_impl : public picture_convert::Impl {
public:
    // picture_ reads format_, which is declared and therefore initialized before it. The output
    // frame is allocated here and reused by later calls.
    swscale_picture_convert_impl(int source_width, int source_height, int source_format,
                                 int width, int height, int format, int flags)
        : width_(width),
          height_(height),
          format_(static_cast<dt_pixel_format_t>(format)),
          flags_(flags),
          source_width_(source_width),
          source_height_(source_height),
          source_format_(source_format),
          picture_(dt_create_picture(format_, width, height)),
          context_(get_context(source_width, source_height, source_format, width, height, format,
                               flags)) {}

    video_data_ptr convert(const video_data_ptr& picture) override {
        // A null picture throws before any state changes.
        if (!picture)
            BOOST_THROW_EXCEPTION(errors::invalid_pointer());
        adapt_to(*picture);
        // A picture handed out earlier must not change under its holder.
        if (picture_.use_count() > 1)
            picture_ = dt_create_picture(format_, width_, height_);

        // sws_scale reads four source plane pointers and strides; all four entries are filled from
        // the picture.
        const std::uint8_t* planes[4];
        int lines[4];
        for (std::size_t i = 0; i < 4; ++i) {
            planes[i] = picture->plane_data(i);
            lines[i] = picture->line_size(i);
        }
        // Scales the whole source as one slice starting at row 0; a negative result is an FFmpeg
        // error code.
        const int rows = sws_scale(context_.get(), planes, lines, 0, source_height_,
                                   picture_->data, picture_->linesize);
        if (rows < 0)
            VANTEL_THROW_FF_CODE(picture_convert::error(), "sws_scale", rows);
        // The result holds picture_, so the next call allocates a new frame while the caller keeps
        // it, and reuses the frame once it is released.
        return boost::make_shared<ff_video_data>(picture_, width_, height_, format_);
    }

private:
    // The scaler reads as many rows and bytes as its source size says: rebuild it for a picture
    // of another size or format rather than read past the picture's planes.
    void adapt_to(const video_data& picture) {
        // For example, a scaler built for 640x480 that receives a 1280x720 picture is rebuilt for
        // 1280x720, and the next 1280x720 picture returns here at once.
        if (picture.width() == source_width_ && picture.height() == source_height_ &&
            picture.pixel_format() == source_format_)
            return;
        // The new context is built before the source fields change, so if get_context throws they
        // still describe the context that was kept.
        context_ = get_context(picture.width(), picture.height(), picture.pixel_format(), width_,
                               height_, format_, flags_);
        source_width_ = picture.width();
        source_height_ = picture.height();
        source_format_ = picture.pixel_format();
    }

    // Immutable after construction.
    const int width_;
    const int height_;
    const dt_pixel_format_t format_;
    // Kept so that a rebuilt scaler uses the same algorithm flags.
    const int flags_;
    // Follow the pictures given to convert().
    int source_width_;
    int source_height_;
    int source_format_;
    AVFramePtr picture_;  // shared with the last picture handed out
    SwsContextPtr context_;
};

}  // namespace

swscale_picture_convert::swscale_picture_convert(int source_width, int source_height,
                                                 int source_format, int width, int height,
                                                 int format, int flags)
    : picture_convert(new swscale_picture_convert_impl(source_width, source_height, source_format,
                                                       width, height, format, flags)) {}

picture_convert_ptr picture_convert::create(int source_width, int source_height,
                                            int source_format, int width, int height, int format,
                                            int flags) {
    return boost::make_shared<swscale_picture_convert>(source_width, source_height, source_format,
                                                       width, height, format, flags);
}

}  // namespace media
}  // namespace vantel
