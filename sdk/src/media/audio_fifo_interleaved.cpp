/*
 * Interleaved FIFO: each pushed block is checked against the FIFO's format, and its bytes are
 * queued whole in one chunk queue. Each read hands back the requested frames as a new owned record
 * of that format. samples reports the unread bytes divided by the frame size.
 */
#include <algorithm>

#include "media/audio_chunk_queue.h"
#include "media/audio_fifo.h"

namespace vantel {
namespace media {
namespace details {
namespace {

class audio_buffer_same_format_impl : public audio_buffer::Impl {
public:
    explicit audio_buffer_same_format_impl(const audio_format* format)
        : format_(fifo_format(format)) {}

    void push_back(const audio_data* block) override {
        // Unlike the planar FIFO, this one throws for a null block.
        if (!block)
            BOOST_THROW_EXCEPTION(errors::invalid_pointer());
        check_block_format(*format_, *block);
        queue_.push(block->data(), static_cast<std::size_t>(block->size()));
    }

    audio_data_ptr read(int frames) override {
        // Example with S16 stereo (4 bytes per frame): read(100) wants 400 bytes, and with 250
        // bytes unread it returns 250. Zero or negative frames give an empty record with a null
        // block.
        const std::size_t wanted =
            frames > 0 ? static_cast<std::size_t>(frames) * bytes_per_frame() : 0;
        const std::size_t n = std::min(wanted, queue_.unread());
        std::uint8_t* bytes = n ? audio_data_common::allocate(n) : nullptr;
        queue_.pop(bytes, n);
        return boost::make_shared<audio_data_common>(format_.get(), bytes, n, dt_buffer_take);
    }

    void push_bytes(const std::uint8_t* bytes, std::size_t size) override {
        // Raw bytes skip the format check; a null pointer is ignored.
        if (bytes)
            queue_.push(bytes, size);
    }

    audio_format_ptr format() const override { return format_; }

    std::size_t samples() const override { return queue_.unread() / bytes_per_frame(); }

private:
    std::size_t bytes_per_frame() const {
        return static_cast<std::size_t>(format_->bytes_per_frame());
    }

    const audio_format_ptr format_;
    audio_chunk_queue queue_;
};

}  // namespace

audio_buffer::Impl* make_interleaved_fifo(const audio_format* format) {
    return new audio_buffer_same_format_impl(format);
}

}  // namespace details
}  // namespace media
}  // namespace vantel
