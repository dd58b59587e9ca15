/*
 * Bit rates and sample rates are adjusted to limits per encoder name. Any name not listed passes
 * through unchanged, and the libvorbis bit-rate range is taken from a table of sample-rate bands.
 */
#include "ffmpeg/encoder_limits.h"

#include <algorithm>

namespace vantel {
namespace media {
namespace {

struct rate_range {
    std::int64_t lowest;
    std::int64_t highest;
};

// libvorbis picks its setup by sample rate; outside a setup's range vorbis_encode_setup_managed
// fails and the encoder does not open. Measured on libvorbis 1.3.7, rounded inwards.
rate_range vorbis_range(int sample_rate, int channels) {
    struct band {
        int up_to_rate;
        rate_range mono;
        rate_range stereo;
    };
    static constexpr band bands[] = {
        {9000, {9000, 41000}, {13000, 83000}},      {15000, {13000, 49000}, {17000, 99000}},
        {19000, {17000, 99000}, {25000, 199000}},   {26000, {17000, 89000}, {31000, 179000}},
        {40000, {31000, 189000}, {37000, 380000}},  {50000, {33000, 239000}, {46000, 499000}},
    };
    // Bands rise by rate, and the first one whose upper bound reaches the rate is used. Any
    // channel count other than 1 takes the stereo range. Example: 44100 Hz stereo falls in the
    // 50000 band, giving 46000 to 499000.
    for (const band& b : bands)
        if (sample_rate <= b.up_to_rate)
            return channels == 1 ? b.mono : b.stereo;
    // Rates above 50000 use the highest band.
    return channels == 1 ? bands[5].mono : bands[5].stereo;
}

}  // namespace

std::int64_t clamp_audio_bit_rate(const std::string& codec_name, std::int64_t wanted,
                                  int sample_rate, int channels) {
    if (wanted <= 0 || sample_rate <= 0 || channels <= 0)
        return wanted;
    if (codec_name == "libmp3lame") {
        // Example: 22050 Hz gives a maximum of 160000, so a request for 192000 becomes 160000.
        const std::int64_t highest = sample_rate >= 32000 ? 320000
                                     : sample_rate >= 16000 ? 160000
                                                            : 64000;
        return std::min(wanted, highest);
    }
    if (codec_name == "aac")
        return std::min(wanted, std::int64_t{6144} * channels * sample_rate / 1024);
    if (codec_name == "libvorbis") {
        const rate_range range = vorbis_range(sample_rate, channels);
        // Unlike the others, this one can also raise the rate: 32000 at 44100 Hz stereo becomes
        // 46000.
        return std::clamp(wanted, range.lowest, range.highest);
    }
    return wanted;
}

int clamp_encoder_sample_rate(const std::string& codec_name, int wanted) {
    // Example: 96000 becomes 48000 and 6000 becomes 8000.
    return codec_name == "libvorbis" ? std::clamp(wanted, 8000, 48000) : wanted;
}

}  // namespace media
}  // namespace vantel
