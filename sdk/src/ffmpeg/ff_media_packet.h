// vantel::media::ff_media_packet: a packet over an FFmpeg packet, shared rather than copied.
// Its clone takes a new reference to the same payload (FFmpeg copies a payload that is not
// reference-counted, with padding).
#pragma once

#include "ffmpeg/av_ptr.h"
#include "media/media_packet.h"

namespace vantel {
namespace media {

class ff_media_packet : public media_packet {
public:
    // Left-out arguments: media type -1, time base and frame rate {0, 1}. The packet must not be
    // empty (errors::invalid_pointer).
    explicit ff_media_packet(AVPacketPtr packet, int media_type = -1,
                             AVRational time_base = dt_unset_rational,
                             AVRational frame_rate = dt_unset_rational);
};

// Adds a copy of every side data entry of `source` to `target` (not null), so a decoder trims
// the priming and padding the demuxer marked and a muxer learns the encoder's delay. Throws
// errors::bad_alloc ("av_packet_new_side_data") when memory runs out.
void dt_copy_side_data(const media_packet& source, AVPacket* target);

}  // namespace media
}  // namespace vantel
