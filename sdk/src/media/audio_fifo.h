// The two FIFO implementations behind audio_buffer_same_format (internal to the SDK).
#pragma once

#include "media/audio_buffer.h"

namespace vantel {
namespace media {
namespace details {

// Both copy `format`; they throw like the audio_buffer_same_format constructor.
[[nodiscard]] audio_buffer::Impl* make_interleaved_fifo(const audio_format* format);
[[nodiscard]] audio_buffer::Impl* make_planar_fifo(const audio_format* format);

// The checked copy of a FIFO's format.
[[nodiscard]] audio_format_ptr fifo_format(const audio_format* format);
// Throws audio_buffer::invalid_format unless `block` has the FIFO's sample format, rate and
// channels, and its layout where both give one (0 stands for the default of the channel count).
void check_block_format(const audio_format& fifo, const audio_data& block);

}  // namespace details
}  // namespace media
}  // namespace vantel
