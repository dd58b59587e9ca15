// vantel::media::audio_format: description of uncompressed audio (rate, sample format, channels,
// channel layout), and the names of the sample formats. A format never changes once made; any
// thread may read it. Values are stored as given: nothing is checked.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "core/errors.h"
#include "core/interface_base.h"
#include "media/media_settings.h"

namespace vantel {
namespace media {

// Sample format codes, numerically equal to FFmpeg's AVSampleFormat. 0..4 interleaved, 5..9 planar.
enum dt_sample_format_t : int {
    dt_sample_u8 = 0,
    dt_sample_s16 = 1,
    dt_sample_s32 = 2,
    dt_sample_flt = 3,
    dt_sample_dbl = 4,
    dt_sample_u8p = 5,
    dt_sample_s16p = 6,
    dt_sample_s32p = 7,
    dt_sample_fltp = 8,
    dt_sample_dblp = 9,
};

// FFmpeg's channel-layout mask for front left and right (AV_CH_LAYOUT_STEREO), checked where
// FFmpeg is included.
inline constexpr std::uint64_t channel_layout_stereo = 3;

// Bits per sample of codes 0..9.
extern const std::int32_t sample_format_bits[10];

// -1 for a code outside 0..9.
[[nodiscard]] int sample_format_bits_per_sample(int code);
[[nodiscard]] bool sample_format_is_planar(int code);

// "U8" ... "DBLP"; the empty text for a code outside 0..9.
[[nodiscard]] std::string sample_format_to_string(int code);
// Exact, case-sensitive match; -1 for a null pointer or an unknown name.
[[nodiscard]] int sample_format_from_string(const char* name);
[[nodiscard]] int sample_format_from_string(const std::string& name);

// Option-map keys carrying a format.
extern const char* const audio_sample_rate_key;     // "audio-sample-rate"
extern const char* const audio_sample_format_key;   // "audio-sample-format"
extern const char* const audio_channels_count_key;  // "audio-channels-count"
extern const char* const audio_channel_layout_key;  // "audio-channel-layout"

class audio_format;
class audio_decoder_info;
using audio_format_ptr = boost::shared_ptr<audio_format>;

class audio_format : interface_base {
public:
    class Impl;

    struct invalid_format : virtual errors::error {
        invalid_format() { set_message("invalid audio format"); }
    };

    [[nodiscard]] static audio_format_ptr create(int sample_rate, int sample_format, int channels,
                                                 std::uint64_t channel_layout);
    [[nodiscard]] static audio_format_ptr create(int sample_rate, int sample_format, int channels);
    // The format must not be null.
    [[nodiscard]] static audio_format_ptr copy(const audio_format* format);
    [[nodiscard]] static audio_format_ptr clone(const audio_format* format) { return copy(format); }
    [[nodiscard]] audio_format_ptr clone() const { return copy(this); }

    // The rate, sample format, channels and layout of a decoder's stream; throws
    // errors::invalid_pointer for a null `info`.
    [[nodiscard]] static audio_format_ptr from_decoder_info(const audio_decoder_info* info);

    // Reads the four keys from a copy of `settings`. The rate and channel count must be present
    // and numeric and the layout numeric (boost::bad_lexical_cast otherwise); an unknown or
    // absent sample-format name gives code -1.
    [[nodiscard]] static audio_format_ptr from_settings(const media_settings_ptr& settings);
    // A new map with the four keys; an empty map for a null format.
    [[nodiscard]] static media_settings_ptr to_settings(const audio_format* format);

    ~audio_format();

    [[nodiscard]] int sample_rate() const;
    [[nodiscard]] int sample_format() const;
    [[nodiscard]] int channels() const;
    // 0: none given (users take FFmpeg's default layout for the channel count).
    [[nodiscard]] std::uint64_t channel_layout() const;
    // -1 for an unknown code.
    [[nodiscard]] int bits_per_sample() const;
    // Bytes of one sample of every channel; 0 for an unknown code.
    [[nodiscard]] std::int64_t bytes_per_frame() const;
    [[nodiscard]] std::int64_t bytes_for_samples(std::uint64_t frames) const;

private:
    explicit audio_format(Impl* impl);

    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
