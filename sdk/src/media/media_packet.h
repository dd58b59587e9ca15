// vantel::media::media_packet: one compressed packet. Timestamps and duration count the packet's
// own time_base; pts and dts are dt_no_ts when unset. A packet is used by one thread at a time;
// handles may move between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "media/av_rational.h"
#include "core/interface_base.h"
#include "media/media_types.h"

namespace vantel {
namespace media {

class media_packet;
using media_packet_ptr = boost::shared_ptr<media_packet>;

// One entry of a packet's side data: FFmpeg's AVPacketSideDataType and its bytes, which stay
// valid while the packet lives. Decoders read priming and padding to trim from it, muxers the
// encoder's delay.
struct packet_side_data {
    int type = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

class media_packet : interface_base {
public:
    class Impl : public impl_base {
    public:
        [[nodiscard]] virtual std::int64_t pts() const = 0;
        [[nodiscard]] virtual std::int64_t dts() const = 0;
        [[nodiscard]] virtual const std::uint8_t* data() const = 0;
        [[nodiscard]] virtual int size() const = 0;
        [[nodiscard]] virtual int stream_index() const = 0;
        [[nodiscard]] virtual int flags() const = 0;
        [[nodiscard]] virtual int duration() const = 0;
        [[nodiscard]] virtual std::int64_t position() const = 0;
        // FFmpeg media type of the packet's stream; -1 when unknown.
        [[nodiscard]] virtual int media_type() const = 0;
        [[nodiscard]] virtual bool valid() const = 0;
        // An independent packet that stays valid after this one goes.
        [[nodiscard]] virtual media_packet_ptr clone() const = 0;
        [[nodiscard]] virtual AVRational time_base() const = 0;
        [[nodiscard]] virtual AVRational frame_rate() const = 0;
        [[nodiscard]] virtual std::vector<packet_side_data> side_data() const = 0;
    };

    virtual ~media_packet();

    [[nodiscard]] std::int64_t pts() const { return impl_->pts(); }
    [[nodiscard]] std::int64_t dts() const { return impl_->dts(); }
    // Null when the packet has no payload.
    [[nodiscard]] const std::uint8_t* data() const { return impl_->data(); }
    [[nodiscard]] int size() const { return impl_->size(); }
    [[nodiscard]] int stream_index() const { return impl_->stream_index(); }
    // FFmpeg packet flags (bit 0: key frame).
    [[nodiscard]] int flags() const { return impl_->flags(); }
    [[nodiscard]] int duration() const { return impl_->duration(); }
    // Byte position in the input; -1 when unknown.
    [[nodiscard]] std::int64_t position() const { return impl_->position(); }
    [[nodiscard]] int media_type() const { return impl_->media_type(); }
    [[nodiscard]] bool valid() const { return impl_->valid(); }
    // The copy's payload is followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes, so decoders may
    // read it directly. Throws errors::bad_alloc when memory runs out.
    [[nodiscard]] media_packet_ptr clone() const { return impl_->clone(); }
    // {0, 1} when never set.
    [[nodiscard]] AVRational time_base() const { return impl_->time_base(); }
    [[nodiscard]] AVRational frame_rate() const { return impl_->frame_rate(); }
    // In the order the packet holds them; empty when there are none. Clones carry their own
    // copy.
    [[nodiscard]] std::vector<packet_side_data> side_data() const { return impl_->side_data(); }

protected:
    explicit media_packet(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
