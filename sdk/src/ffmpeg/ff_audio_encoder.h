// vantel::media::ffmpeg_audio_encoder: the audio encoder behind "vantel/ffmpeg". Encodes with the
// FFmpeg encoder named by "audio-codec" ("libmp3lame", "aac", "libvorbis"), in the sample format,
// rate and layout closest to the input that the encoder supports, at the nearest bit rate it takes
// (see encoder_limits.h).
#pragma once

#include <cstdint>
#include <deque>

#include "pipeline/audio_encoder_queue.h"
#include "ffmpeg/av_ptr.h"
#include "media/media_settings.h"

namespace vantel {
namespace media {

class audio_buffer;

class ffmpeg_audio_encoder : public audio_encoder_queue::Impl {
public:
    // Reads "audio-codec", the four input-format keys ("audio-sample-rate", "audio-sample-format",
    // "audio-channels-count", "audio-channel-layout") and "audio-bitrate" (bits per second,
    // optional). Throws audio_encoder_queue::error for null settings or an unknown codec and
    // boost::bad_lexical_cast for a missing or unreadable number.
    explicit ffmpeg_audio_encoder(const media_settings_ptr& settings);
    ~ffmpeg_audio_encoder() override;

    // Throws audio_encoder_queue::error when the codec refuses its settings.
    void open() override;
    // Encodes every whole frame the buffered samples make. A null block drains the encoder: the
    // remaining samples go out as a last, shorter frame, then every delayed packet is queued;
    // later drains do nothing and later blocks are refused. Throws audio_encoder_queue::error.
    void push(const audio_data* data) override;
    void push(const audio_data_ptr& data) override;
    [[nodiscard]] media_packet_ptr pop() override;
    [[nodiscard]] void* codec_context() override;
    [[nodiscard]] audio_format_ptr output_format() override;

private:
    void choose_output_format(const media_settings_ptr& settings);
    [[nodiscard]] bool encode_next_frame();
    void encode_samples(int frames);
    [[nodiscard]] AVFrame* writable_frame(int frames);
    void send_frame(const AVFrame* frame);
    void receive_packets();
    void drain();

    // Immutable after construction.
    AVCodecContextPtr context_;
    const AVCodec* codec_ = nullptr;
    audio_format_ptr output_format_;
    bool resampling_ = false;  // the sample buffer converts, so it must be drained too
    // Changed by pushes.
    boost::shared_ptr<audio_buffer> samples_;  // converts the input into the encoder's format
    std::deque<media_packet_ptr> packets_;
    std::int64_t next_pts_ = 0;  // in samples
    AVFramePtr frame_;       // the last frame sent, reused for the next of the same size
    AVPacketPtr received_;   // empty until a packet is asked for
    bool drained_ = false;
};

}  // namespace media
}  // namespace vantel
