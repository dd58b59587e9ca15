/*
 * Wraps an FFmpeg packet, together with its stream's media type, time base and frame rate, behind
 * the media_packet interface. The accessors read the packet's own fields, side data is exposed as
 * views into the packet's buffers, and clone makes a second packet over the same payload.
 * dt_copy_side_data goes the other way: it turns any media_packet's side data back into FFmpeg
 * side data on a target packet.
 */
#include "ffmpeg/ff_media_packet.h"

#include <cstring>

#include "core/errors.h"

namespace vantel {
namespace media {
namespace {

class ff_media_packet_impl : public media_packet::Impl {
public:
    ff_media_packet_impl(AVPacketPtr packet, int media_type, AVRational time_base,
                         AVRational frame_rate)
        : packet_(std::move(packet)),
          media_type_(media_type),
          time_base_(time_base),
          frame_rate_(frame_rate) {
        // Every accessor below dereferences packet_ without checking, so a null packet is refused
        // once, here.
        if (!packet_)
            BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    }

    std::int64_t pts() const override { return packet_->pts; }
    std::int64_t dts() const override { return packet_->dts; }
    const std::uint8_t* data() const override { return packet_->data; }
    int size() const override { return packet_->size; }
    int stream_index() const override { return packet_->stream_index; }
    int flags() const override { return packet_->flags; }
    // FFmpeg keeps the duration as a 64-bit value, and the cast narrows it to int.
    int duration() const override { return static_cast<int>(packet_->duration); }
    std::int64_t position() const override { return packet_->pos; }
    int media_type() const override { return media_type_; }
    // Always true, because construction already refused a null packet.
    bool valid() const override { return true; }
    AVRational time_base() const override { return time_base_; }
    AVRational frame_rate() const override { return frame_rate_; }
    // Each entry points into this packet's own side data, so it is usable only while this object
    // lives. A packet with no side data gives an empty vector.
    std::vector<packet_side_data> side_data() const override {
        std::vector<packet_side_data> entries;
        entries.reserve(static_cast<std::size_t>(packet_->side_data_elems));
        for (int i = 0; i < packet_->side_data_elems; ++i) {
            const AVPacketSideData& entry = packet_->side_data[i];
            entries.push_back({entry.type, entry.data, entry.size});
        }
        return entries;
    }

    // The copy keeps this packet's stream traits.
    media_packet_ptr clone() const override {
        AVPacketPtr copy = make_packet_ptr(av_packet_alloc());
        if (!copy)
            VANTEL_THROW_FF(errors::bad_alloc(), "av_packet_alloc");
        // FFmpeg gives an empty packet a buffer of padding only; a copy of nothing stays null.
        const int r = packet_->data ? av_packet_ref(copy.get(), packet_.get())
                                    : av_packet_copy_props(copy.get(), packet_.get());
        // r comes from whichever of the two calls ran.
        if (r < 0)
            VANTEL_THROW_FF_CODE(errors::bad_alloc(), "av_packet_ref", r);
        return boost::make_shared<ff_media_packet>(std::move(copy), media_type_, time_base_,
                                                   frame_rate_);
    }

private:
    // Fixed at construction; the same media type, time base and frame rate are handed on to
    // clones.
    const AVPacketPtr packet_;
    const int media_type_;
    const AVRational time_base_;
    const AVRational frame_rate_;
};

}  // namespace

// Each entry gets a new buffer on target and is copied into it, so target shares no memory with
// source.
void dt_copy_side_data(const media_packet& source, AVPacket* target) {
    for (const packet_side_data& entry : source.side_data()) {
        std::uint8_t* bytes = av_packet_new_side_data(
            target, static_cast<AVPacketSideDataType>(entry.type), entry.size);
        if (!bytes)
            VANTEL_THROW_FF(errors::bad_alloc(), "av_packet_new_side_data");
        // An empty entry is not copied: it may have no data pointer.
        if (entry.size > 0)
            std::memcpy(bytes, entry.data, entry.size);
    }
}

// Ownership of the new impl passes to the media_packet base.
ff_media_packet::ff_media_packet(AVPacketPtr packet, int media_type, AVRational time_base,
                                 AVRational frame_rate)
    : media_packet(new ff_media_packet_impl(std::move(packet), media_type, time_base, frame_rate)) {}

}  // namespace media
}  // namespace vantel
