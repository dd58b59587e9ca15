/*
 * Builds packets that own a copy of another packet's fields and payload, followed by zeroed FFmpeg
 * padding, and implements cloning and side data for stored packets. clone goes through
 * copy_packet, which wraps the same implementation's contents in a new common_media_packet. Side
 * data is kept as (type, bytes) entries in insertion order.
 */
#include "media/common_media_packet.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/defs.h>
}

#include "core/errors.h"
#include "media/stored_packet.h"

namespace vantel {
namespace media {
namespace {

// Decoders read past the end of a payload in wide steps, so copies carry FFmpeg's zeroed padding.
std::uint8_t* dt_alloc(std::size_t size) {
    // Only the padding is zeroed; the payload bytes are left for the caller to fill.
    auto* block = static_cast<std::uint8_t*>(std::malloc(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!block)
        BOOST_THROW_EXCEPTION(errors::bad_alloc());
    std::memset(block + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return block;
}

class common_media_packet_impl : public details::stored_packet {
public:
    // The same template serves both a packet and a packet implementation as its source.
    template <typename Source>
    explicit common_media_packet_impl(const Source* source) {
        if (!source)
            BOOST_THROW_EXCEPTION(errors::invalid_pointer());
        copy_fields(*source);
        const std::uint8_t* data = source->data();
        // A null payload or a non-positive size leaves data_ null without allocating.
        if (data && size_ > 0) {
            data_ = dt_alloc(static_cast<std::size_t>(size_));
            std::memcpy(data_, data, static_cast<std::size_t>(size_));
        }
    }
    common_media_packet_impl(const common_media_packet_impl&) = delete;
    common_media_packet_impl& operator=(const common_media_packet_impl&) = delete;

    ~common_media_packet_impl() override { std::free(data_); }

    const std::uint8_t* data() const override { return data_; }

private:
    std::uint8_t* data_ = nullptr;  // malloc'd, padded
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

media_packet_ptr stored_packet::clone() const { return copy_packet(*this); }

std::vector<packet_side_data> stored_packet::side_data() const {
    std::vector<packet_side_data> entries;
    entries.reserve(side_data_.size());
    // The entries point into this packet's stored vectors rather than copying them, so they stay
    // valid only while the packet and its side data are unchanged.
    for (const auto& [type, bytes] : side_data_)
        entries.push_back({type, bytes.data(), bytes.size()});
    return entries;
}

void stored_packet::add_side_data(int type, const std::uint8_t* data, std::size_t size) {
    // A null pointer is allowed only with size zero, which stores an empty entry.
    if (size && !data)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    // Entries are appended, so a second entry of the same type does not replace the first.
    side_data_.emplace_back(type, std::vector<std::uint8_t>(data, data + size));
}

}  // namespace details

}  // namespace media
}  // namespace vantel
