/*
 * Wraps an FFmpeg video encoder. The constructor configures a codec context from media settings,
 * and open() opens it. Each push wraps the caller's picture planes in an AVFrame, sends it, and
 * moves every packet the encoder returns into a queue that pop() empties oldest first. A null
 * timed push flushes the encoder, but only once. send_frame sums the time spent and the number of
 * calls, and the destructor logs both. A separate recursive helper prints FFmpeg option classes.
 */
#include "ffmpeg/ff_video_encoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <boost/algorithm/string/replace.hpp>
#include <boost/lexical_cast.hpp>

#include "log/debug_log.h"
#include "ffmpeg/ff_media_packet.h"
#include "ffmpeg/ff_options.h"
#include "media/media_data_timed.h"
#include "media/setting_keys.h"
#include "media/video_data.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

namespace vantel {
namespace media {
namespace {

// Parses the text as written, then again with every comma turned into a point, so "29,97" reads as
// 29.97. If the second parse also fails, its bad_lexical_cast reaches the caller.
double read_frame_rate(const std::string& text) {
    try {
        return boost::lexical_cast<double>(text);
    } catch (const boost::bad_lexical_cast&) {
        return boost::lexical_cast<double>(boost::algorithm::replace_all_copy(text, ",", "."));
    }
}

// Only the two named formats are accepted; any other name throws not_implemented during
// construction, before any picture arrives.
AVPixelFormat ParsePixFormat(const std::string& name) {
    if (name == "PIX_FMT_YUV420P")
        return AV_PIX_FMT_YUV420P;
    if (name == "PIX_FMT_YUVJ420P")
        return AV_PIX_FMT_YUVJ420P;
    BOOST_THROW_EXCEPTION(errors::not_implemented());
}

}  // namespace

ffmpeg_video_encoder::ffmpeg_video_encoder(const media_settings_ptr& settings) {
    if (!settings)
        BOOST_THROW_EXCEPTION(video_encoder_queue::error("invalid settings"));
    codec_ = avcodec_find_encoder_by_name(settings->get(setting_keys::video_codec).c_str());
    if (!codec_)
        VANTEL_THROW_FF(video_encoder_queue::error("could't find codec"),
                        "avcodec_find_encoder_by_name");
    context_ = make_codec_context_ptr(avcodec_alloc_context3(codec_));
    if (!context_)
        VANTEL_THROW_FF(video_encoder_queue::error("could't allocate codec context"),
                        "avcodec_alloc_context3");
    context_->codec_type = AVMEDIA_TYPE_VIDEO;
    context_->width = settings->get<int>(setting_keys::width);
    context_->height = settings->get<int>(setting_keys::height);
    // Each optional quantizer setting falls back to the value the context holds after allocation,
    // so an absent key keeps the codec's default.
    context_->qmin = settings->get<int>(setting_keys::video_qmin, context_->qmin);
    context_->qmax = settings->get<int>(setting_keys::video_qmax, context_->qmax);
    context_->max_qdiff = settings->get<int>("max_qdiff", context_->max_qdiff);
    picture_quality_ = settings->get<int>("picture_quality", 0);
    // av_d2q turns the rate into a fraction whose numerator and denominator are at most 255, and
    // the time base is its inverse: a rate of 25 gives 25/1, so the time base is 1/25.
    const AVRational rate = av_d2q(read_frame_rate(settings->get(setting_keys::video_frame_rate)), 255);
    context_->time_base = AVRational{rate.den, rate.num};
    context_->pix_fmt = settings->has(setting_keys::video_pixfmt)
                            ? ParsePixFormat(settings->get(setting_keys::video_pixfmt))
                            : AV_PIX_FMT_YUV420P;
    dt_set_ffmpeg_options(context_.get(), "video", settings);
    // Assigned after the option group, so this setting takes precedence over any bit rate the
    // options set.
    context_->bit_rate = settings->get<int>(setting_keys::video_bitrate, 0);
}

ffmpeg_video_encoder::~ffmpeg_video_encoder() {
    // The average is send_frame calls per second spent inside them, counting the drain call and
    // calls that threw. With no calls it prints 0.
    const double seconds = total_time_ns_ / 1e9;
    debug_info << "[ffmpeg video encoder] : close\n";
    debug_info << "[ffmpeg video encoder] : total time: " << total_time_ns_ << "\n";
    debug_info << "[ffmpeg video encoder] : total fps: "
               << (seconds > 0 ? static_cast<double>(encode_calls_) / seconds : 0.0) << "\n";
}

void ffmpeg_video_encoder::open() {
    const int r = avcodec_open2(context_.get(), codec_, nullptr);
    if (r < 0)
        VANTEL_THROW_FF_CODE(video_encoder_queue::error("open codec error"), "avcodec_open2", r);
}

// A null picture is ignored here; only push_timed can drain.
void ffmpeg_video_encoder::push(const video_data* picture) {
    if (picture)
        send_video_impl(picture, dt_no_ts);
}

void ffmpeg_video_encoder::push_timed(const media_data_timed<video_data>* picture) {
    if (!picture) {
        send_video_impl(nullptr, dt_no_ts);
        return;
    }
    // A timed entry without picture data is skipped; its time is taken as milliseconds.
    if (picture->data)
        send_video_impl(picture->data.get(), static_cast<dt_ts_t>(picture->time));
}

media_packet_ptr ffmpeg_video_encoder::pop() {
    if (packets_.empty())
        return {};
    media_packet_ptr packet = packets_.front();
    packets_.pop_front();
    return packet;
}

void* ffmpeg_video_encoder::codec_context() { return context_.get(); }

void ffmpeg_video_encoder::send_video_impl(const video_data* picture, dt_ts_t time_ms) {
    // Drains only once, because sending null again to an already flushed encoder fails with
    // AVERROR_EOF and would throw.
    if (!picture) {
        if (!drained_) {
            drained_ = true;
            send_frame(nullptr);
        }
        return;
    }
    const AVFramePtr frame = make_frame_ptr(av_frame_alloc());
    if (!frame)
        VANTEL_THROW_FF(video_encoder_queue::error("encode video"), "av_frame_alloc");
    frame->format = picture->pixel_format();
    frame->width = picture->width();
    frame->height = picture->height();
    // A picture without a time stamp stays without one, so the muxer does not invent a time.
    const AVRational tb = context_->time_base;
    // With a 1/25 time base one tick is 1*1000/25 = 40 ms, so a picture at 1000 ms gets pts 25;
    // the cast truncates toward zero.
    frame->pts = time_ms == dt_no_ts
                     ? AV_NOPTS_VALUE
                     : static_cast<std::int64_t>(static_cast<double>(time_ms) /
                                                 (tb.num * 1000.0 / tb.den));
    if (picture_quality_ > 0)
        frame->quality = picture_quality_;
    if (frame->format != context_->pix_fmt || frame->width != context_->width ||
        frame->height != context_->height)
        BOOST_THROW_EXCEPTION(video_encoder_queue::error("invalid video format"));
    // The encoder reads the caller's planes during the call; nothing is copied.
    const int planes = std::min(picture->planes_count(), AV_NUM_DATA_POINTERS);
    // Capped at AV_NUM_DATA_POINTERS, the size of the frame's data and linesize arrays.
    for (int i = 0; i < planes; ++i) {
        frame->data[i] = picture->plane_data(static_cast<size_t>(i));
        frame->linesize[i] = picture->line_size(static_cast<size_t>(i));
    }
    send_frame(frame.get());
}

void ffmpeg_video_encoder::send_frame(const AVFrame* frame) {
    const auto start = std::chrono::steady_clock::now();
    // Its destructor runs whether send_frame returns or throws, adding the elapsed time and one
    // call to the totals.
    struct account {  // counts failed calls too
        ffmpeg_video_encoder& self;
        std::chrono::steady_clock::time_point start;
        ~account() {
            self.total_time_ns_ += std::chrono::duration<double, std::nano>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
            ++self.encode_calls_;
        }
    } accounted{*this, start};

    const int sent = avcodec_send_frame(context_.get(), frame);
    if (sent < 0)
        VANTEL_THROW_FF_CODE(video_encoder_queue::error("encode video"), "avcodec_send_frame", sent);
    // Collects every packet that is ready now. EAGAIN means the encoder wants more input and EOF
    // means a drain has emptied it; both end the loop without error.
    for (;;) {
        // A new packet is allocated for each receive, because each queued ff_media_packet keeps
        // the one it was built from.
        const AVPacketPtr packet = make_packet_ptr(av_packet_alloc());
        if (!packet)
            VANTEL_THROW_FF(video_encoder_queue::error("encode video"), "av_packet_alloc");
        const int r = avcodec_receive_packet(context_.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            VANTEL_THROW_FF_CODE(video_encoder_queue::error("encode video"),
                                 "avcodec_receive_packet", r);
        packets_.push_back(
            boost::make_shared<ff_media_packet>(packet, AVMEDIA_TYPE_VIDEO, context_->time_base));
    }
}

void dt_show_option_classes(const AVClass* option_class, int required_flags) {
    if (!option_class)
        return;
    // av_opt_show2 reads the class from the first field of the object it is given.
    av_opt_show2(&option_class, nullptr, required_flags, 0);
    std::fputs("\n", stdout);
    void* state = nullptr;
    // Starting from a null state, FFmpeg hands back each child class in turn and null at the end;
    // each child is printed with its own children before the next.
    while (const AVClass* child = av_opt_child_class_iterate(option_class, &state))
        dt_show_option_classes(child, required_flags);
}

}  // namespace media
}  // namespace vantel
