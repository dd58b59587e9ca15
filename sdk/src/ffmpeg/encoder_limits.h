// What FFmpeg's audio encoders accept: the bit rates and sample rates outside which they refuse
// to open, or quietly write something other than was asked. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vantel {
namespace media {

// `wanted` moved into the range the encoder named `codec_name` takes at `sample_rate` with
// `channels`: "libmp3lame" at most 320000 at 32-48 kHz, 160000 at 16-24 kHz and 64000 below (the
// MPEG-1, 2 and 2.5 maxima); "aac" at most 6144 bits per channel and 1024-sample frame;
// "libvorbis" the range its rate-managed setup takes for the rate and mono or stereo. Other
// encoders, a `wanted` of 0 or less and a sample rate or channel count of 0 or less leave it as
// it is.
[[nodiscard]] std::int64_t clamp_audio_bit_rate(const std::string& codec_name,
                                                std::int64_t wanted, int sample_rate,
                                                int channels);

// `wanted` moved into the sample rates the encoder named `codec_name` is given: 8000 to 48000
// for "libvorbis", whose rate-managed setup has no mode below 8 kHz or above 50 kHz; others
// unchanged (their own lists of rates, where they have one, are applied by the caller).
[[nodiscard]] int clamp_encoder_sample_rate(const std::string& codec_name, int wanted);

}  // namespace media
}  // namespace vantel
