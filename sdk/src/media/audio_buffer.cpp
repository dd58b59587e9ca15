/*
 * Builds sample FIFOs. create picks the planar or the interleaved implementation from the format's
 * sample format, and the helpers in details check the FIFO's format and compare each pushed block
 * against it.
 */
#include "media/audio_buffer.h"

#include "media/audio_fifo.h"

namespace vantel {
namespace media {

audio_buffer::~audio_buffer() { delete impl_; }

audio_buffer_ptr audio_buffer::create(int kind, const audio_format* format) {
    // Only kind 0 is known; any other kind gives an empty handle rather than an exception.
    if (kind != 0)
        return {};
    return boost::make_shared<audio_buffer_same_format>(format);
}

namespace {
audio_buffer::Impl* make_fifo(const audio_format* format) {
    // A null format takes the interleaved branch and is left to that constructor to reject.
    if (format && sample_format_is_planar(format->sample_format()))
        return details::make_planar_fifo(format);
    return details::make_interleaved_fifo(format);
}
}  // namespace

audio_buffer_same_format::audio_buffer_same_format(const audio_format* format)
    : audio_buffer(make_fifo(format)) {}

namespace details {

audio_format_ptr fifo_format(const audio_format* format) {
    if (!format)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    // The FIFOs divide by the frame size.
    if (format->bytes_per_frame() <= 0)
        BOOST_THROW_EXCEPTION(audio_buffer::invalid_format());
    return audio_format::copy(format);
}

void check_block_format(const audio_format& fifo, const audio_data& block) {
    // A layout of 0 on either side matches any layout. Example: a FIFO with layout 0 accepts a
    // block with layout 3.
    const bool layouts_agree = fifo.channel_layout() == 0 || block.channel_layout() == 0 ||
                               fifo.channel_layout() == block.channel_layout();
    if (block.sample_format() != fifo.sample_format() || block.sample_rate() != fifo.sample_rate() ||
        block.channels() != fifo.channels() || !layouts_agree)
        BOOST_THROW_EXCEPTION(audio_buffer::invalid_format());
}

}  // namespace details
}  // namespace media
}  // namespace vantel
