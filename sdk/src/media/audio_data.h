// vantel::media::audio_data: one block of decoded samples with the description of its format.
// A block is used by one thread at a time; handles may move between threads. A planar block
// holds its planes one after the other with no padding (FFmpeg's layout for alignment 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "media/audio_format.h"
#include "core/interface_base.h"
#include "media/media_types.h"

namespace vantel {
namespace media {

class audio_data;
class audio_decoder_info;
using audio_data_ptr = boost::shared_ptr<audio_data>;

class audio_data : interface_base {
public:
    class Impl : public impl_base {
    public:
        [[nodiscard]] virtual const std::uint8_t* data() const = 0;
        // Interleaved blocks only: the sample of `channel` in `frame`.
        [[nodiscard]] virtual std::uint8_t* sample_ptr(int channel, int frame) = 0;
        [[nodiscard]] virtual int size() const = 0;
        [[nodiscard]] virtual std::int64_t bytes_per_frame() const = 0;
        [[nodiscard]] virtual int samples() const = 0;
        [[nodiscard]] virtual int sample_format() const = 0;
        [[nodiscard]] virtual std::uint64_t channel_layout() const = 0;
        [[nodiscard]] virtual int channels() const = 0;
        [[nodiscard]] virtual int bits_per_sample() const = 0;
        // For changing samples in place; call commit() afterwards.
        [[nodiscard]] virtual std::uint8_t* data() = 0;
        virtual void commit() = 0;
        [[nodiscard]] virtual int sample_rate() const = 0;
    };

    virtual ~audio_data() = 0;

    [[nodiscard]] const std::uint8_t* data() const { return impl_->data(); }
    [[nodiscard]] std::uint8_t* sample_ptr(int channel, int frame) { return impl_->sample_ptr(channel, frame); }
    [[nodiscard]] int size() const { return impl_->size(); }
    [[nodiscard]] std::int64_t bytes_per_frame() const { return impl_->bytes_per_frame(); }
    [[nodiscard]] int samples() const { return impl_->samples(); }
    [[nodiscard]] int sample_format() const { return impl_->sample_format(); }
    [[nodiscard]] std::uint64_t channel_layout() const { return impl_->channel_layout(); }
    [[nodiscard]] int channels() const { return impl_->channels(); }
    [[nodiscard]] int bits_per_sample() const { return impl_->bits_per_sample(); }
    [[nodiscard]] std::uint8_t* data() { return impl_->data(); }
    void commit() { impl_->commit(); }
    [[nodiscard]] int sample_rate() const { return impl_->sample_rate(); }

protected:
    explicit audio_data(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

class audio_data_common : public audio_data {
public:
    // An empty record: no format, no block.
    audio_data_common();
    // Takes rate, channels, sample format, layout and frame size from `format` (which must not
    // be null and must have a non-zero frame size to count samples), then keeps `block` by
    // `mode`. A taken block must come from allocate(). Copy mode with a null block allocates
    // `size` bytes and leaves them as they are.
    audio_data_common(const audio_format* format, std::uint8_t* block, std::size_t size,
                      dt_own_buffer_t mode);
    // No block; rate, channels, sample format and layout from `info` (not null: else
    // errors::invalid_pointer), and its block alignment as the frame size.
    explicit audio_data_common(const audio_decoder_info* info);
    ~audio_data_common() override;

    // Makes room for `capacity` bytes: a smaller block is replaced by an owned one of that
    // capacity holding the same bytes; size and samples stay as they are.
    void reserve(std::size_t capacity);

    // Array new; release with delete[] (a record in take mode does so).
    [[nodiscard]] static std::uint8_t* allocate(std::size_t size);
};

}  // namespace media
}  // namespace vantel
