#include "media/audio_convert.h"

namespace vantel {
namespace media {

// Returns everything the buffer holds, including samples left over from earlier pushes, not just
// this block.
audio_data_ptr audio_convert::convert(const audio_data* block) {
    push_back(block);
    return read(static_cast<int>(samples()));
}

}  // namespace media
}  // namespace vantel
