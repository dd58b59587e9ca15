/*
 * Holds a picture's width, height, pixel format and aspect ratio as fixed values behind a private
 * implementation; none can change after create(). Each create() call makes a new object, and
 * copy() builds another from a format's getters.
 */
#include "media/video_format.h"

#include "core/errors.h"

namespace vantel {
namespace media {

class video_format::Impl : public impl_base {
public:
    Impl(int width, int height, int pixel_format, AVRational ratio)
        : width(width), height(height), pixel_format(pixel_format), ratio(ratio) {}

    const int width;
    const int height;
    const int pixel_format;
    const AVRational ratio;
};

video_format::video_format(Impl* impl) : impl_(impl) {}

video_format::~video_format() { delete impl_; }

video_format_ptr video_format::create(int width, int height, int pixel_format) {
    // Without a ratio, the format gets 1:1.
    return create(width, height, pixel_format, AVRational{1, 1});
}

video_format_ptr video_format::create(int width, int height, int pixel_format, AVRational ratio) {
    return video_format_ptr(new video_format(new Impl(width, height, pixel_format, ratio)));
}

video_format_ptr video_format::copy(const video_format* other) {
    // Unlike create(), copy() checks its input and throws errors::invalid_pointer for null.
    if (!other)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    return create(other->width(), other->height(), other->pixel_format(), other->ratio());
}

int video_format::width() const { return impl_->width; }
int video_format::height() const { return impl_->height; }
int video_format::pixel_format() const { return impl_->pixel_format; }
AVRational video_format::ratio() const { return impl_->ratio; }

}  // namespace media
}  // namespace vantel
