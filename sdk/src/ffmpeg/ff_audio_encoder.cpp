/*
 * An FFmpeg audio encoder is built from a settings map. From that map it picks a sample format, a
 * rate and a channel layout that the codec supports, and it clamps the bit rate. Pushed audio goes
 * through an audio_convert into that output format. Whole codec frames are encoded as they fill,
 * and the packets are queued for pop. open() must come before the first push, because
 * avcodec_send_frame needs an opened context and frame_size is set by avcodec_open2. A null push
 * drains the converter and the codec, after which any further push throws.
 */
#include "ffmpeg/ff_audio_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "media/audio_buffer.h"
#include "media/audio_convert.h"
#include "media/audio_format.h"
#include "ffmpeg/encoder_limits.h"
#include "ffmpeg/ff_media_packet.h"
#include "media/setting_keys.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace vantel {
namespace media {
namespace {

[[noreturn]] void throw_ff(const char* detail, const char* function, int code) {
    VANTEL_THROW_FF_CODE(audio_encoder_queue::error(detail), function, code);
}

AVSampleFormat choose_sample_format(const AVCodec* codec, int wanted) {
    const AVSampleFormat* listed = codec->sample_fmts;
    // An encoder that lists no formats gets AV_SAMPLE_FMT_NONE.
    if (!listed || *listed == AV_SAMPLE_FMT_NONE)
        return AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat* f = listed; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == wanted)
            return *f;
    // A wanted value outside FFmpeg's formats, such as the result for an unknown string, skips the
    // counterpart search.
    if (wanted >= 0 && wanted < AV_SAMPLE_FMT_NB) {
        // The same samples in the other layout: planar for packed, packed for planar.
        const auto format = static_cast<AVSampleFormat>(wanted);
        const AVSampleFormat counterpart = av_sample_fmt_is_planar(format)
                                               ? av_get_packed_sample_fmt(format)
                                               : av_get_planar_sample_fmt(format);
        for (const AVSampleFormat* f = listed; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == counterpart)
                return *f;
    }
    // If neither layout is listed, the codec's first listed format is used.
    return *listed;
}

int choose_sample_rate(const AVCodec* codec, int wanted) {
    const int* listed = codec->supported_samplerates;
    if (!listed)
        return clamp_encoder_sample_rate(codec->name, wanted);
    // Picks the nearest listed rate, and the strict < keeps the earlier of two equally near ones.
    // Example: from {44100, 48000} with 46000 wanted, the distances are 1900 and 2000, so 44100
    // wins. A wanted rate of 0 gives the lowest listed rate.
    int best = *listed;
    for (const int* r = listed; *r != 0; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

// The wanted layout when the encoder lists it, else stereo: an encoder that lists no layouts
// gets stereo too, so every output plays on any device. A mask of 0 means "not given" and
// stands for FFmpeg's default layout of the count.
AVChannelLayout choose_channel_layout(const AVCodec* codec, std::uint64_t mask, int channels) {
    AVChannelLayout wanted{};
    if (mask != 0)
        av_channel_layout_from_mask(&wanted, mask);
    else
        av_channel_layout_default(&wanted, channels);
    const AVChannelLayout* listed = codec->ch_layouts;
    // The `l &&` test covers codecs with no layout list, and the list ends at the entry with zero
    // channels.
    for (const AVChannelLayout* l = listed; l && l->nb_channels != 0; ++l)
        if (av_channel_layout_compare(l, &wanted) == 0)
            return wanted;
    // The unmatched layout is released before the stereo one takes its place.
    av_channel_layout_uninit(&wanted);
    AVChannelLayout stereo{};
    av_channel_layout_from_mask(&stereo, AV_CH_LAYOUT_STEREO);
    return stereo;
}

}  // namespace

ffmpeg_audio_encoder::ffmpeg_audio_encoder(const media_settings_ptr& settings) {
    if (!settings)
        BOOST_THROW_EXCEPTION(audio_encoder_queue::error("invalid settings"));
    codec_ = avcodec_find_encoder_by_name(settings->get(setting_keys::audio_codec).c_str());
    if (!codec_)
        VANTEL_THROW_FF(audio_encoder_queue::error("could't find codec"),
                        "avcodec_find_encoder_by_name");
    context_ = make_codec_context_ptr(avcodec_alloc_context3(codec_));
    if (!context_)
        VANTEL_THROW_FF(audio_encoder_queue::error("could't allocate codec context"),
                        "avcodec_alloc_context3");
    // Allows encoders that FFmpeg marks experimental to open.
    context_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    context_->codec_type = AVMEDIA_TYPE_AUDIO;
    // Must run before the bit-rate clamp, which reads the chosen sample rate and channel count.
    choose_output_format(settings);
    // A rate the encoder cannot take would fail to open, or be replaced without a word.
    context_->bit_rate = clamp_audio_bit_rate(
        codec_->name, settings->get<int>(setting_keys::audio_bitrate, static_cast<int>(context_->bit_rate)),
        context_->sample_rate, context_->ch_layout.nb_channels);
    // With one tick per sample, next_pts_ can simply advance by the number of samples in each
    // frame.
    context_->time_base = AVRational{1, context_->sample_rate};

    // The input format comes from the keys that create_audio_encoder merged into the map.
    const audio_format_ptr input = audio_format::from_settings(settings);
    output_format_ = audio_format::create(context_->sample_rate, context_->sample_fmt,
                                          context_->ch_layout.nb_channels,
                                          context_->ch_layout.u.mask);
    samples_ = audio_convert::create(output_format_.get(), input.get());
    // When all four fields match there is no resampler tail, so drain does not flush the
    // converter.
    resampling_ = input->sample_rate() != output_format_->sample_rate() ||
                  input->sample_format() != output_format_->sample_format() ||
                  input->channels() != output_format_->channels() ||
                  input->channel_layout() != output_format_->channel_layout();
}

ffmpeg_audio_encoder::~ffmpeg_audio_encoder() = default;

void ffmpeg_audio_encoder::choose_output_format(const media_settings_ptr& settings) {
    const int wanted_format = sample_format_from_string(settings->get(setting_keys::audio_sample_format));
    const auto wanted_rate = settings->get<unsigned>(setting_keys::audio_sample_rate);
    const auto wanted_layout = settings->get<std::uint64_t>(setting_keys::audio_channel_layout);
    const auto wanted_channels = settings->get<unsigned>(setting_keys::audio_channels_count);
    context_->sample_fmt = choose_sample_format(codec_, wanted_format);
    context_->sample_rate = choose_sample_rate(codec_, static_cast<int>(wanted_rate));
    context_->ch_layout =
        choose_channel_layout(codec_, wanted_layout, static_cast<int>(wanted_channels));
}

void ffmpeg_audio_encoder::open() {
    // Throws with FFmpeg's error code when the codec refuses the context, for example because of a
    // bit rate or layout it does not take.
    const int r = avcodec_open2(context_.get(), codec_, nullptr);
    if (r < 0)
        throw_ff("open codec error", "avcodec_open2", r);
}

void ffmpeg_audio_encoder::push(const audio_data* data) {
    if (!data) {
        drain();
        return;
    }
    // After drain the codec is in its end-of-stream state and accepts no more frames.
    if (drained_)
        BOOST_THROW_EXCEPTION(audio_encoder_queue::error("failed"));
    samples_->push_back(data);
    // Encodes every whole frame now in the buffer, and leaves any remainder for the next push or
    // for drain.
    while (encode_next_frame()) {
    }
}

void ffmpeg_audio_encoder::push(const audio_data_ptr& data) { push(data.get()); }

media_packet_ptr ffmpeg_audio_encoder::pop() {
    // Returns an empty handle when no packet is waiting; packets come out in the order they were
    // encoded.
    if (packets_.empty())
        return {};
    media_packet_ptr packet = packets_.front();
    packets_.pop_front();
    return packet;
}

void* ffmpeg_audio_encoder::codec_context() { return context_.get(); }

audio_format_ptr ffmpeg_audio_encoder::output_format() {
    return audio_format::copy(output_format_.get());
}

// One whole frame when the buffer holds one; encoders without a fixed frame size take all.
bool ffmpeg_audio_encoder::encode_next_frame() {
    const int frame_size = context_->frame_size;
    const auto buffered = static_cast<int>(samples_->samples());
    // Example: with frame_size 1152 and 3000 samples buffered, this returns true twice and 696
    // samples stay buffered. If frame_size is 0, any non-empty buffer is encoded at once.
    if (buffered == 0 || buffered < frame_size)
        return false;
    encode_samples(frame_size != 0 ? frame_size : buffered);
    return true;
}

void ffmpeg_audio_encoder::encode_samples(int frames) {
    const int channels = context_->ch_layout.nb_channels;
    const int expected = av_samples_get_buffer_size(nullptr, channels, frames,
                                                    context_->sample_fmt, 1);
    const audio_data_ptr block = samples_->read(frames);
    // The converter must give exactly the bytes for the requested samples in the output format;
    // anything else means the formats have drifted apart.
    if (expected < 0 || block->size() != expected)
        BOOST_THROW_EXCEPTION(errors::unexpected());

    AVFrame* frame = writable_frame(frames);
    std::uint8_t* fixed[AV_NUM_DATA_POINTERS] = {};
    std::vector<std::uint8_t*> many;
    std::uint8_t** planes = fixed;
    // Holds one plane pointer per channel. Beyond the AV_NUM_DATA_POINTERS fixed slots the
    // pointers go in a vector, as extended_data does in FFmpeg.
    if (channels > AV_NUM_DATA_POINTERS) {
        many.resize(static_cast<std::size_t>(channels));
        planes = many.data();
    }
    // Points the planes into the packed or planar block without copying.
    int r = av_samples_fill_arrays(planes, nullptr, block->data(), channels, frames,
                                   context_->sample_fmt, 1);
    if (r < 0)
        throw_ff("failed", "av_samples_fill_arrays", r);
    r = av_samples_copy(frame->extended_data, planes, 0, 0, frames, channels,
                        context_->sample_fmt);
    if (r < 0)
        throw_ff("failed", "av_samples_copy", r);
    // The pts counts samples in the 1/sample_rate time base, so a gap-free stream keeps
    // consecutive timestamps.
    frame->pts = next_pts_;
    next_pts_ += frames;
    send_frame(frame);
}

// Encoders with small fixed frames (libvorbis takes 64 samples) get thousands a second, so the
// frame is made once and reused whenever the codec has let go of it.
AVFrame* ffmpeg_audio_encoder::writable_frame(int frames) {
    // Reused only for the same sample count; a shorter last frame gets its own frame, which
    // replaces frame_. av_frame_make_writable copies the buffer only if the codec still holds a
    // reference to it.
    if (frame_ && frame_->nb_samples == frames) {
        const int r = av_frame_make_writable(frame_.get());
        if (r < 0)
            throw_ff("failed", "av_frame_make_writable", r);
        return frame_.get();
    }
    AVFramePtr frame = make_frame_ptr(av_frame_alloc());
    if (!frame)
        throw_ff("failed", "av_frame_alloc", AVERROR(ENOMEM));
    frame->nb_samples = frames;
    frame->format = context_->sample_fmt;
    frame->sample_rate = context_->sample_rate;
    int r = av_channel_layout_copy(&frame->ch_layout, &context_->ch_layout);
    if (r < 0)
        throw_ff("failed", "av_channel_layout_copy", r);
    r = av_frame_get_buffer(frame.get(), 0);
    if (r < 0)
        throw_ff("failed", "av_frame_get_buffer", r);
    frame_ = std::move(frame);
    return frame_.get();
}

void ffmpeg_audio_encoder::send_frame(const AVFrame* frame) {
    const int r = avcodec_send_frame(context_.get(), frame);
    if (r < 0)
        throw_ff("failed", "avcodec_send_frame", r);
    receive_packets();
}

void ffmpeg_audio_encoder::receive_packets() {
    for (;;) {
        // Kept between calls: most frames of a small-frame encoder give no packet.
        if (!received_)
            received_ = make_packet_ptr(av_packet_alloc());
        if (!received_)
            throw_ff("failed", "av_packet_alloc", AVERROR(ENOMEM));
        const int r = avcodec_receive_packet(context_.get(), received_.get());
        // EAGAIN means the codec needs more input, and EOF means that after drain every delayed
        // packet has been taken.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            throw_ff("failed", "avcodec_receive_packet", r);
        // The filled packet is moved into the queue entry, so the next loop allocates a fresh one.
        packets_.push_back(boost::make_shared<ff_media_packet>(
            std::move(received_), AVMEDIA_TYPE_AUDIO, context_->time_base));
        received_.reset();
    }
}

// The tail is where silent truncation hides: the short last frame and the codec's delayed
// packets must all reach the queue, and every step's failure is reported.
void ffmpeg_audio_encoder::drain() {
    if (drained_)
        return;
    // This is set before the steps below, so a repeated call does nothing, and a push after a step
    // that throws still fails.
    drained_ = true;
    if (resampling_)  // the resampler keeps a tail of its own
        samples_->push_back(static_cast<const audio_data*>(nullptr));
    // That tail may hold whole frames: a fixed-size encoder refuses a longer last one.
    while (encode_next_frame()) {
    }
    // The last partial frame is sent at its own length.
    if (const auto left = static_cast<int>(samples_->samples()); left > 0)
        encode_samples(left);
    // A null frame puts the codec into draining, and receive_packets then collects the delayed
    // packets until EOF.
    send_frame(nullptr);
}

}  // namespace media
}  // namespace vantel
