// The converter's output presets and the rules that decide between stream copy and transcoding.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "media/media_settings.h"

namespace vantel {
namespace media {

// What the conversion job learns about its input before it chooses how to convert.
struct source_audio_info {
    bool has_bit_rate = false;   // bit_rate ended up above 0
    std::int32_t bit_rate = 0;   // first audio stream's, or the container's (see look_into_input)
    std::string format_names;    // the demuxer's short names, comma separated
    std::uint32_t streams_count = 0;
    std::int32_t codec_id = 0;   // FFmpeg codec id of the first audio stream
};

enum preset_id : int { preset_none = 0, preset_mp3 = 1, preset_ogg = 2, preset_m4a = 3 };

// One output preset: everything the conversion needs to know about it.
struct preset_row {
    preset_id id;
    const char* name;          // the "preset" setting's text
    const char* extension;     // the output file's name ending, with its dot
    const char* audio_codec;   // default encoder
    const char* container;     // FFmpeg muxer short name, also what a stream copy writes
    int codec_id;              // FFmpeg codec id a source needs for a stream copy
    const char* copy_sources;  // demuxer names a copy source may come from, comma separated
    bool cover_allowed;        // the container may carry a cover picture
};

// "mp3", "ogg" or "m4a", compared exactly (case matters); preset_none for any other text.
[[nodiscard]] preset_id preset_from_name(const std::string& name);

// The preset's row; unknown ids get the MP3 row.
[[nodiscard]] const preset_row& preset_defaults(preset_id id);

// The preset whose output ends in `extension` (with its dot, ASCII case ignored: ".MP3" is
// MP3's); preset_none for any other text.
[[nodiscard]] preset_id preset_from_extension(const std::string& extension);

// The rate "same-audio-bitrate" asks for: the source's, at most 360000. Without a source rate (0):
// 360000 for a lossless codec (FLAC, ALAC, PCM, ...), else 128000.
[[nodiscard]] int same_audio_bitrate(int source_bit_rate, int codec_id);

// Splits `list` at every "," (empty pieces kept, blanks kept) and compares each piece with
// `name` ignoring case.
[[nodiscard]] bool format_list_contains(const std::string& list, const std::string& name);

// True when the source's audio can be copied unchanged for the request: copy allowed, a source
// rate known, a known "preset" whose codec and container the source has, and, when
// "audio-bitrate" is above 0, a source rate less than 16000 away from it. Throws
// boost::bad_lexical_cast for an "audio-bitrate" that is not a decimal int.
[[nodiscard]] bool should_stream_copy(const source_audio_info& source,
                                      const media_settings& settings, bool allow_copy);

// The rate the copy decision compares: the stream's, or the container's overall rate (its low 32
// bits) when the stream's lies outside 48000..1000000 and the file has no other stream.
[[nodiscard]] std::int32_t source_bit_rate(std::int32_t stream_rate, std::uint32_t streams_count,
                                           std::int64_t container_rate);

// The FFmpeg muxer a stream copy writes for a preset id: "mp3", "ogg", "ipod"; "" otherwise.
[[nodiscard]] std::string copy_output_format(preset_id id);

}  // namespace media
}  // namespace vantel
