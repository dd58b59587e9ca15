// vantel::media::video_format: a picture size and pixel format. Never changes once made.
#pragma once

#include <boost/shared_ptr.hpp>

#include "media/av_rational.h"
#include "core/interface_base.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

class video_format;
using video_format_ptr = boost::shared_ptr<video_format>;

class video_format : interface_base {
public:
    class Impl;

    // Ratio 1/1.
    [[nodiscard]] static video_format_ptr create(int width, int height, int pixel_format);
    [[nodiscard]] static video_format_ptr create(int width, int height, int pixel_format,
                                                 AVRational ratio);
    // Throws errors::invalid_pointer for null.
    [[nodiscard]] static video_format_ptr copy(const video_format* other);

    ~video_format();

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    [[nodiscard]] int pixel_format() const;
    [[nodiscard]] AVRational ratio() const;

private:
    explicit video_format(Impl* impl);

    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
