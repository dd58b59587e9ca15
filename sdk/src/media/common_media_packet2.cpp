/*
 * Builds the memory packet: an implementation that stores every field itself and keeps its payload
 * in a shared pointer, plus a setter that writes those fields. The header's packet template first
 * passes its allocator's functions to make_memory_packet_impl and hands the result to
 * media_packet, which deletes it. It then passes the same pointer to make_memory_packet_setter, so
 * the setter is valid only while that packet lives. Raw buffers given to the setter become shared
 * pointers whose deleter follows the ownership mode.
 */
#include "media/common_media_packet2.h"

#include <cstring>
#include <utility>
#include <vector>

#include "media/common_media_packet.h"
#include "core/errors.h"
#include "media/stored_packet.h"

namespace vantel {
namespace media {
namespace {

class common_media_packet2_impl : public details::stored_packet {
public:
    common_media_packet2_impl(details::buffer_alloc_fn alloc, details::buffer_release_fn release)
        : alloc_(alloc), release_(release) {}

    const std::uint8_t* data() const override { return data_.get(); }

    // Holds a reference and writes straight into the packet's fields, so each call takes effect at
    // once.
    class setter : public media_packet_properties {
    public:
        explicit setter(common_media_packet2_impl& packet) : p_(packet) {}

        // The size is stored as given and is not checked against the buffer.
        void set_data(boost::shared_ptr<std::uint8_t> buffer, int size) override {
            p_.data_ = std::move(buffer);
            p_.size_ = size;
        }
        void set_data(std::uint8_t* buffer, std::size_t size, dt_own_buffer_t mode) override;
        void set_pts(std::int64_t pts) override { p_.pts_ = pts; }
        void set_dts(std::int64_t dts) override { p_.dts_ = dts; }
        void set_stream_index(int index) override { p_.stream_index_ = index; }
        void set_flags(int flags) override { p_.flags_ = flags; }
        void set_duration(int duration) override { p_.duration_ = duration; }
        void set_position(std::int64_t position) override { p_.position_ = position; }
        void set_media_type(int type) override { p_.media_type_ = type; }
        void set_time_base(AVRational time_base) override { p_.time_base_ = time_base; }
        void set_frame_rate(AVRational frame_rate) override { p_.frame_rate_ = frame_rate; }
        void add_side_data(int type, const std::uint8_t* data, std::size_t size) override {
            p_.add_side_data(type, data, size);
        }

    private:
        common_media_packet2_impl& p_;
    };

private:
    boost::shared_ptr<std::uint8_t> data_;
    const details::buffer_alloc_fn alloc_;
    const details::buffer_release_fn release_;
};

void common_media_packet2_impl::setter::set_data(std::uint8_t* buffer, std::size_t size,
                                                 dt_own_buffer_t mode) {
    // The release function is copied into the deleter, so freeing the bytes later does not touch
    // the packet, which may already be gone.
    const details::buffer_release_fn release = p_.release_;
    // The release function receives the address of a local copy of the pointer, not of the
    // packet's field.
    auto releasing = [release](std::uint8_t* bytes) {
        if (release)
            release(&bytes);
    };
    boost::shared_ptr<std::uint8_t> shared;
    switch (mode) {
    case dt_buffer_borrow:
        // A no-op deleter, so dropping the last handle leaves the caller's block alone.
        shared.reset(buffer, [](std::uint8_t*) {});
        break;
    case dt_buffer_take:
        shared.reset(buffer, releasing);
        break;
    case dt_buffer_copy:
        // Copying needs an allocation function, and this is checked even when size is 0.
        if (!p_.alloc_)
            BOOST_THROW_EXCEPTION(errors::invalid_operation());
        if (size && !buffer)
            BOOST_THROW_EXCEPTION(errors::invalid_pointer());
        // For size 0 the handle stays empty, so data() returns null and size() returns 0.
        if (size) {
            std::uint8_t* copy = p_.alloc_(size);
            std::memcpy(copy, buffer, size);
            shared.reset(copy, releasing);
        }
        break;
    // An unknown mode returns before set_data, leaving payload and size unchanged.
    default:
        return;
    }
    set_data(std::move(shared), static_cast<int>(size));
}

}  // namespace

namespace details {

media_packet::Impl* make_memory_packet_impl(buffer_alloc_fn alloc, buffer_release_fn release) {
    return new common_media_packet2_impl(alloc, release);
}

boost::shared_ptr<media_packet_properties> make_memory_packet_setter(media_packet::Impl* impl) {
    // Valid only when `impl` came from make_memory_packet_impl; any other implementation makes
    // this cast undefined.
    return boost::make_shared<common_media_packet2_impl::setter>(
        *static_cast<common_media_packet2_impl*>(impl));
}

}  // namespace details

boost::shared_ptr<common_media_packet2> make_common_media_packet2() {
    return boost::make_shared<common_media_packet2>();
}

}  // namespace media
}  // namespace vantel
