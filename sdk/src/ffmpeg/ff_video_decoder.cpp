/*
 * Implements the FFmpeg video decoder returned by video_decoder::create. Each decode call feeds
 * one packet (null to drain) to the codec, gathers every frame the codec releases into a queue and
 * hands out at most one frame, copied so that it survives later decoding. decode_timed also stamps
 * that frame with a time and a duration in milliseconds from a picture clock kept across calls.
 * After a drain, the next real packet resets the codec, clock and queue before it is decoded, and
 * reset does the same on demand.
 */
#include "ffmpeg/ff_video_decoder.h"

#include <deque>

#include <boost/make_shared.hpp>

#include "ffmpeg/ff_codec.h"
#include "ffmpeg/ff_decoder_info.h"
#include "ffmpeg/ff_video_data.h"

namespace vantel {
namespace media {
namespace {

// An unset rate such as 0/1 does not count.
bool is_set(AVRational rate) { return rate.num > 0 && rate.den > 0; }

class ff_video_decoder_impl : public video_decoder::Impl {
public:
    // The codec opens first, because the additional info reads its name; a null long name becomes
    // an empty string.
    ff_video_decoder_impl(const video_decoder_info& info, AVRational average_frame_rate,
                          void* setup_argument)
        : context_(dt_open_video_codec(info, setup_argument)),
          additional_info_(video_decoder_additional_info::create(
              context_->codec->name, context_->codec->long_name ? context_->codec->long_name : "")),
          average_frame_rate_(average_frame_rate) {}

    // Any frames queued but not yet handed out are discarded too.
    void reset() override {
        clock_set_ = false;
        last_time_ = 0.0;
        last_duration_ = 0.0;
        avcodec_flush_buffers(context_.get());
        frames_.clear();
        drained_ = false;
    }

    // Frames past the first stay queued for later calls. Once drained, further null packets still
    // hand out the queued frames one by one, then return empty.
    video_data_ptr decode(const media_packet_ptr& packet) override {
        feed(packet.get());
        if (frames_.empty())
            return {};
        AVFramePtr frame = std::move(frames_.front());
        frames_.pop_front();
        return copy_picture(frame);
    }

    video_data_timed_ptr decode_timed(const media_packet_ptr& packet) override {
        feed(packet.get());
        if (frames_.empty())
            return {};
        AVFramePtr frame = std::move(frames_.front());
        frames_.pop_front();
        auto result = boost::make_shared<video_data_timed>();
        // The clock advances even when the picture then turns out empty and the result is dropped.
        stamp(*frame, *result);
        result->data = copy_picture(frame);
        if (!result->data)
            return {};
        return result;
    }

    decoder_info_ptr get_decoder_info() const override {
        return boost::make_shared<ff_video_decoder_info>(context_.get());
    }

    video_decoder_additional_info_ptr get_additional_info() const override {
        return additional_info_;
    }

private:
    void feed(const media_packet* packet) {
        if (!packet && drained_)
            return;
        // A real packet after a drain restarts the decoder, because the codec accepts no input
        // once it has been flushed.
        if (packet && drained_)
            reset();
        if (packet) {
            // Drained frames keep the time base and rate of the last real packet.
            time_base_ = packet->time_base();
            frame_rate_ = packet->frame_rate();
        }
        int code = 0;
        if (details::dt_send_packet(context_.get(), packet, frames_, code) ==
            details::send_result::rejected)
            VANTEL_THROW_FF_CODE(decoder::decode_error(), "avcodec_send_packet", code);
        // drained_ is set only after a successful send, so a rejected flush can be retried.
        if (!packet)
            drained_ = true;
        if (int failed = details::dt_receive_frames(context_.get(), frames_); failed < 0)
            VANTEL_THROW_FF_CODE(decoder::decode_error(), "avcodec_receive_frame", failed);
    }

    // A copy independent of the codec's buffers; empty when the frame has no picture.
    static video_data_ptr copy_picture(const AVFramePtr& frame) {
        if (!frame->data[0])
            return {};
        const ff_video_data wrapped(frame, frame->width, frame->height,
                                    static_cast<dt_pixel_format_t>(frame->format));
        return wrapped.clone();
    }

    // The picture clock, in seconds. A picture carries the dts of the packet whose decoding
    // released it, else the pts of the packet it started in.
    void stamp(const AVFrame& frame, video_data_timed& result) {
        // Example: time base 1/90000 and pkt_dts 180000 give 2.0 s; if the previous picture was at
        // 1.96 s, the duration is 0.04 s, which is reported as 40 ms.
        const dt_ts_t timestamp = frame.pkt_dts != dt_no_ts ? frame.pkt_dts : frame.pts;
        const double base = time_base_.den != 0 ? av_q2d(time_base_) : 0.0;
        double duration = default_duration();
        double time = 0.0;
        if (timestamp != dt_no_ts) {
            time = static_cast<double>(timestamp) * base;
            if (clock_set_)
                duration = time - last_time_;
            clock_set_ = true;
            last_time_ = time;
        } else if (clock_set_) {
            // A picture with no timestamp is placed one duration after the last one; before the
            // first timestamp, it is placed at 0.
            time = last_time_ + last_duration_;
        }
        if (frame.pkt_duration > 0)
            duration = static_cast<double>(frame.pkt_duration) * base;
        // repeat_pict counts extra half-frame periods, so a value of 1 turns 0.04 s into 0.06 s.
        duration += frame.repeat_pict * duration / 2.0;
        last_duration_ = duration;
        result.duration = duration * 1000.0;
        result.time = time * 1000.0;
    }

    // A stream whose packets tell no rate would otherwise divide by zero.
    double default_duration() const {
        // A packet rate of 25/1 gives 0.04 s; the stream's average rate is only the fallback, and
        // with neither rate the duration is 0.
        if (is_set(frame_rate_))
            return 1.0 / av_q2d(frame_rate_);
        if (is_set(average_frame_rate_))
            return 1.0 / av_q2d(average_frame_rate_);
        return 0.0;
    }

    // Immutable after construction.
    const AVCodecContextPtr context_;
    const video_decoder_additional_info_ptr additional_info_;
    const AVRational average_frame_rate_;

    // The picture clock (seconds).
    bool clock_set_ = false;
    double last_time_ = 0.0;
    double last_duration_ = 0.0;

    // Of the latest packet; drained pictures come without one.
    AVRational time_base_{0, 1};
    AVRational frame_rate_{0, 1};
    std::deque<AVFramePtr> frames_;  // decoded, not yet handed out
    bool drained_ = false;
};

}  // namespace

ff_video_decoder::ff_video_decoder(const video_decoder_info& info, AVRational average_frame_rate,
                                   void* setup_argument)
    : video_decoder(new ff_video_decoder_impl(info, average_frame_rate, setup_argument)) {}

video_decoder_ptr video_decoder::create(const video_decoder_info_ptr& info,
                                        AVRational average_frame_rate) {
    return create(info, nullptr, average_frame_rate);
}

video_decoder_ptr video_decoder::create(const video_decoder_info_ptr& info, void* setup_argument,
                                        AVRational average_frame_rate) {
    // A null or empty info gives an empty pointer rather than an exception.
    if (!info || info->is_empty())
        return {};
    return boost::make_shared<ff_video_decoder>(*info, average_frame_rate, setup_argument);
}

}  // namespace media
}  // namespace vantel
