// Opening FFmpeg decoders from the SDK's decoder information, and the send/receive steps the
// audio and video decoders share.
#pragma once

#include <deque>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "pipeline/decoder_info.h"
#include "ffmpeg/av_ptr.h"
#include "media/media_packet.h"

namespace vantel {
namespace media {

// Finds the decoder for `codec_id` and opens `context` with it. Throws decoder::create_error
// ("avcodec_find_decoder", or "avcodec_open2" with its error number).
void dt_open_ff_decoder(AVCodecContext* context, dt_codec_id_t codec_id);

// A context carrying the stream's parameters, opened. Throws decoder::create_error and
// errors::bad_alloc; nothing is left behind on failure.
[[nodiscard]] AVCodecContextPtr dt_open_audio_codec(const audio_decoder_info& info);
// `setup_argument`, when not null, goes with the new context to the set-up hook before the
// codec is opened.
[[nodiscard]] AVCodecContextPtr dt_open_video_codec(const video_decoder_info& info,
                                                    void* setup_argument = nullptr);

namespace details {

// A fresh context for no codec yet. Throws errors::bad_alloc.
[[nodiscard]] AVCodecContextPtr dt_make_codec_context();

// The short and long name of the first registered codec (encoder or decoder) for `codec_id`;
// false, with the names untouched, when FFmpeg has none.
[[nodiscard]] bool dt_get_codec_names(dt_codec_id_t codec_id, std::string& name,
                                      std::string& long_name);

// Called with a video decoder's context before it is opened when its creator passed a set-up
// argument; it changes nothing in this build.
void dt_setup_video_codec_context(AVCodecContext* context, void* setup_argument);

// What became of a packet handed to the codec.
enum class send_result { sent, rejected };

// Hands the packet, with its side data, to the codec, or, for an empty handle, starts draining
// it. The payload is copied by FFmpeg. Frames the codec had ready are moved to `frames` first
// when it asks for room. `rejected` carries the codec's error number in `code`; throws
// errors::bad_alloc when the side data cannot be copied.
[[nodiscard]] send_result dt_send_packet(AVCodecContext* context, const media_packet* packet,
                                         std::deque<AVFramePtr>& frames, int& code);

// Moves every frame the codec has ready to the end of `frames`. Returns 0, or the codec's
// error number when it failed (EAGAIN and end of stream are not failures).
[[nodiscard]] int dt_receive_frames(AVCodecContext* context, std::deque<AVFramePtr>& frames);

}  // namespace details
}  // namespace media
}  // namespace vantel
