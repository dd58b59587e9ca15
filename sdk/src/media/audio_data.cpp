/*
 * Implements the one concrete audio block: a private Impl keeps the format fields and a byte block
 * that it either owns or only borrows. Each constructor first installs an empty Impl, then sets
 * the format and, for the format constructor, the block as well. Owned blocks come from allocate
 * (array new) and are released with delete[] when they are replaced or the record is destroyed.
 */
#include "media/audio_data.h"

#include <cstring>

#include "core/errors.h"
#include "pipeline/decoder_info.h"

namespace vantel {
namespace media {

audio_data::~audio_data() { delete impl_; }

namespace {

class audio_data_common_impl : public audio_data::Impl {
public:
    ~audio_data_common_impl() override { release(); }

    void set_format(int rate, int channels, int sample_format, std::uint64_t frame_size,
                    std::uint64_t channel_layout) {
        sample_rate_ = rate;
        channels_ = channels;
        sample_format_ = sample_format;
        frame_size_ = frame_size;
        channel_layout_ = channel_layout;
        bits_per_sample_ = sample_format_bits_per_sample(sample_format);
    }

    // Copy and take modes leave the record owning the block; any other mode only borrows it and
    // never frees it. Samples are counted from the capacity in whole frames: with S16 stereo (4
    // bytes per frame), 4097 bytes give 1024 samples and the trailing byte is not counted.
    void set_data(std::uint8_t* block, std::size_t size, dt_own_buffer_t mode) {
        if (mode == dt_buffer_copy) {
            std::uint8_t* copy = audio_data_common::allocate(size);
            if (block && size)
                std::memcpy(copy, block, size);
            keep(copy, size, true);
        } else {
            keep(block, size, mode == dt_buffer_take);
        }
        // A format without a frame size counts no samples rather than dividing by zero.
        samples_ = frame_size_ ? static_cast<int>(capacity_ / frame_size_) : 0;
    }

    void reserve(std::size_t capacity) {
        if (capacity_ >= capacity)
            return;
        std::uint8_t* block = audio_data_common::allocate(capacity);
        // Only the size_ valid bytes are copied; the rest of the new block stays unset.
        if (data_ && size_ > 0)
            std::memcpy(block, data_, static_cast<std::size_t>(size_));
        // keep resets size_ to the new capacity, so the old size is saved first and restored
        // afterwards; samples_ is not recomputed.
        const int size = size_;
        keep(block, capacity, true);
        size_ = size;
    }

    const std::uint8_t* data() const override { return data_; }
    std::uint8_t* sample_ptr(int channel, int frame) override {
        // Example offset for S16 stereo (4 bytes per frame, 2 per sample): channel 1 of frame 3 is
        // at 3*4 + 1*2 = 14.
        return data_ + static_cast<std::int64_t>(frame) * bytes_per_frame() +
               static_cast<std::int64_t>(channel) * (bits_per_sample_ / 8);
    }
    int size() const override { return size_; }
    std::int64_t bytes_per_frame() const override {
        return std::int64_t{bits_per_sample_ / 8} * channels_;
    }
    int samples() const override { return samples_; }
    int sample_format() const override { return sample_format_; }
    std::uint64_t channel_layout() const override { return channel_layout_; }
    int channels() const override { return channels_; }
    int bits_per_sample() const override { return bits_per_sample_; }
    std::uint8_t* data() override { return data_; }
    void commit() override {}
    int sample_rate() const override { return sample_rate_; }

private:
    void release() {
        if (owned_)
            delete[] data_;
        data_ = nullptr;
        owned_ = false;
    }

    void keep(std::uint8_t* block, std::size_t size, bool owned) {
        // Keeping the block that is already held must not release it, or the kept pointer would
        // dangle.
        if (block != data_)
            release();
        data_ = block;
        capacity_ = size;
        size_ = static_cast<int>(size);
        owned_ = owned;
    }

    std::uint8_t* data_ = nullptr;
    std::uint64_t capacity_ = 0;
    int size_ = 0;
    bool owned_ = false;
    int samples_ = 0;
    int sample_format_ = -1;
    std::uint64_t channel_layout_ = 0;
    int channels_ = 0;
    int bits_per_sample_ = 0;
    int sample_rate_ = 0;
    std::uint64_t frame_size_ = 0;
};

}  // namespace

audio_data_common::audio_data_common() : audio_data(new audio_data_common_impl) {}

audio_data_common::audio_data_common(const audio_format* format, std::uint8_t* block,
                                     std::size_t size, dt_own_buffer_t mode)
    : audio_data_common() {
    if (!format)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    // The delegated default constructor installed an audio_data_common_impl, so this downcast is
    // valid.
    auto* impl = static_cast<audio_data_common_impl*>(impl_);
    impl->set_format(format->sample_rate(), format->channels(), format->sample_format(),
                     static_cast<std::uint64_t>(format->bytes_per_frame()),
                     format->channel_layout());
    impl->set_data(block, size, mode);
}

audio_data_common::audio_data_common(const audio_decoder_info* info) : audio_data_common() {
    if (!info)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    // Only the format is set here: data stays null and size and samples stay zero, and a later
    // reserve adds a block while keeping the size at zero.
    static_cast<audio_data_common_impl*>(impl_)->set_format(
        info->sample_rate(), info->channels(), info->sample_format(),
        static_cast<std::uint64_t>(info->block_align()), info->channel_layout());
}

audio_data_common::~audio_data_common() = default;

void audio_data_common::reserve(std::size_t capacity) {
    static_cast<audio_data_common_impl*>(impl_)->reserve(capacity);
}

std::uint8_t* audio_data_common::allocate(std::size_t size) { return new std::uint8_t[size]; }

}  // namespace media
}  // namespace vantel
