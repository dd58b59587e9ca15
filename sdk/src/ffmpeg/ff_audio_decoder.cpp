#include "ffmpeg/ff_audio_decoder.h"

#include <cstring>
#include <deque>
#include <vector>

#include <boost/make_shared.hpp>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "media/audio_buffer.h"
#include "log/debug_log.h"
#include "ffmpeg/ff_codec.h"
#include "ffmpeg/ff_decoder_info.h"

namespace vantel {
namespace media {
namespace {

audio_format_ptr format_of(const AVFrame& frame) {
    const std::uint64_t mask =
        frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
    return audio_format::create(frame.sample_rate, frame.format, frame.ch_layout.nb_channels,
                                mask);
}

bool same_format(const audio_format& format, const AVFrame& frame) {
    const std::uint64_t mask =
        frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
    return format.sample_rate() == frame.sample_rate && format.sample_format() == frame.format &&
           format.channels() == frame.ch_layout.nb_channels && format.channel_layout() == mask;
}

class ff_audio_decoder_impl : public audio_decoder::Impl {
public:
    explicit ff_audio_decoder_impl(const audio_decoder_info& info)
        : context_(dt_open_audio_codec(info)),
          format_(audio_format::create(info.sample_rate(), info.sample_format(), info.channels(),
                                       info.channel_layout())),
          additional_info_(audio_decoder_additional_info::create(
              context_->codec->name, context_->codec->long_name ? context_->codec->long_name : "")) {}

    void reset() override {
        debug_info << "[ff_audio_decoder_impl::reset]" << "\n";
        restart();
    }

    audio_data_ptr decode(const media_packet_ptr& packet) override {
        feed(packet.get());
        return take_block();
    }

    audio_data_timed_ptr decode_timed(const media_packet_ptr& packet) override {
        if (packet && packet->pts() != dt_no_ts) {
            const AVRational base = packet->time_base();
            if (base.den != 0)
                current_time_ = static_cast<double>(packet->pts()) * base.num / base.den * 1000.0;
        }
        auto result = boost::make_shared<audio_data_timed>();
        result->data = decode(packet);
        result->time = current_time_;
        const int rate = result->data->sample_rate();
        if (rate > 0 && result->data->samples() > 0) {
            result->duration = result->data->samples() * 1000.0 / rate;
            current_time_ += result->duration;
        }
        return result;
    }

    decoder_info_ptr get_decoder_info() const override {
        return boost::make_shared<ff_audio_decoder_info>(context_.get());
    }

    audio_decoder_additional_info_ptr get_additional_info() const override {
        return additional_info_;
    }

    void flush() override { reset(); }

private:
    void feed(const media_packet* packet) {
        if (!packet && drained_)
            return;  // the codec gave all it had; frames_ may still hold some
        if (packet && drained_)
            restart();
        int code = 0;
        // A packet the codec rejects, or a frame it fails on, loses only that packet's rest:
        // the samples before the fault are still handed out.
        if (details::dt_send_packet(context_.get(), packet, frames_, code) ==
            details::send_result::sent)
            (void)details::dt_receive_frames(context_.get(), frames_);
        if (!packet)
            drained_ = true;
    }

    void restart() {
        avcodec_flush_buffers(context_.get());
        frames_.clear();
        drained_ = false;
    }

    // The frames at the front that share the first one's format, as one block. Frames of a
    // later format wait for the next call.
    audio_data_ptr take_block() {
        if (!frames_.empty() && (!fifo_ || !same_format(*format_, *frames_.front()))) {
            format_ = format_of(*frames_.front());
            fifo_ = audio_buffer::create(0, format_.get());
        }
        if (!fifo_)
            return boost::make_shared<audio_data_common>();  // nothing decoded yet
        while (!frames_.empty() && same_format(*format_, *frames_.front())) {
            push_frame(*frames_.front());
            frames_.pop_front();
        }
        return fifo_->read(static_cast<int>(fifo_->samples()));
    }

    void push_frame(const AVFrame& frame) {
        if (frame.nb_samples <= 0 || !frame.data[0])
            return;
        const int channels = frame.ch_layout.nb_channels;
        const auto sample_format = static_cast<AVSampleFormat>(frame.format);
        int plane_size = 0;
        const int total = av_samples_get_buffer_size(&plane_size, channels, frame.nb_samples,
                                                     sample_format, 1);
        if (total <= 0)
            return;
        if (!av_sample_fmt_is_planar(sample_format)) {
            fifo_->push_bytes(frame.data[0], static_cast<std::size_t>(plane_size));
            return;
        }
        // The FIFO takes planes laid end to end; FFmpeg's frame keeps them apart (and past 8
        // channels in extended_data only).
        if (scratch_.size() < static_cast<std::size_t>(total))
            scratch_.resize(static_cast<std::size_t>(total));
        for (int channel = 0; channel < channels; ++channel)
            std::memcpy(scratch_.data() + static_cast<std::size_t>(channel) * plane_size,
                        frame.extended_data[channel], static_cast<std::size_t>(plane_size));
        fifo_->push_bytes(scratch_.data(), static_cast<std::size_t>(total));
    }

    AVCodecContextPtr context_;
    // Format of the block being built and its FIFO (empty between calls); the FIFO is made
    // for the first decoded frame, whose format may differ from what the container said.
    audio_format_ptr format_;
    audio_buffer_ptr fifo_;
    double current_time_ = 0.0;  // ms
    std::vector<std::uint8_t> scratch_;  // only grows
    audio_decoder_additional_info_ptr additional_info_;
    std::deque<AVFramePtr> frames_;  // decoded, not yet handed out
    bool drained_ = false;
};

}  // namespace

ff_audio_decoder::ff_audio_decoder(const audio_decoder_info& info)
    : audio_decoder(new ff_audio_decoder_impl(info)) {}

audio_decoder_ptr audio_decoder::create(const audio_decoder_info_ptr& info) {
    if (!info || info->is_empty())
        return {};
    return boost::make_shared<ff_audio_decoder>(*info);
}

}  // namespace media
}  // namespace vantel
