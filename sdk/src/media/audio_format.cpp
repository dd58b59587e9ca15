/*
 * Keeps an immutable audio description behind a private Impl and maps sample format codes to bit
 * widths and names through two ten-entry tables indexed by code. Factories build a format from
 * plain values, from another format, from decoder info or from an option map, and to_settings
 * writes the same four keys back. All derived sizes come from the bit width, so an unknown code
 * gives -1 bits and zero byte counts.
 */
#include "media/audio_format.h"

#include <cstring>

#include <boost/lexical_cast.hpp>

#include "media/setting_keys.h"
#include "pipeline/decoder_info.h"

namespace vantel {
namespace media {

// Indexed by code; the interleaved and planar forms of one type share a width.
const std::int32_t sample_format_bits[10] = {8, 16, 32, 32, 64, 8, 16, 32, 32, 64};

namespace {
const char* const sample_format_names[10] = {"U8",  "S16",  "S32",  "FLT",  "DBL",
                                             "U8P", "S16P", "S32P", "FLTP", "DBLP"};

// The unsigned cast turns negative codes into huge values, so one comparison rejects both ends of
// the range.
bool known(int code) { return static_cast<unsigned>(code) < 10; }
}  // namespace


int sample_format_bits_per_sample(int code) { return known(code) ? sample_format_bits[code] : -1; }

bool sample_format_is_planar(int code) { return code >= dt_sample_u8p && code <= dt_sample_dblp; }

std::string sample_format_to_string(int code) {
    return known(code) ? sample_format_names[code] : std::string();
}

int sample_format_from_string(const char* name) {
    if (!name)
        return -1;
    // Linear scan; the first matching name gives its code.
    for (int code = 0; code < 10; ++code)
        if (std::strcmp(name, sample_format_names[code]) == 0)
            return code;
    return -1;
}

int sample_format_from_string(const std::string& name) {
    return sample_format_from_string(name.c_str());
}

class audio_format::Impl : public impl_base {
public:
    Impl(int sample_format, std::uint64_t channel_layout, int channels, int sample_rate)
        : sample_format(sample_format),
          channel_layout(channel_layout),
          channels(channels),
          sample_rate(sample_rate) {}

    const int sample_format;
    const std::uint64_t channel_layout;
    const int channels;
    const int sample_rate;
};

audio_format::audio_format(Impl* impl) : impl_(impl) {}

audio_format::~audio_format() { delete impl_; }

audio_format_ptr audio_format::create(int sample_rate, int sample_format, int channels,
                                      std::uint64_t channel_layout) {
    // Impl's constructor takes the sample format before the rate, in the reverse of create's
    // order.
    return audio_format_ptr(
        new audio_format(new Impl(sample_format, channel_layout, channels, sample_rate)));
}

audio_format_ptr audio_format::create(int sample_rate, int sample_format, int channels) {
    return create(sample_rate, sample_format, channels, 0);
}

audio_format_ptr audio_format::copy(const audio_format* format) {
    if (!format)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    return create(format->sample_rate(), format->sample_format(), format->channels(),
                  format->channel_layout());
}

audio_format_ptr audio_format::from_decoder_info(const audio_decoder_info* info) {
    if (!info)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    return create(info->sample_rate(), info->sample_format(), info->channels(),
                  info->channel_layout());
}

audio_format_ptr audio_format::from_settings(const media_settings_ptr& settings) {
    const media_settings_ptr s = media_settings::create(settings);
    // The layout defaults to 0 when absent; the other three keys have no default here.
    const auto layout = s->get<std::uint64_t>(setting_keys::audio_channel_layout, 0);
    const int channels = s->get<int>(setting_keys::audio_channels_count);
    // An absent or unknown name gives -1, and the format is still made with that code.
    const int code = sample_format_from_string(s->get(setting_keys::audio_sample_format));
    const int rate = s->get<int>(setting_keys::audio_sample_rate);
    return create(rate, code, channels, layout);
}

media_settings_ptr audio_format::to_settings(const audio_format* format) {
    media_settings_ptr s = media_settings::create();
    if (!format)
        return s;
    s->set(setting_keys::audio_sample_rate, boost::lexical_cast<std::string>(format->sample_rate()));
    // An unknown code is written as the empty name, which from_settings reads back as -1.
    s->set(setting_keys::audio_sample_format, sample_format_to_string(format->sample_format()));
    s->set(setting_keys::audio_channels_count, boost::lexical_cast<std::string>(format->channels()));
    s->set(setting_keys::audio_channel_layout, boost::lexical_cast<std::string>(format->channel_layout()));
    return s;
}

int audio_format::sample_rate() const { return impl_->sample_rate; }
int audio_format::sample_format() const { return impl_->sample_format; }
int audio_format::channels() const { return impl_->channels; }
std::uint64_t audio_format::channel_layout() const { return impl_->channel_layout; }

int audio_format::bits_per_sample() const { return sample_format_bits_per_sample(impl_->sample_format); }

std::int64_t audio_format::bytes_per_frame() const {
    const int bits = bits_per_sample();
    // Example: S16 stereo gives 16/8 * 2 = 4 bytes.
    return bits < 0 ? 0 : std::int64_t{bits / 8} * impl_->channels;
}

std::int64_t audio_format::bytes_for_samples(std::uint64_t frames) const {
    const int bits = bits_per_sample();
    if (bits < 0)
        return 0;
    // Bits are multiplied before the division by 8, in unsigned 64-bit arithmetic; for example,
    // 100 frames of S16 stereo give 2 * (1600 / 8) = 400 bytes.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(impl_->channels) *
                                     ((frames * static_cast<std::uint64_t>(bits)) / 8));
}

}  // namespace media
}  // namespace vantel
