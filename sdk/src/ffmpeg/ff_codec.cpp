/*
 * Builds and opens FFmpeg decoder contexts from the SDK's decoder information, and moves packets
 * and frames between a codec and a frame queue. Each open function allocates a context, copies the
 * stream parameters into it field by field, then calls dt_open_ff_decoder. The context is held by
 * AVCodecContextPtr from the start, so a throw at any step releases it. dt_send_packet and
 * dt_receive_frames form the decoding loop: send a packet, then collect ready frames, with the
 * send step pulling frames itself when the codec says it is full. A null packet starts draining;
 * after that, dt_receive_frames returns 0 once the codec reports end of stream.
 */
#include "ffmpeg/ff_codec.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "pipeline/decoder.h"
#include "core/errors.h"
#include "ffmpeg/ff_alloc.h"
#include "ffmpeg/ff_media_packet.h"
#include "ffmpeg/ff_picture.h"
#include "ffmpeg/ff_routines.h"

namespace vantel {
namespace media {
namespace {

// Size of one quantization matrix: 64 uint16 entries, 128 bytes.
constexpr std::size_t matrix_bytes = 64 * sizeof(std::uint16_t);

// Extradata is copied rather than shared, with FFmpeg's input padding after it, so the context
// owns its own buffer. It is copied only when the size is positive and the pointer is set;
// otherwise the context has none.
AVCodecContextPtr alloc_context(const decoder_info& info) {
    AVCodecContextPtr context = details::dt_make_codec_context();
    context->codec_id = static_cast<AVCodecID>(info.codec_id());
    context->codec_tag = info.codec_tag();
    context->codec_type = static_cast<AVMediaType>(info.codec_type());
    if (info.extradata_size() > 0 && info.extradata()) {
        details::dt_copy_padded(&context->extradata, info.extradata(),
                                static_cast<std::size_t>(info.extradata_size()),
                                AV_INPUT_BUFFER_PADDING_SIZE);
        context->extradata_size = info.extradata_size();
    }
    return context;
}

void set_common(AVCodecContext* context, const decoder_info& info) {
    context->profile = info.profile();
    context->level = info.level();
    context->bit_rate = info.bit_rate();
    // Decoders read the packets' time base from here; the old time_base field is unused by
    // decoding in this FFmpeg.
    context->pkt_timebase = info.time_base();
}

// The mask is used only when it names exactly `channels` channels. A two-bit mask with channels 2
// gives a native layout, but the same mask with channels 6, or a zero mask, gives 6 channels in
// unspecified order. The uninit first releases whatever layout the context held.
void set_channel_layout(AVChannelLayout* layout, int channels, std::uint64_t mask) {
    av_channel_layout_uninit(layout);
    if (mask != 0 && av_popcount64(mask) == channels) {
        av_channel_layout_from_mask(layout, mask);
        return;
    }
    layout->order = AV_CHANNEL_ORDER_UNSPEC;
    layout->nb_channels = channels;
}

}  // namespace

void dt_open_ff_decoder(AVCodecContext* context, dt_codec_id_t codec_id) {
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codec_id));
    if (!codec)
        VANTEL_THROW_FF(decoder::create_error(), "avcodec_find_decoder");
    if (int code = avcodec_open2(context, codec, nullptr); code < 0)
        VANTEL_THROW_FF_CODE(decoder::create_error(), "avcodec_open2", code);
}

// Every field is set before avcodec_open2, which reads them from the context when it opens the
// decoder.
AVCodecContextPtr dt_open_audio_codec(const audio_decoder_info& info) {
    AVCodecContextPtr context = alloc_context(info);
    set_common(context.get(), info);
    context->sample_rate = info.sample_rate();
    set_channel_layout(&context->ch_layout, info.channels(), info.channel_layout());
    context->sample_fmt = static_cast<AVSampleFormat>(info.sample_format());
    context->block_align = info.block_align();
    context->bits_per_coded_sample = info.bits_per_coded_sample();
    context->bits_per_raw_sample = info.bits_per_raw_sample();
    dt_open_ff_decoder(context.get(), info.codec_id());
    return context;
}

AVCodecContextPtr dt_open_video_codec(const video_decoder_info& info, void* setup_argument) {
    AVCodecContextPtr context = alloc_context(info);
    // Each matrix gets its own buffer, stored in the context so it lives as long as the context; a
    // null source copies zero bytes.
    auto copy_matrix = [](std::uint16_t** target, const std::uint16_t* source) {
        std::uint8_t* bytes = nullptr;
        details::dt_copy_padded(&bytes, reinterpret_cast<const std::uint8_t*>(source),
                                source ? matrix_bytes : 0, 0);
        *target = reinterpret_cast<std::uint16_t*>(bytes);
    };
    copy_matrix(&context->inter_matrix, info.inter_matrix());
    copy_matrix(&context->intra_matrix, info.intra_matrix());
    context->width = info.width();
    context->height = info.height();
    set_common(context.get(), info);
    context->pix_fmt = static_cast<AVPixelFormat>(info.pixel_format());
    context->refs = info.refs();
    context->sample_aspect_ratio = info.sample_aspect_ratio();
    context->has_b_frames = info.has_b_frames() ? 1 : 0;
    context->ticks_per_frame = info.ticks_per_frame();
    context->bits_per_coded_sample = info.bits_per_coded_sample();
    // The hook sees the filled context before the codec is opened, so anything it changes takes
    // part in opening.
    if (setup_argument)
        details::dt_setup_video_codec_context(context.get(), setup_argument);
    dt_open_ff_decoder(context.get(), info.codec_id());
    return context;
}

namespace details {

AVCodecContextPtr dt_make_codec_context() {
    // Allocated with no codec so that the parameters can be filled in before a decoder is chosen.
    AVCodecContextPtr context = make_codec_context_ptr(avcodec_alloc_context3(nullptr));
    if (!context)
        VANTEL_THROW_FF(errors::bad_alloc(), "avcodec_alloc_context3");
    return context;
}

bool dt_get_codec_names(dt_codec_id_t codec_id, std::string& name, std::string& long_name) {
    void* state = nullptr;
    // av_codec_iterate walks encoders and decoders together, so the first match may be an encoder;
    // the loop stops at it either way.
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (codec->id != static_cast<AVCodecID>(codec_id))
            continue;
        name = codec->name;
        long_name = codec->long_name ? codec->long_name : "";
        return true;
    }
    return false;
}

void dt_setup_video_codec_context(AVCodecContext* /*context*/, void* /*setup_argument*/) {}

send_result dt_send_packet(AVCodecContext* context, const media_packet* packet,
                           std::deque<AVFramePtr>& frames, int& code) {
    // To FFmpeg a packet without payload means end of input; here it carries nothing to decode.
    if (packet && (!packet->data() || packet->size() <= 0)) {
        code = 0;
        return send_result::sent;
    }
    // For a null packet av_packet stays empty, and avcodec_send_packet with null begins draining.
    AVPacketPtr av_packet;
    if (packet) {
        av_packet = dt_av_create_packet();
        // Not reference-counted: FFmpeg copies the payload, with padding, before decoding.
        av_packet->data = const_cast<std::uint8_t*>(packet->data());
        av_packet->size = packet->size();
        av_packet->pts = packet->pts();
        av_packet->dts = packet->dts();
        av_packet->flags = packet->flags();
        av_packet->duration = packet->duration();
        av_packet->pos = packet->position();
        // Priming and end padding to drop travel as side data.
        dt_copy_side_data(*packet, av_packet.get());
    }
    // Example: the codec answers EAGAIN while holding two frames. dt_receive_frames moves them to
    // the back of `frames`, the count grows, and the packet is sent again and accepted. If no
    // frame came out, code stays EAGAIN and the packet is rejected instead of looping.
    for (;;) {
        code = avcodec_send_packet(context, av_packet.get());
        if (code != AVERROR(EAGAIN))
            break;
        // The codec holds finished frames; once they are taken it accepts the packet.
        const std::size_t held = frames.size();
        if (int failed = dt_receive_frames(context, frames); failed < 0) {
            code = failed;
            break;
        }
        if (frames.size() == held)
            break;  // nothing to take: the codec would refuse forever
    }
    // Draining twice is harmless: the codec says end of stream, which is what was asked.
    if (code >= 0 || (code == AVERROR_EOF && !packet))
        return send_result::sent;
    // Any other result rejects, with code holding it: an error, EAGAIN left from the loop, or end
    // of stream for a real packet.
    return send_result::rejected;
}

// A new frame is made for each attempt. The loop ends when the codec has none ready, at end of
// stream, or on an error; frames taken before an error stay in `frames`.
int dt_receive_frames(AVCodecContext* context, std::deque<AVFramePtr>& frames) {
    for (;;) {
        AVFramePtr frame = dt_create_decoded_frame();
        int code = avcodec_receive_frame(context, frame.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return 0;
        if (code < 0)
            return code;
        frames.push_back(std::move(frame));
    }
}

}  // namespace details
}  // namespace media
}  // namespace vantel
