/*
 * Backs ff_video_data with an FFmpeg frame. The frame constructor shares the AVFramePtr it is
 * given. The copy constructors allocate a fresh picture with dt_create_picture and copy the
 * source's first four planes into it with av_image_copy, so the result does not depend on the
 * source's buffers. clone runs through that copy path.
 */
#include "ffmpeg/ff_video_data.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include "core/errors.h"
#include "ffmpeg/ff_picture.h"

namespace vantel {
namespace media {
namespace {

class ff_video_data_impl : public video_data::Impl {
public:
    // size_ comes from the format and dimensions, not from the frame's line sizes. A null frame
    // throws only after the members have been initialized.
    ff_video_data_impl(AVFramePtr frame, int width, int height, dt_pixel_format_t format)
        : frame_(std::move(frame)),
          width_(width),
          height_(height),
          format_(format),
          size_(dt_picture_size(format, width, height)) {
        if (!frame_)
            BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    }

    // Works for any source that exposes the picture accessors, both a video_data and a
    // video_data::Impl.
    template <typename Source>
    explicit ff_video_data_impl(const Source& source)
        : ff_video_data_impl(copy_picture(source), source.width(), source.height(),
                             source.pixel_format()) {}

    int width() const override { return width_; }
    int height() const override { return height_; }
    dt_pixel_format_t pixel_format() const override { return format_; }
    std::uint8_t* data() const override { return frame_->data[0]; }
    int size() const override { return size_; }
    int planes_count() const override { return planes_count_; }
    // A plane index past FFmpeg's data pointers gives null here and 0 from line_size.
    std::uint8_t* plane_data(std::size_t plane) const override {
        return plane < AV_NUM_DATA_POINTERS ? frame_->data[plane] : nullptr;
    }
    int line_size(std::size_t plane) const override {
        return plane < AV_NUM_DATA_POINTERS ? frame_->linesize[plane] : 0;
    }
    // A deep copy through the Impl copy constructor, never a second share of frame_.
    video_data_ptr clone() const override { return boost::make_shared<ff_video_data>(*this); }

private:
    template <typename Source>
    static AVFramePtr copy_picture(const Source& source) {
        // Only the first four planes and line sizes are copied, whatever the format.
        AVFramePtr copy = dt_create_picture(source.pixel_format(), source.width(), source.height());
        const std::uint8_t* planes[4];
        int lines[4];
        for (std::size_t i = 0; i < 4; ++i) {
            planes[i] = source.plane_data(i);
            lines[i] = source.line_size(i);
        }
        av_image_copy(copy->data, copy->linesize, planes, lines,
                      static_cast<AVPixelFormat>(source.pixel_format()), source.width(),
                      source.height());
        return copy;
    }

    const AVFramePtr frame_;
    const int width_;
    const int height_;
    const dt_pixel_format_t format_;
    // Reported as 4 whatever the pixel format.
    const int planes_count_ = 4;
    const int size_;
};

}  // namespace

ff_video_data::ff_video_data(AVFramePtr frame, int width, int height, dt_pixel_format_t format)
    : video_data(new ff_video_data_impl(std::move(frame), width, height, format)) {}

ff_video_data::ff_video_data(const video_data::Impl& source)
    : video_data(new ff_video_data_impl(source)) {}

ff_video_data::ff_video_data(const video_data& source)
    : video_data(new ff_video_data_impl(source)) {}

}  // namespace media
}  // namespace vantel
