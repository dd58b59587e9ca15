// vantel::media::details::stored_packet: the fields and getters shared by the packet
// implementations that keep their own copy of every field (the copied packet and the memory
// packet). Each keeps its payload its own way and answers data() for it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "media/av_rational.h"
#include "media/media_packet.h"

namespace vantel {
namespace media {
namespace details {

class stored_packet : public media_packet::Impl {
public:
    std::int64_t pts() const override { return pts_; }
    std::int64_t dts() const override { return dts_; }
    int size() const override { return size_; }
    int stream_index() const override { return stream_index_; }
    int flags() const override { return flags_; }
    int duration() const override { return duration_; }
    std::int64_t position() const override { return position_; }
    int media_type() const override { return media_type_; }
    bool valid() const override { return valid_; }
    media_packet_ptr clone() const override;
    AVRational time_base() const override { return time_base_; }
    AVRational frame_rate() const override { return frame_rate_; }
    // Points into this packet's own copies; valid while it lives and gains no side data.
    std::vector<packet_side_data> side_data() const override;

protected:
    // Everything but the payload, from `source`.
    template <typename Source>
    void copy_fields(const Source& source) {
        size_ = source.size();
        pts_ = source.pts();
        dts_ = source.dts();
        stream_index_ = source.stream_index();
        flags_ = source.flags();
        duration_ = source.duration();
        position_ = source.position();
        media_type_ = source.media_type();
        valid_ = source.valid();
        time_base_ = source.time_base();
        frame_rate_ = source.frame_rate();
        for (const packet_side_data& entry : source.side_data())
            add_side_data(entry.type, entry.data, entry.size);
    }
    // Throws errors::invalid_pointer for null data with a size above 0.
    void add_side_data(int type, const std::uint8_t* data, std::size_t size);

    std::int64_t pts_ = 0;
    std::int64_t dts_ = 0;
    int size_ = 0;
    int stream_index_ = 0;
    int flags_ = 0;
    int duration_ = 0;
    std::int64_t position_ = 0;
    int media_type_ = -1;
    bool valid_ = false;
    AVRational time_base_ = dt_unset_rational;
    AVRational frame_rate_ = dt_unset_rational;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> side_data_;
};

}  // namespace details
}  // namespace media
}  // namespace vantel
