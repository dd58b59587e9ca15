// Subtitle files in a stream copy: each is decoded and encoded again as the text subtitle the
// output container carries (mov_text in MP4, ASS in Matroska), with its times kept.
#include <cstdint>
#include <cstring>
#include <limits>

#include <boost/log/trivial.hpp>

#include "ffmpeg/ff_routines.h"
#include "ffmpeg/convert/input_probe.h"
#include "ffmpeg/convert/stream_copy_internal.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace vantel {
namespace media {
namespace details {
namespace {

constexpr std::size_t output_buffer_size = 1048576;
constexpr int read_retries = 100;  // EAGAIN in a row before a read counts as failed
constexpr AVRational milliseconds{1, 1000};

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A failure of one subtitle file ends that file only; the copy goes on without the rest of it.
void fail_context(SubtitleEncodingContext& context, const char* step, int code) {
    BOOST_LOG_TRIVIAL(error) << "do_remux: subtitle " << step << " " << error_text(code);
    context.failed = true;
}

const AVCodec* subtitle_encoder(int mode) {
    switch (mode) {
    case SubtitleEncodingContext::mp4_mov_text:
        return avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
    case SubtitleEncodingContext::matroska_ass:
        return avcodec_find_encoder(AV_CODEC_ID_ASS);
    default:
        return nullptr;
    }
}

// Only text subtitles can be encoded again as text; picture subtitles (DVD, Blu-ray) cannot.
bool is_text_subtitle(const AVCodec* decoder) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(decoder->id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
}

// The next packet of the context's stream; false at the end (ended) or on failure (failed).
bool read_subtitle_packet(SubtitleEncodingContext& context, AVPacket* packet) {
    for (int tries = 0;;) {
        const int code = av_read_frame(context.input.get(), packet);
        if (code == AVERROR(EAGAIN) && ++tries < read_retries)
            continue;
        if (code == AVERROR_EOF) {
            context.ended = true;
            return false;
        }
        if (code < 0) {
            fail_context(context, "av_read_frame", code);
            return false;
        }
        if (packet->stream_index == context.stream_index)
            return true;
        av_packet_unref(packet);
        tries = 0;
    }
}

// The longest a cue starting at `start` may last for the output to store it, both in the
// output stream's time base `base`. MP4 keeps a sample's length in 32 bits and FFmpeg's writer
// refuses one over 2^31 - 1, which would fail the whole copy. Matroska keeps a cue's length in
// up to 64 bits, but its times are nanoseconds, which its readers reckon in signed 64 bits:
// the cue must end within them.
std::int64_t longest_storable_cue(int mode, AVRational base, std::int64_t start) {
    switch (mode) {
    case SubtitleEncodingContext::mp4_mov_text:
        return std::numeric_limits<std::int32_t>::max();
    case SubtitleEncodingContext::matroska_ass: {
        constexpr AVRational nanoseconds{1, 1000000000};
        return av_rescale_q_rnd(std::numeric_limits<std::int64_t>::max(), nanoseconds, base,
                                AV_ROUND_DOWN) -
               start;
    }
    default:
        return -1;
    }
}

// How far after the sample before it a cue starting at `start` comes in MP4, in the output
// stream's time base. FFmpeg's writer ends a cue with an empty sample when the next one starts
// later, and begins the track with one at 0 when the first starts later.
std::int64_t gap_before_cue(const SubtitleEncodingContext& context, std::int64_t start) {
    if (!context.wrote_cue)
        return start;
    const std::int64_t before =
        context.last_cue_end < start ? context.last_cue_end : context.last_cue_start;
    // Saturated: a broken input's times may lie anywhere.
    return av_sat_sub64(start, before);
}

// The furthest a cue may start after the sample before it for the output to store it there.
// MP4 keeps the time from one sample to the next in 32 bits, and FFmpeg's writer puts a sample
// 2^31 - 1 or more after the one before just after it instead, saying nothing to the copy.
// Matroska keeps each cue's time whole.
std::int64_t longest_storable_gap(int mode) {
    return mode == SubtitleEncodingContext::mp4_mov_text
               ? std::numeric_limits<std::int32_t>::max() - 1
               : std::numeric_limits<std::int64_t>::max();
}

// Frees what the decoder put into a subtitle however the turn ends.
struct subtitle_guard {
    AVSubtitle subtitle = {};
    ~subtitle_guard() { avsubtitle_free(&subtitle); }
};

}  // namespace

SubtitleEncodingContext::SubtitleEncodingContext(const remux_subtitle_entry& entry,
                                                 const std::string& language_tag, int width,
                                                 int height, int mode)
    : language(language_tag), mode(mode) {
    try {
        input = dt_av_open_input_file(entry.path.c_str(), nullptr, nullptr);
        dt_av_find_stream_info(input.get());
        const AVCodec* decoder_codec = nullptr;
        stream_index =
            av_find_best_stream(input.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, &decoder_codec, 0);
        if (stream_index < 0 || !decoder_codec || !is_text_subtitle(decoder_codec))
            return;
        discard_streams_except(input.get(), {stream_index});
        const AVStream* stream = input->streams[stream_index];

        // The stream's own parameters: an ASS or mov_text stream keeps its styles in them.
        decoder = make_codec_context_ptr(avcodec_alloc_context3(decoder_codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
            return;
        decoder->pkt_timebase = stream->time_base;
        if (avcodec_open2(decoder.get(), decoder_codec, nullptr) < 0)
            return;

        encoder_codec = subtitle_encoder(mode);
        if (!encoder_codec)
            return;
        encoder = make_codec_context_ptr(avcodec_alloc_context3(encoder_codec));
        if (!encoder)
            return;
        encoder->codec_type = AVMEDIA_TYPE_SUBTITLE;
        encoder->width = width;
        encoder->height = height;
        encoder->time_base = milliseconds;
        if (decoder->subtitle_header_size > 0) {
            const int size = decoder->subtitle_header_size;
            encoder->subtitle_header = static_cast<std::uint8_t*>(av_mallocz(size + 1));
            if (!encoder->subtitle_header)
                return;
            std::memcpy(encoder->subtitle_header, decoder->subtitle_header, size);
            encoder->subtitle_header_size = size;
        }
        if (avcodec_open2(encoder.get(), encoder_codec, nullptr) < 0)
            return;
        output_buffer.assign(output_buffer_size, 0);
        usable = true;
    } catch (...) {
        // A subtitle file that cannot be opened is left out; the copy does not depend on it.
    }
}

bool add_subtitle_stream(AVFormatContext* output, SubtitleEncodingContext& context) {
    const AVStream* in = context.input->streams[context.stream_index];
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, context.encoder.get()) < 0 ||
        !copy_stream_marks(in, stream) ||
        av_dict_set(&stream->metadata, "language",
                    context.language.empty() ? "und" : context.language.c_str(), 0) < 0) {
        context.usable = false;
        return false;
    }
    if (stream->codecpar->width == 0) {
        stream->codecpar->width = in->codecpar->width;
        stream->codecpar->height = in->codecpar->height;
    }
    stream->time_base = milliseconds;
    stream->id = static_cast<int>(output->nb_streams) - 1;
    context.output_stream = stream;
    return true;
}

int write_next_subtitle(AVFormatContext* output, SubtitleEncodingContext& context) {
    const AVPacketPtr packet = dt_av_create_packet();
    if (!read_subtitle_packet(context, packet.get()))
        return 0;
    const AVRational input_base = context.input->streams[context.stream_index]->time_base;
    const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // A cue written to end before it starts keeps a negative length when no cue follows it
    // (FFmpeg's text readers end the others where the next begins). Written, it fails the
    // whole MP4 copy, and Matroska reads it as 49.7 days long.
    if (packet->duration < 0) {
        const std::int64_t at_ms =
            at != AV_NOPTS_VALUE ? av_rescale_q(at, input_base, milliseconds) : 0;
        BOOST_LOG_TRIVIAL(warning) << "do_remux: subtitle cue at " << at_ms
                                   << " ms ends before it starts; left out";
        return 0;
    }
    subtitle_guard decoded;
    int got = 0;
    if (const int r = avcodec_decode_subtitle2(context.decoder.get(), &decoded.subtitle, &got,
                                               packet.get());
        r < 0) {
        fail_context(context, "avcodec_decode_subtitle2", r);
        return 0;
    }
    // Nothing to show (a clearing event, a packet without time) is nothing to write.
    if (!got || decoded.subtitle.num_rects == 0 || at == AV_NOPTS_VALUE)
        return 0;

    // Times in milliseconds, whatever unit the subtitle file counts in.
    const AVSubtitle& subtitle = decoded.subtitle;
    const std::int64_t start =
        av_rescale_q(at, input_base, milliseconds) + subtitle.start_display_time;
    std::int64_t length = av_rescale_q(packet->duration, input_base, milliseconds);
    if (length <= 0 && subtitle.end_display_time > subtitle.start_display_time)
        length = subtitle.end_display_time - subtitle.start_display_time;
    const AVRational output_base = context.output_stream->time_base;
    const std::int64_t output_start = av_rescale_q(start, milliseconds, output_base);
    const std::int64_t output_length = av_rescale_q(length, milliseconds, output_base);
    // A length out of the rescaling's range comes back negative.
    if (output_length < 0 ||
        output_length > longest_storable_cue(context.mode, output_base, output_start)) {
        BOOST_LOG_TRIVIAL(warning) << "do_remux: subtitle cue at " << start << " ms lasts "
                                   << length << " ms, longer than the output stores; left out";
        return 0;
    }
    if (const std::int64_t gap = gap_before_cue(context, output_start);
        gap > longest_storable_gap(context.mode)) {
        BOOST_LOG_TRIVIAL(warning) << "do_remux: subtitle cue at " << start << " ms comes "
                                   << av_rescale_q(gap, output_base, milliseconds)
                                   << " ms after the sample before it, further than the output "
                                      "stores; left out";
        return 0;
    }

    const int size = avcodec_encode_subtitle(context.encoder.get(), context.output_buffer.data(),
                                             static_cast<int>(context.output_buffer.size()),
                                             &subtitle);
    if (size < 0) {
        fail_context(context, "avcodec_encode_subtitle", size);
        return 0;
    }
    const AVPacketPtr encoded = dt_av_create_packet();
    if (const int r = av_new_packet(encoded.get(), size); r < 0)
        return r;
    std::memcpy(encoded->data, context.output_buffer.data(), static_cast<std::size_t>(size));
    encoded->pts = encoded->dts = output_start;
    encoded->duration = output_length;
    encoded->stream_index = context.output_stream->index;
    if (const int r = av_interleaved_write_frame(output, encoded.get()); r < 0)
        return r;
    context.wrote_cue = true;
    context.last_cue_start = output_start;
    context.last_cue_end = av_sat_add64(output_start, output_length);
    return 1;
}

}  // namespace details
}  // namespace media
}  // namespace vantel
