// vantel::media::decoder_info: the codec parameters of one stream, everything a decoder needs to
// be opened, with audio and video forms adding the sample or picture format. Objects are
// immutable once made; any thread may read them. Accessors never fail.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "media/av_rational.h"
#include "core/interface_base.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

// FFmpeg's AVCodecID number.
using dt_codec_id_t = std::int32_t;

class decoder_info;
class audio_decoder_info;
class video_decoder_info;
using decoder_info_ptr = boost::shared_ptr<decoder_info>;
using audio_decoder_info_ptr = boost::shared_ptr<audio_decoder_info>;
using video_decoder_info_ptr = boost::shared_ptr<video_decoder_info>;

// Consumers needing the format fields test a handle with boost::dynamic_pointer_cast to the
// audio or video form; the FFmpeg factory picks the form by codec type.
class decoder_info : interface_base {
public:
    class Impl;

    explicit decoder_info(Impl* impl);  // takes ownership
    virtual ~decoder_info();

    // Codec's extra bytes, followed by zeroed padding; null when there are none. Valid while
    // the object lives.
    [[nodiscard]] const std::uint8_t* extradata() const;
    [[nodiscard]] std::int32_t extradata_size() const;
    [[nodiscard]] std::string description() const;
    [[nodiscard]] bool is_empty() const;
    // -1 none, 0 video, 1 audio, 2 data, 3 subtitle, 4 attachment.
    [[nodiscard]] std::int32_t codec_type() const;
    [[nodiscard]] dt_codec_id_t codec_id() const;
    [[nodiscard]] std::uint32_t codec_tag() const;
    [[nodiscard]] std::int32_t profile() const;
    [[nodiscard]] std::int32_t level() const;
    // Bits per second; the low 32 bits of FFmpeg's 64-bit value.
    [[nodiscard]] std::int32_t bit_rate() const;
    [[nodiscard]] AVRational time_base() const;
    [[nodiscard]] std::int64_t rc_max_rate() const;
    [[nodiscard]] std::int32_t rc_buffer_size() const;

private:
    Impl* impl_;  // owned
};

class decoder_info::Impl : public impl_base {
public:
    [[nodiscard]] virtual const std::uint8_t* extradata() const = 0;
    [[nodiscard]] virtual std::int32_t extradata_size() const = 0;
    [[nodiscard]] virtual std::string description() const = 0;
    [[nodiscard]] virtual bool is_empty() const = 0;
    [[nodiscard]] virtual std::int32_t codec_type() const = 0;
    [[nodiscard]] virtual dt_codec_id_t codec_id() const = 0;
    [[nodiscard]] virtual std::uint32_t codec_tag() const = 0;
    [[nodiscard]] virtual std::int32_t profile() const = 0;
    [[nodiscard]] virtual std::int32_t level() const = 0;
    [[nodiscard]] virtual std::int32_t bit_rate() const = 0;
    [[nodiscard]] virtual AVRational time_base() const = 0;
    [[nodiscard]] virtual std::int64_t rc_max_rate() const = 0;
    [[nodiscard]] virtual std::int32_t rc_buffer_size() const = 0;
};

class audio_decoder_info : public decoder_info {
public:
    class Impl;

    explicit audio_decoder_info(Impl* impl);  // takes ownership

    [[nodiscard]] std::int32_t sample_rate() const;
    [[nodiscard]] std::int32_t channels() const;
    // Sample format code (FFmpeg's AVSampleFormat number).
    [[nodiscard]] std::int32_t sample_format() const;
    [[nodiscard]] std::int32_t block_align() const;
    // Channel mask; 0 when the layout is not a plain mask.
    [[nodiscard]] std::uint64_t channel_layout() const;
    [[nodiscard]] std::int32_t bits_per_coded_sample() const;
    [[nodiscard]] std::int32_t bits_per_raw_sample() const;

private:
    Impl* audio_impl_;  // the same object decoder_info owns
};

class audio_decoder_info::Impl : public decoder_info::Impl {
public:
    [[nodiscard]] virtual std::int32_t sample_rate() const = 0;
    [[nodiscard]] virtual std::int32_t channels() const = 0;
    [[nodiscard]] virtual std::int32_t sample_format() const = 0;
    [[nodiscard]] virtual std::int32_t block_align() const = 0;
    [[nodiscard]] virtual std::uint64_t channel_layout() const = 0;
    [[nodiscard]] virtual std::int32_t bits_per_coded_sample() const = 0;
    [[nodiscard]] virtual std::int32_t bits_per_raw_sample() const = 0;
};

class video_decoder_info : public decoder_info {
public:
    class Impl;

    explicit video_decoder_info(Impl* impl);  // takes ownership

    [[nodiscard]] std::int32_t width() const;
    [[nodiscard]] std::int32_t height() const;
    [[nodiscard]] dt_pixel_format_t pixel_format() const;
    [[nodiscard]] bool has_b_frames() const;
    [[nodiscard]] AVRational sample_aspect_ratio() const;
    // 64 coefficients (128 bytes), null when none. Valid while the object lives.
    [[nodiscard]] const std::uint16_t* intra_matrix() const;
    [[nodiscard]] const std::uint16_t* inter_matrix() const;
    [[nodiscard]] std::int32_t refs() const;
    [[nodiscard]] std::int32_t ticks_per_frame() const;
    // Bits per pixel as stored, which raw, paletted and QuickTime Animation pictures need to be
    // decoded at all.
    [[nodiscard]] std::int32_t bits_per_coded_sample() const;

private:
    Impl* video_impl_;  // the same object decoder_info owns
};

class video_decoder_info::Impl : public decoder_info::Impl {
public:
    [[nodiscard]] virtual std::int32_t width() const = 0;
    [[nodiscard]] virtual std::int32_t height() const = 0;
    [[nodiscard]] virtual dt_pixel_format_t pixel_format() const = 0;
    [[nodiscard]] virtual bool has_b_frames() const = 0;
    [[nodiscard]] virtual AVRational sample_aspect_ratio() const = 0;
    [[nodiscard]] virtual const std::uint16_t* intra_matrix() const = 0;
    [[nodiscard]] virtual const std::uint16_t* inter_matrix() const = 0;
    [[nodiscard]] virtual std::int32_t refs() const = 0;
    [[nodiscard]] virtual std::int32_t ticks_per_frame() const = 0;
    [[nodiscard]] virtual std::int32_t bits_per_coded_sample() const = 0;
};

// Audio values given by the caller: signed 16-bit interleaved samples, time base {0, 1}, zero
// for everything not given.
class audio_decoder_info_simple : public audio_decoder_info::Impl {
public:
    // Copies `extradata_size` bytes from `extradata` (which may be null when the size is 0).
    [[nodiscard]] static audio_decoder_info_ptr create(dt_codec_id_t codec_id,
                                                       std::int32_t sample_rate,
                                                       std::int32_t channels,
                                                       const std::uint8_t* extradata,
                                                       std::int32_t extradata_size);

    audio_decoder_info_simple(dt_codec_id_t codec_id, std::int32_t sample_rate,
                              std::int32_t channels, std::vector<std::uint8_t> extradata);

    const std::uint8_t* extradata() const override;
    std::int32_t extradata_size() const override;
    std::string description() const override { return {}; }
    bool is_empty() const override { return is_empty_ != 0; }
    std::int32_t codec_type() const override { return codec_type_; }
    dt_codec_id_t codec_id() const override { return codec_id_; }
    std::uint32_t codec_tag() const override { return 0; }
    std::int32_t profile() const override { return 0; }
    std::int32_t level() const override { return 0; }
    std::int32_t bit_rate() const override { return 0; }
    AVRational time_base() const override { return {0, 1}; }
    std::int64_t rc_max_rate() const override { return 0; }
    std::int32_t rc_buffer_size() const override { return 0; }
    std::int32_t sample_rate() const override { return sample_rate_; }
    std::int32_t channels() const override { return channels_; }
    std::int32_t sample_format() const override { return 1; }  // signed 16-bit interleaved
    std::int32_t block_align() const override { return 0; }
    std::uint64_t channel_layout() const override { return 0; }
    std::int32_t bits_per_coded_sample() const override { return 0; }
    std::int32_t bits_per_raw_sample() const override { return 0; }

private:
    std::int32_t codec_type_ = 1;
    std::int32_t is_empty_ = 0;
    dt_codec_id_t codec_id_;
    std::int32_t sample_rate_;
    std::int32_t channels_;
    std::vector<std::uint8_t> extradata_;
};

}  // namespace media
}  // namespace vantel
