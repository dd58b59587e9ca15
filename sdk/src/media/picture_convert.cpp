#include "media/picture_convert.h"

namespace vantel {
namespace media {

picture_convert::~picture_convert() { delete impl_; }

}  // namespace media
}  // namespace vantel
