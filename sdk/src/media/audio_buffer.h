// vantel::media::audio_buffer: the SDK's sample FIFO. Blocks (or raw bytes) go in at one end and
// come out in blocks of any number of sample frames. Converters and filters are audio buffers
// too. No lock: one thread at a time uses a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "media/audio_data.h"
#include "media/audio_format.h"
#include "core/errors.h"
#include "core/interface_base.h"

namespace vantel {
namespace media {

class audio_buffer;
using audio_buffer_ptr = boost::shared_ptr<audio_buffer>;

class audio_buffer : interface_base {
public:
    class Impl : public impl_base {
    public:
        virtual void push_back(const audio_data* block) = 0;
        [[nodiscard]] virtual audio_data_ptr read(int frames) = 0;
        virtual void push_bytes(const std::uint8_t* bytes, std::size_t size) = 0;
        [[nodiscard]] virtual audio_format_ptr format() const = 0;
        [[nodiscard]] virtual std::size_t samples() const = 0;
    };

    struct invalid_format : virtual errors::error {
        invalid_format() { set_message("Invalid audio format"); }
    };

    // Kind 0: a FIFO for `format` (planar or interleaved by its code). Any other kind: empty.
    // Throws like the audio_buffer_same_format constructor.
    [[nodiscard]] static audio_buffer_ptr create(int kind, const audio_format* format);

    virtual ~audio_buffer();

    // Copies the block. Throws invalid_format when its sample format, rate or channels (or its
    // layout, when both sides give one) differ from the buffer's; the buffer is then unchanged.
    void push_back(const audio_data* block) { impl_->push_back(block); }
    void push_back(const audio_data_ptr& block) { impl_->push_back(block.get()); }
    // Up to `frames` frames; a block of 0 samples (never an empty handle) when nothing is held.
    [[nodiscard]] audio_data_ptr read(int frames) { return impl_->read(frames); }
    // Bytes already in the buffer's format.
    void push_bytes(const std::uint8_t* bytes, std::size_t size) { impl_->push_bytes(bytes, size); }
    // The format of the samples the buffer hands out.
    [[nodiscard]] audio_format_ptr format() const { return impl_->format(); }
    // Frames that read() can hand out now.
    [[nodiscard]] std::size_t samples() const { return impl_->samples(); }

protected:
    explicit audio_buffer(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

// The plain FIFO: one queue per channel for planar formats, one queue otherwise.
// Throws errors::invalid_pointer for a null format and invalid_format for one without a frame
// size (unknown sample format or no channels).
class audio_buffer_same_format : public audio_buffer {
public:
    explicit audio_buffer_same_format(const audio_format* format);
};

}  // namespace media
}  // namespace vantel
