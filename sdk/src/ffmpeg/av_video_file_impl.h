// The state of a file playback source and its two sides. Internal to av_video_file.
#pragma once

#include <cstdint>
#include <memory>

#include "media/audio_convert.h"
#include "pipeline/av_source.h"
#include "pipeline/media_splitter.h"
#include "media/packet_queue.h"
#include "media/picture_convert.h"

namespace vantel {
namespace media {

class av_video_file_impl;

class av_video_file_video_source : public video_source {
public:
    explicit av_video_file_video_source(av_video_file_impl* owner) : owner_(owner) {}

    double duration() override;
    double time() override;
    double skip(double length) override;
    bool enabled() override;
    void set_enabled(bool enabled) override;
    video_data_timed_ptr read(double length) override;
    video_format_ptr format() override;
    double frame_rate() override;

private:
    av_video_file_impl* owner_;  // owns this side
};

class av_video_file_audio_source : public audio_source {
public:
    explicit av_video_file_audio_source(av_video_file_impl* owner) : owner_(owner) {}

    double duration() override;
    double time() override;
    double skip(double length) override;
    bool enabled() override;
    void set_enabled(bool enabled) override;
    audio_data_timed_ptr read(double length) override;
    audio_format_ptr format() override;

private:
    av_video_file_impl* owner_;  // owns this side
};

// One media side's packets and the state of its way back after its queue overflowed.
struct av_side_queue {
    av_side_queue();
    // Empty, with nothing to wait for.
    void reset();

    packet_queue packets;
    // The queue overflowed while nobody read this side: its packets are dropped up to the next
    // key frame, where decoding starts afresh.
    bool waiting_for_key = false;
    bool decoder_needs_reset = false;
};

class av_video_file_impl : public av_source::Impl {
public:
    explicit av_video_file_impl(const char* path);
    ~av_video_file_impl() override;

    media::video_source* video_source() override { return video_side_.get(); }
    media::audio_source* audio_source() override { return audio_side_.get(); }
    double seek(double position) override;
    void attach(const av_source_ptr&) override {}

    // Video side.
    video_data_timed_ptr read_video();
    double skip_video(double length);
    void set_video_enabled(bool enabled);
    // Audio side.
    audio_data_timed_ptr read_audio(double length);
    void set_audio_enabled(bool enabled);

private:
    friend class av_video_file_video_source;
    friend class av_video_file_audio_source;

    void open_video(std::uint32_t index);
    void open_audio(std::uint32_t index);
    // The next packet of a side, reading the input while its queue is empty; empty at the end.
    media_packet_ptr pop(av_side_queue& side, decoder& decoder);
    // Reads one packet into the queue of its side; false at the end of the input.
    bool read_one_packet();
    void route(av_side_queue& side, const media_packet_ptr& packet);
    video_data_ptr convert_picture(const video_data_ptr& picture);
    void add_decoded_audio(const audio_data_ptr& block);
    void drain_audio();

    // Immutable after opening.
    media_splitter_ptr splitter_;
    video_format_ptr picture_format_;
    audio_format_ptr audio_format_;  // what the audio side hands out
    audio_decoder_ptr audio_decoder_;
    video_decoder_ptr video_decoder_;
    int audio_stream_ = -1;
    int video_stream_ = -1;
    double video_duration_ = 0.0;
    double audio_duration_ = 0.0;
    double video_frame_rate_ = 0.0;
    std::unique_ptr<av_video_file_video_source> video_side_;
    std::unique_ptr<av_video_file_audio_source> audio_side_;

    // Changed by reads, seeks and set_enabled, which never overlap.
    picture_convert_ptr picture_converter_;
    video_format_ptr picture_source_;    // what the picture converter was made for
    audio_convert_ptr audio_converter_;  // made for the first decoded block
    audio_format_ptr audio_source_;      // what the audio converter was made for
    av_side_queue video_queue_;
    av_side_queue audio_queue_;
    double last_picture_time_ = 0.0;
    double audio_position_ = 0.0;
    bool video_enabled_ = false;
    bool audio_enabled_ = false;
    bool end_of_input_ = false;
    bool audio_drained_ = false;  // the decoder and resampler gave what they held at the end
};

}  // namespace media
}  // namespace vantel
