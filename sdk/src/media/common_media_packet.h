// vantel::media::common_media_packet: a self-contained copy of a packet. Its payload is followed
// by FFmpeg's input padding (AV_INPUT_BUFFER_PADDING_SIZE zero bytes).
#pragma once

#include "media/media_packet.h"

namespace vantel {
namespace media {

class common_media_packet : public media_packet {
public:
    // Both throw errors::invalid_pointer for a null source and errors::bad_alloc when memory
    // runs out.
    explicit common_media_packet(const media_packet::Impl* source);
    explicit common_media_packet(const media_packet* source);
};

namespace details {
// The clone of any packet implementation.
[[nodiscard]] media_packet_ptr copy_packet(const media_packet::Impl& source);
}  // namespace details

}  // namespace media
}  // namespace vantel
