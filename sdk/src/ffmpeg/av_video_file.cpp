/*
 * Opens a media file for playback and feeds its two sides from one demuxer. Construction opens a
 * decoder for the first video and the first audio stream, and create hands that state to
 * av_source. Packets are read on demand: pop calls read_one_packet while a side's queue is empty,
 * and route files each packet in its side's bounded queue. An overflowing queue is emptied and
 * skips to the next key frame, and the decoder is reset before that packet is decoded. seek
 * empties both queues, resets the codecs, discards converted audio and moves the demuxer.
 */
#include "ffmpeg/av_video_file.h"

#include <cstdint>
#include <limits>
#include <memory>

#include <boost/pointer_cast.hpp>

#include "ffmpeg/av_video_file_impl.h"

namespace vantel {
namespace media {
namespace {

// Enough for seconds of a high-rate stream, so a reader of both sides never meets the bound;
// a side that nobody reads overflows it and starts again at a later key frame.
constexpr std::size_t max_queued_packets = 256;
// 32u << 20 is 32 MiB, 33554432 bytes.
constexpr std::size_t max_queued_bytes = 32u << 20;

constexpr int picture_width = 640;
constexpr int key_frame = 1;  // AV_PKT_FLAG_KEY

// Turns time-base units into milliseconds, e.g. 90000 units at 1/90000 give 1000 ms. INT64_MIN is
// FFmpeg's AV_NOPTS_VALUE, an unknown time, and a zero denominator would divide by zero.
double milliseconds(std::int64_t duration, AVRational base) {
    if (duration == std::numeric_limits<std::int64_t>::min() || base.den == 0)
        return 0.0;  // unknown
    return static_cast<double>(duration) * base.num / base.den * 1000.0;
}

}  // namespace

av_video_file_ptr av_video_file::create(const char* path) {
    // The impl stays in a unique_ptr until the source is built, so a throw from allocation or
    // construction frees it; release then leaves it to the source.
    auto impl = std::make_unique<av_video_file_impl>(path);
    av_video_file_ptr source(new av_video_file(impl.get()));
    impl.release();
    return source;
}

av_side_queue::av_side_queue() : packets(max_queued_packets, max_queued_bytes) {}

void av_side_queue::reset() {
    packets.clear();
    waiting_for_key = false;
    decoder_needs_reset = false;
}

// Later streams of a type already opened keep no index, so read_one_packet drops their packets. A
// throw while opening either stream fails the whole construction.
av_video_file_impl::av_video_file_impl(const char* path) : splitter_(media_splitter::create(path)) {
    const std::uint32_t count = splitter_->file_info()->streams_count();
    for (std::uint32_t i = 0; i < count; ++i) {
        const int type = splitter_->get_stream_info(i)->decoder_info()->codec_type();
        if (type == dt_media_type_video && video_stream_ < 0)
            open_video(i);
        else if (type == dt_media_type_audio && audio_stream_ < 0)
            open_audio(i);
    }
}

av_video_file_impl::~av_video_file_impl() = default;

void av_video_file_impl::open_video(std::uint32_t index) {
    const stream_info_ptr stream = splitter_->get_stream_info(index);
    const auto info = boost::dynamic_pointer_cast<video_decoder_info>(stream->decoder_info());
    video_decoder_ = video_decoder::create(info, stream->average_frame_rate());
    if (!video_decoder_)
        BOOST_THROW_EXCEPTION(decoder::create_error());
    const int width = info->width();
    // The height is scaled by 640 / width and truncated, e.g. 1920x1080 gives 1080 * 640 / 1920 =
    // 360; a zero width gives height 0 instead of dividing by zero.
    const int height = width > 0 ? static_cast<int>(info->height() * (double{picture_width} / width)) : 0;
    picture_format_ = video_format::create(picture_width, height, dt_pix_fmt_rgb24);
    picture_source_ = video_format::create(width, info->height(), info->pixel_format());
    picture_converter_ = picture_convert::create(width, info->height(), info->pixel_format(),
                                                 picture_width, height, dt_pix_fmt_rgb24, picture_convert::bicubic);
    const AVRational rate = stream->real_frame_rate();
    video_frame_rate_ = rate.den != 0 ? static_cast<double>(rate.num) / rate.den : 0.0;
    video_duration_ = milliseconds(stream->duration(), stream->time_base());
    video_stream_ = static_cast<int>(index);
    video_side_ = std::make_unique<av_video_file_video_source>(this);
    video_enabled_ = true;
}

void av_video_file_impl::open_audio(std::uint32_t index) {
    const stream_info_ptr stream = splitter_->get_stream_info(index);
    const auto info = boost::dynamic_pointer_cast<audio_decoder_info>(stream->decoder_info());
    audio_decoder_ = audio_decoder::create(info);
    if (!audio_decoder_)
        BOOST_THROW_EXCEPTION(decoder::create_error());
    audio_format_ = audio_format::create(44100, dt_sample_s16, 2, 3);
    audio_duration_ = milliseconds(stream->duration(), stream->time_base());
    audio_stream_ = static_cast<int>(index);
    audio_side_ = std::make_unique<av_video_file_audio_source>(this);
    audio_enabled_ = true;
}

double av_video_file_impl::seek(double position) {
    video_queue_.reset();
    audio_queue_.reset();
    // Reading every held sample empties the converter of sound from the old position.
    if (audio_converter_)
        (void)audio_converter_->read(static_cast<int>(audio_converter_->samples()));
    // What the codecs still hold belongs to the old position.
    if (video_decoder_)
        video_decoder_->reset();
    if (audio_decoder_)
        audio_decoder_->reset();
    const AVRational base = splitter_->file_info()->time_base();
    // position is in milliseconds; it becomes time-base units, e.g. 2500 ms at base 1/1000000
    // gives 1000000 * 2.5 / 1 = 2500000.
    splitter_->seek(static_cast<dt_ts_t>(base.den * (position / 1000) / base.num));
    // Clearing these lets reading resume after a seek from the end, and lets drain_audio flush the
    // codec once more.
    end_of_input_ = false;
    audio_drained_ = false;
    audio_position_ = position;
    return position;
}

media_packet_ptr av_video_file_impl::pop(av_side_queue& side, decoder& decoder) {
    for (;;) {
        if (media_packet_ptr packet = side.packets.pop()) {
            // The flag is set when a key frame ends an overflow wait; resetting now, just before
            // that packet is decoded, drops state left by the discarded packets.
            if (side.decoder_needs_reset) {
                decoder.reset();
                side.decoder_needs_reset = false;
            }
            return packet;
        }
        // One read adds at most one packet, perhaps to the other side, so this loops until this
        // side has one or the input ends.
        if (!read_one_packet())
            return {};
    }
}

bool av_video_file_impl::read_one_packet() {
    if (end_of_input_)
        return false;
    const media_packet_ptr packet = splitter_->read_packet();
    if (!packet) {
        end_of_input_ = true;
        return false;
    }
    // Packets of other streams or of a disabled side are dropped.
    if (packet->stream_index() == video_stream_ && video_enabled_)
        route(video_queue_, packet);
    else if (packet->stream_index() == audio_stream_ && audio_enabled_)
        route(audio_queue_, packet);
    return true;
}

void av_video_file_impl::route(av_side_queue& side, const media_packet_ptr& packet) {
    if (side.waiting_for_key) {
        if (!(packet->flags() & key_frame))
            return;
        side.waiting_for_key = false;
        side.decoder_needs_reset = true;
    }
    if (side.packets.push(packet))
        return;
    // A failed push empties the queue, and the packet itself is dropped even when it is a key
    // frame; this side then waits for the next one.
    side.packets.clear();
    side.waiting_for_key = true;
}

// Sides: thin views of the source's state.

double av_video_file_video_source::duration() { return owner_->video_duration_; }
double av_video_file_video_source::time() { return owner_->last_picture_time_; }
double av_video_file_video_source::skip(double length) { return owner_->skip_video(length); }
bool av_video_file_video_source::enabled() { return owner_->video_enabled_; }
void av_video_file_video_source::set_enabled(bool enabled) { owner_->set_video_enabled(enabled); }
// The length is ignored: each call gives one picture.
video_data_timed_ptr av_video_file_video_source::read(double) { return owner_->read_video(); }
video_format_ptr av_video_file_video_source::format() { return owner_->picture_format_; }
double av_video_file_video_source::frame_rate() { return owner_->video_frame_rate_; }

double av_video_file_audio_source::duration() { return owner_->audio_duration_; }
double av_video_file_audio_source::time() { return owner_->audio_position_; }
// Skipping reads and discards one block of the asked length, so the clock moves as a read would.
double av_video_file_audio_source::skip(double length) {
    (void)owner_->read_audio(length);
    return owner_->audio_position_;
}
bool av_video_file_audio_source::enabled() { return owner_->audio_enabled_; }
void av_video_file_audio_source::set_enabled(bool enabled) { owner_->set_audio_enabled(enabled); }
audio_data_timed_ptr av_video_file_audio_source::read(double length) {
    return owner_->read_audio(length);
}
audio_format_ptr av_video_file_audio_source::format() { return owner_->audio_format_; }

}  // namespace media
}  // namespace vantel
