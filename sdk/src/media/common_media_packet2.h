// The memory packet: a packet whose fields are written through its `properties` before it is
// handed on (the PPM encoder fills one with its picture bytes). A new packet has no payload,
// size 0, pts, dts, stream index, flags, duration and position 0, media type -1, valid false,
// time base and frame rate {0, 1}, and no side data.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "media/allocator.h"
#include "media/media_packet.h"

namespace vantel {
namespace media {

class media_packet_properties {
public:
    virtual void set_data(boost::shared_ptr<std::uint8_t> buffer, int size) = 0;
    // Borrow: the packet never frees `buffer`. Take: the packet releases it with its release
    // function when the last handle to the data goes. Copy: the packet allocates its own bytes
    // (a null buffer for size 0); throws errors::invalid_operation without an allocation
    // function. Other modes change nothing.
    virtual void set_data(std::uint8_t* buffer, std::size_t size, dt_own_buffer_t mode) = 0;
    virtual void set_pts(std::int64_t pts) = 0;
    virtual void set_dts(std::int64_t dts) = 0;
    virtual void set_stream_index(int index) = 0;
    virtual void set_flags(int flags) = 0;
    virtual void set_duration(int duration) = 0;
    virtual void set_position(std::int64_t position) = 0;
    virtual void set_media_type(int type) = 0;
    virtual void set_time_base(AVRational time_base) = 0;
    virtual void set_frame_rate(AVRational frame_rate) = 0;
    // Appends a copy of `size` bytes at `data` as side data of FFmpeg type `type`; throws
    // errors::invalid_pointer for null data with a size above 0.
    virtual void add_side_data(int type, const std::uint8_t* data, std::size_t size) = 0;
    virtual ~media_packet_properties() = default;
};

namespace details {
using buffer_alloc_fn = std::uint8_t* (*)(std::size_t);
using buffer_release_fn = void (*)(std::uint8_t**);

[[nodiscard]] media_packet::Impl* make_memory_packet_impl(buffer_alloc_fn alloc,
                                                          buffer_release_fn release);
// Writes into `impl`, which must be a memory packet implementation that outlives the setter.
[[nodiscard]] boost::shared_ptr<media_packet_properties> make_memory_packet_setter(
    media_packet::Impl* impl);
}  // namespace details

template <typename Allocator>
class common_media_packet2_t : public media_packet, public Allocator {
public:
    common_media_packet2_t()
        : media_packet(details::make_memory_packet_impl(Allocator::AllocBuffer,
                                                        Allocator::FreeBuffer)),
          properties(details::make_memory_packet_setter(impl_)) {}

    // Valid while this packet lives.
    const boost::shared_ptr<media_packet_properties> properties;
};

using common_media_packet2 = common_media_packet2_t<
    Allocator::DefaultArrayAllocator<unsigned char, Allocator::DefaultBufferAllocator>>;

[[nodiscard]] boost::shared_ptr<common_media_packet2> make_common_media_packet2();

}  // namespace media
}  // namespace vantel
