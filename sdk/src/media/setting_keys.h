// The keys of the option maps the SDK reads, each spelled once. Their texts are what callers
// and stored settings use, so they never change.
#pragma once

namespace vantel {
namespace setting_keys {

// Conversion requests.
inline constexpr char preset[] = "preset";  // "mp3", "ogg" or "m4a"
inline constexpr char audio_bitrate[] = "audio-bitrate";
inline constexpr char same_audio_bitrate[] = "same-audio-bitrate";
inline constexpr char embed_cover[] = "embed-cover";
inline constexpr char output_format[] = "output-format";  // the muxer a stream copy writes
inline constexpr char media_format[] = "media-format";    // "ffmpeg/<muxer>" of a transcode
// Prefix of container tags: "metadata:<tag>".
inline constexpr char metadata_prefix[] = "metadata:";

// Audio encoders and formats.
inline constexpr char audio_codec[] = "audio-codec";
inline constexpr char audio_sample_rate[] = "audio-sample-rate";
inline constexpr char audio_sample_format[] = "audio-sample-format";
inline constexpr char audio_channels_count[] = "audio-channels-count";
inline constexpr char audio_channel_layout[] = "audio-channel-layout";
inline constexpr char gain[] = "gain";

// Video encoders (cover pictures, thumbnails).
inline constexpr char video_codec[] = "video-codec";
inline constexpr char video_pixfmt[] = "video-pixfmt";
inline constexpr char video_frame_rate[] = "video-frame-rate";
inline constexpr char video_bitrate[] = "bitrate";
inline constexpr char video_qmin[] = "qmin";
inline constexpr char video_qmax[] = "qmax";
inline constexpr char width[] = "width";
inline constexpr char height[] = "height";
inline constexpr char picture_format[] = "format";  // PPM encoder's pixel format

}  // namespace setting_keys
}  // namespace vantel
