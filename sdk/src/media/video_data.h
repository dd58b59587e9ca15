// vantel::media::video_data: one decoded or converted picture. A picture is used by one thread
// at a time; handles may move between threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "core/interface_base.h"

namespace vantel {
namespace media {

// Values are FFmpeg's AVPixelFormat numbers.
enum dt_pixel_format_t : int {
    dt_pix_fmt_none = -1,
    dt_pix_fmt_yuv420p = 0,
    dt_pix_fmt_rgb24 = 2,
    dt_pix_fmt_yuvj420p = 12,
};

class video_data;
using video_data_ptr = boost::shared_ptr<video_data>;

class video_data : interface_base {
public:
    class Impl : public impl_base {
    public:
        [[nodiscard]] virtual int width() const = 0;
        [[nodiscard]] virtual int height() const = 0;
        [[nodiscard]] virtual dt_pixel_format_t pixel_format() const = 0;
        [[nodiscard]] virtual std::uint8_t* data() const = 0;
        [[nodiscard]] virtual int size() const = 0;
        [[nodiscard]] virtual int planes_count() const = 0;
        [[nodiscard]] virtual std::uint8_t* plane_data(std::size_t plane) const = 0;
        [[nodiscard]] virtual int line_size(std::size_t plane) const = 0;
        [[nodiscard]] virtual video_data_ptr clone() const = 0;
    };

    virtual ~video_data();

    [[nodiscard]] int width() const { return impl_->width(); }
    [[nodiscard]] int height() const { return impl_->height(); }
    [[nodiscard]] dt_pixel_format_t pixel_format() const { return impl_->pixel_format(); }
    // The first plane.
    [[nodiscard]] std::uint8_t* data() const { return impl_->data(); }
    // Bytes a packed picture of this format and size needs.
    [[nodiscard]] int size() const { return impl_->size(); }
    [[nodiscard]] int planes_count() const { return impl_->planes_count(); }
    // Planes 0 to 7; null (and line size 0) past them or where the format has no such plane.
    [[nodiscard]] std::uint8_t* plane_data(std::size_t plane) const { return impl_->plane_data(plane); }
    [[nodiscard]] int line_size(std::size_t plane) const { return impl_->line_size(plane); }
    // A deep copy. Throws errors::bad_alloc or errors::unexpected when memory runs out.
    [[nodiscard]] video_data_ptr clone() const { return impl_->clone(); }

protected:
    explicit video_data(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
