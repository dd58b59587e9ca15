#include "media/common_media_packet.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/defs.h>
}

#include "core/errors.h"

namespace vantel {
namespace media {
namespace {

// Decoders read past the end of a payload in wide steps, so copies carry FFmpeg's zeroed padding.
std::uint8_t* dt_alloc(std::size_t size) {
    auto* block = static_cast<std::uint8_t*>(std::malloc(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!block)
        BOOST_THROW_EXCEPTION(errors::bad_alloc());
    std::memset(block + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return block;
}

class common_media_packet_impl : public media_packet::Impl {
public:
    template <typename Source>
    explicit common_media_packet_impl(const Source* source) {
        if (!source)
            BOOST_THROW_EXCEPTION(errors::invalid_pointer());
        const int size = source->size();
        const std::uint8_t* data = source->data();
        if (data && size > 0) {
            data_ = dt_alloc(static_cast<std::size_t>(size));
            std::memcpy(data_, data, static_cast<std::size_t>(size));
        }
        size_ = size;
        pts_ = source->pts();
        dts_ = source->dts();
        stream_index_ = source->stream_index();
        flags_ = source->flags();
        duration_ = source->duration();
        position_ = source->position();
        media_type_ = source->media_type();
        valid_ = source->valid();
        time_base_ = source->time_base();
        frame_rate_ = source->frame_rate();
        for (const packet_side_data& entry : source->side_data())
            side_data_.emplace_back(entry.type,
                                    std::vector<std::uint8_t>(entry.data, entry.data + entry.size));
    }

    ~common_media_packet_impl() override {
        valid_ = false;
        std::free(data_);
    }

    std::int64_t pts() const override { return pts_; }
    std::int64_t dts() const override { return dts_; }
    const std::uint8_t* data() const override { return data_; }
    int size() const override { return size_; }
    int stream_index() const override { return stream_index_; }
    int flags() const override { return flags_; }
    int duration() const override { return duration_; }
    std::int64_t position() const override { return position_; }
    int media_type() const override { return media_type_; }
    bool valid() const override { return valid_; }
    media_packet_ptr clone() const override { return details::copy_packet(*this); }
    AVRational time_base() const override { return time_base_; }
    AVRational frame_rate() const override { return frame_rate_; }
    std::vector<packet_side_data> side_data() const override {
        std::vector<packet_side_data> entries;
        entries.reserve(side_data_.size());
        for (const auto& [type, bytes] : side_data_)
            entries.push_back({type, bytes.data(), bytes.size()});
        return entries;
    }

private:
    std::int64_t pts_ = 0;
    std::int64_t dts_ = 0;
    std::uint8_t* data_ = nullptr;  // malloc'd, padded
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

}  // namespace

common_media_packet::common_media_packet(const media_packet::Impl* source)
    : media_packet(new common_media_packet_impl(source)) {}

common_media_packet::common_media_packet(const media_packet* source)
    : media_packet(new common_media_packet_impl(source)) {}

namespace details {
media_packet_ptr copy_packet(const media_packet::Impl& source) {
    return boost::make_shared<common_media_packet>(&source);
}
}  // namespace details

}  // namespace media
}  // namespace vantel
