// The audio side of the file source: decoded sound converted to the playback format and cut
// into blocks of the asked length. Its clock counts the blocks handed out from the last seek.
#include "ffmpeg/av_video_file_impl.h"

#include <algorithm>

namespace vantel {
namespace media {
namespace {

bool same_format(const audio_format& format, const audio_data& block) {
    return format.sample_rate() == block.sample_rate() &&
           format.sample_format() == block.sample_format() &&
           format.channels() == block.channels() &&
           format.channel_layout() == block.channel_layout();
}

bool same_format(const audio_format& a, const audio_format& b) {
    return a.sample_rate() == b.sample_rate() && a.sample_format() == b.sample_format() &&
           a.channels() == b.channels() && a.channel_layout() == b.channel_layout();
}

}  // namespace

audio_data_timed_ptr av_video_file_impl::read_audio(double length) {
    if (!audio_enabled_)
        return {};
    const int rate = audio_format_->sample_rate();
    const double wanted_frames = length / 1000 * rate + 0.5;
    if (!(wanted_frames >= 1))
        return {};
    const int wanted = wanted_frames < 1 << 30 ? static_cast<int>(wanted_frames) : 1 << 30;

    while (!audio_converter_ || audio_converter_->samples() < static_cast<std::size_t>(wanted)) {
        const media_packet_ptr packet = pop(audio_queue_, *audio_decoder_);
        if (!packet) {
            drain_audio();
            break;
        }
        add_decoded_audio(audio_decoder_->decode_timed(packet)->data);
    }
    if (!audio_converter_ || audio_converter_->samples() == 0)
        return {};

    // At the end the converter holds less than wanted; asking for only what it holds keeps a
    // long length from reserving memory for sound that does not exist.
    const auto held = static_cast<int>(std::min<std::size_t>(audio_converter_->samples(), wanted));
    auto result = boost::make_shared<audio_data_timed>();
    result->data = audio_converter_->read(held);
    result->duration = result->data->samples() * 1000.0 / rate;
    result->time = audio_position_;
    audio_position_ += result->duration;
    return result;
}

// The decoded format can differ from what the container announced and can change midway: the
// converter is made for the blocks it actually reads. Converted sound it still holds moves to
// the new one.
void av_video_file_impl::add_decoded_audio(const audio_data_ptr& block) {
    if (!block || block->samples() <= 0)
        return;
    if (!audio_source_ || !same_format(*audio_source_, *block)) {
        audio_format_ptr input = audio_format::create(block->sample_rate(), block->sample_format(),
                                                      block->channels(), block->channel_layout());
        audio_convert_ptr converter = audio_convert::create(audio_format_.get(), input.get());
        if (audio_converter_ && audio_converter_->samples() > 0) {
            const audio_data_ptr held =
                audio_converter_->read(static_cast<int>(audio_converter_->samples()));
            converter->push_bytes(held->data(), static_cast<std::size_t>(held->size()));
        }
        audio_converter_ = converter;
        audio_source_ = input;
    }
    audio_converter_->push_back(block.get());
}

// At the end of the input the codec and the resampler still hold the last samples.
void av_video_file_impl::drain_audio() {
    if (audio_drained_)
        return;
    audio_drained_ = true;
    for (;;) {
        const audio_data_ptr block = audio_decoder_->decode_timed(media_packet_ptr())->data;
        if (!block || block->samples() <= 0)
            break;
        add_decoded_audio(block);
    }
    // A plain FIFO (equal formats) has no delay line and takes no flush request.
    if (audio_converter_ && !same_format(*audio_source_, *audio_format_))
        audio_converter_->push_back(static_cast<const audio_data*>(nullptr));
}

void av_video_file_impl::set_audio_enabled(bool enabled) {
    if (!audio_enabled_ && enabled) {
        audio_queue_.reset();
        audio_decoder_->reset();
    }
    audio_enabled_ = enabled;
}

}  // namespace media
}  // namespace vantel
