/*
 * Planar FIFO: one chunk queue per channel, each holding only that channel's plane, so a block's
 * planes are split apart on push and joined again on read. frames_ counts the queued frames. Every
 * plane of a block is pushed and popped with the same length, so each queue holds frames_ times
 * sample_bytes_ bytes.
 */
#include <vector>

#include "media/audio_chunk_queue.h"
#include "media/audio_fifo.h"

namespace vantel {
namespace media {
namespace details {
namespace {

class audio_buffer_planar_impl : public audio_buffer::Impl {
public:
    // sample_bytes_ is one channel's sample size; for example, FLTP stereo has 8 bytes per frame
    // over 2 channels, which gives 4.
    explicit audio_buffer_planar_impl(const audio_format* format)
        : format_(fifo_format(format)),
          sample_bytes_(static_cast<std::size_t>(format_->bytes_per_frame() / format_->channels())),
          queues_(static_cast<std::size_t>(format_->channels())) {}

    void push_back(const audio_data* block) override {
        // A null block is ignored silently, unlike in the interleaved FIFO.
        if (!block)
            return;
        check_block_format(*format_, *block);
        const auto frames = static_cast<std::size_t>(block->samples());
        // A block without samples has no valid planar size (FFmpeg reports an error for it).
        if (frames == 0 || static_cast<std::size_t>(block->size()) != frames * bytes_per_frame())
            BOOST_THROW_EXCEPTION(errors::unexpected());
        // Example with FLTP stereo and 256 frames: each plane is 1024 bytes, and plane i starts at
        // i*1024 in the 2048-byte block.
        const std::size_t line = frames * sample_bytes_;
        for (std::size_t i = 0; i < queues_.size(); ++i)
            queues_[i].push(block->data() + i * line, line);
        frames_ += frames;
    }

    audio_data_ptr read(int frames) override {
        // count never exceeds frames_, so each queue can pop a full line.
        const std::size_t count = frames > 0 ? std::min<std::size_t>(frames, frames_) : 0;
        if (count == 0)
            return boost::make_shared<audio_data_common>(format_.get(), nullptr, 0, dt_buffer_take);
        const std::size_t line = count * sample_bytes_;
        // The result places the planes one after another, plane i at i*line, which is the layout
        // push_back expects.
        std::uint8_t* bytes = audio_data_common::allocate(line * queues_.size());
        for (std::size_t i = 0; i < queues_.size(); ++i)
            queues_[i].pop(bytes + i * line, line);
        frames_ -= count;
        return boost::make_shared<audio_data_common>(format_.get(), bytes, line * queues_.size(),
                                                     dt_buffer_take);
    }

    void push_bytes(const std::uint8_t* bytes, std::size_t size) override {
        if (!bytes || size == 0)
            return;
        // Copy mode: the record never writes through the caller's pointer.
        const audio_data_common block(format_.get(), const_cast<std::uint8_t*>(bytes), size,
                                      dt_buffer_copy);
        // The record counts size divided by the frame size, rounded down, as its frames. A size
        // that is not a whole number of frames, or is below one frame, therefore fails push_back's
        // size check and throws errors::unexpected.
        push_back(&block);
    }

    audio_format_ptr format() const override { return format_; }

    std::size_t samples() const override { return frames_; }

private:
    std::size_t bytes_per_frame() const { return sample_bytes_ * queues_.size(); }

    const audio_format_ptr format_;
    const std::size_t sample_bytes_;
    std::vector<audio_chunk_queue> queues_;
    std::size_t frames_ = 0;
};

}  // namespace

audio_buffer::Impl* make_planar_fifo(const audio_format* format) {
    return new audio_buffer_planar_impl(format);
}

}  // namespace details
}  // namespace media
}  // namespace vantel
