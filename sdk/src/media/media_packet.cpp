#include "media/media_packet.h"

namespace vantel {
namespace media {

media_packet::~media_packet() { delete impl_; }

}  // namespace media
}  // namespace vantel
