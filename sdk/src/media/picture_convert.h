// vantel::media::picture_convert: scales a picture and changes its pixel format.
// No lock: one thread at a time.
#pragma once

#include <boost/shared_ptr.hpp>

#include "core/errors.h"
#include "core/interface_base.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

class picture_convert;
using picture_convert_ptr = boost::shared_ptr<picture_convert>;

class picture_convert : interface_base {
public:
    class Impl : public impl_base {
    public:
        [[nodiscard]] virtual video_data_ptr convert(const video_data_ptr& picture) = 0;
    };

    struct error : virtual errors::error {};

    // Scaling flags are FFmpeg's SWS_* values; every caller scales with bicubic. Defined in
    // vantel_ffmpeg.
    static constexpr int bicubic = 4;  // SWS_BICUBIC, checked where swscale is included
    // Throws error (with "sws_getContext") when FFmpeg cannot convert between the two, and
    // errors::unexpected when the destination picture cannot be allocated.
    [[nodiscard]] static picture_convert_ptr create(int source_width, int source_height,
                                                    int source_format, int width, int height,
                                                    int format, int flags);

    virtual ~picture_convert();

    // The picture in the destination size and format. A picture of another size or format than
    // the converter was made for is accepted: the converter adapts to it. The result stays valid
    // after the converter is gone and is not changed by later calls. Throws
    // errors::invalid_pointer for an empty handle and error when FFmpeg fails.
    [[nodiscard]] video_data_ptr convert(const video_data_ptr& picture) {
        return impl_->convert(picture);
    }

protected:
    explicit picture_convert(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
