// vantel::media::ffmpeg_video_encoder: the video encoder behind "vantel/ffmpeg". Encodes pictures
// with the FFmpeg encoder named by "video-codec" (the cover picture uses "mjpeg").
#pragma once

#include <cstdint>
#include <deque>

#include "ffmpeg/av_ptr.h"
#include "media/media_settings.h"
#include "media/media_types.h"
#include "pipeline/video_encoder_queue.h"

namespace vantel {
namespace media {

class ffmpeg_video_encoder : public video_encoder_queue::Impl {
public:
    // Reads "video-codec", "width", "height" (required), "qmin", "qmax", "max_qdiff",
    // "picture_quality", "video-frame-rate" (required; "," accepted as decimal point),
    // "video-pixfmt" ("PIX_FMT_YUV420P", the default, or "PIX_FMT_YUVJ420P"), the option keys of
    // the group "video" (ffmpeg/ff_options.h) and "bitrate", which wins over a bit-rate option.
    // Throws video_encoder_queue::error, boost::bad_lexical_cast, errors::not_implemented for
    // another pixel format; nothing stays allocated then.
    explicit ffmpeg_video_encoder(const media_settings_ptr& settings);
    // Logs the time spent encoding.
    ~ffmpeg_video_encoder() override;

    void open() override;
    // Pictures must match the encoder's size and pixel format ("invalid video format"
    // otherwise); their pixels are read in place, not copied.
    void push(const video_data* picture) override;
    // `time` in milliseconds; null drains the encoder and queues every delayed packet.
    void push_timed(const media_data_timed<video_data>* picture) override;
    [[nodiscard]] media_packet_ptr pop() override;
    [[nodiscard]] void* codec_context() override;

private:
    void send_video_impl(const video_data* picture, dt_ts_t time_ms);
    void send_frame(const AVFrame* frame);

    // Immutable after construction.
    AVCodecContextPtr context_;
    const AVCodec* codec_ = nullptr;
    int picture_quality_ = 0;
    // Changed by pushes.
    std::deque<media_packet_ptr> packets_;
    double total_time_ns_ = 0;
    std::int64_t encode_calls_ = 0;
    bool drained_ = false;
};

// Diagnostic: FFmpeg's description of every option of `option_class` that has all of
// `required_flags` (AV_OPT_FLAG_*), through FFmpeg's log at info level, a line end on
// standard output, then the same for each child class, depth first. Any thread.
void dt_show_option_classes(const AVClass* option_class, int required_flags);

}  // namespace media
}  // namespace vantel
