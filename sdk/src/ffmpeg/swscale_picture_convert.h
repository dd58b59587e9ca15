// vantel::media::swscale_picture_convert: the picture converter over libswscale.
#pragma once

#include "media/picture_convert.h"

namespace vantel {
namespace media {

class swscale_picture_convert : public picture_convert {
public:
    // Throws like picture_convert::create.
    swscale_picture_convert(int source_width, int source_height, int source_format, int width,
                            int height, int format, int flags);
};

}  // namespace media
}  // namespace vantel
