#include "media/video_data.h"

namespace vantel {
namespace media {

video_data::~video_data() { delete impl_; }

}  // namespace media
}  // namespace vantel
