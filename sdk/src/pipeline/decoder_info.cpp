/*
 * Gives the codec-parameter classes bodies that forward each accessor to the owned Impl, and
 * builds the simple audio form from a handful of caller values. The audio and video forms keep a
 * second, typed pointer to the same Impl, so their own accessors reach the audio or video methods
 * without a cast. Only decoder_info deletes that Impl. audio_decoder_info_simple::create copies
 * the extra bytes, builds its Impl and wraps it in a shared audio_decoder_info.
 */
#include "pipeline/decoder_info.h"

namespace vantel {
namespace media {

decoder_info::decoder_info(Impl* impl) : impl_(impl) {}
// Deletes the single Impl; the typed audio_impl_ and video_impl_ point at the same object and are
// never deleted separately.
decoder_info::~decoder_info() { delete impl_; }

const std::uint8_t* decoder_info::extradata() const { return impl_->extradata(); }
std::int32_t decoder_info::extradata_size() const { return impl_->extradata_size(); }
std::string decoder_info::description() const { return impl_->description(); }
bool decoder_info::is_empty() const { return impl_->is_empty(); }
std::int32_t decoder_info::codec_type() const { return impl_->codec_type(); }
dt_codec_id_t decoder_info::codec_id() const { return impl_->codec_id(); }
std::uint32_t decoder_info::codec_tag() const { return impl_->codec_tag(); }
std::int32_t decoder_info::profile() const { return impl_->profile(); }
std::int32_t decoder_info::level() const { return impl_->level(); }
std::int32_t decoder_info::bit_rate() const { return impl_->bit_rate(); }
AVRational decoder_info::time_base() const { return impl_->time_base(); }
std::int64_t decoder_info::rc_max_rate() const { return impl_->rc_max_rate(); }
std::int32_t decoder_info::rc_buffer_size() const { return impl_->rc_buffer_size(); }

// The base and audio_impl_ receive the same pointer. audio_decoder_info::Impl derives from
// decoder_info::Impl, so it converts up for the base, which takes ownership.
audio_decoder_info::audio_decoder_info(Impl* impl) : decoder_info(impl), audio_impl_(impl) {}

std::int32_t audio_decoder_info::sample_rate() const { return audio_impl_->sample_rate(); }
std::int32_t audio_decoder_info::channels() const { return audio_impl_->channels(); }
std::int32_t audio_decoder_info::sample_format() const { return audio_impl_->sample_format(); }
std::int32_t audio_decoder_info::block_align() const { return audio_impl_->block_align(); }
std::uint64_t audio_decoder_info::channel_layout() const { return audio_impl_->channel_layout(); }
std::int32_t audio_decoder_info::bits_per_coded_sample() const {
    return audio_impl_->bits_per_coded_sample();
}
std::int32_t audio_decoder_info::bits_per_raw_sample() const {
    return audio_impl_->bits_per_raw_sample();
}

// Same pattern as the audio form: one Impl, owned by the base and viewed here through its video
// interface.
video_decoder_info::video_decoder_info(Impl* impl) : decoder_info(impl), video_impl_(impl) {}

std::int32_t video_decoder_info::width() const { return video_impl_->width(); }
std::int32_t video_decoder_info::height() const { return video_impl_->height(); }
dt_pixel_format_t video_decoder_info::pixel_format() const { return video_impl_->pixel_format(); }
bool video_decoder_info::has_b_frames() const { return video_impl_->has_b_frames(); }
AVRational video_decoder_info::sample_aspect_ratio() const {
    return video_impl_->sample_aspect_ratio();
}
const std::uint16_t* video_decoder_info::intra_matrix() const {
    return video_impl_->intra_matrix();
}
const std::uint16_t* video_decoder_info::inter_matrix() const {
    return video_impl_->inter_matrix();
}
std::int32_t video_decoder_info::refs() const { return video_impl_->refs(); }
std::int32_t video_decoder_info::ticks_per_frame() const { return video_impl_->ticks_per_frame(); }
std::int32_t video_decoder_info::bits_per_coded_sample() const {
    return video_impl_->bits_per_coded_sample();
}

audio_decoder_info_ptr audio_decoder_info_simple::create(dt_codec_id_t codec_id,
                                                         std::int32_t sample_rate,
                                                         std::int32_t channels,
                                                         const std::uint8_t* extradata,
                                                         std::int32_t extradata_size) {
    // Bytes are copied only for a non-null pointer with a positive size. For example, size 4 gives
    // a 4-byte vector, while size 0, size -3 or a null pointer give an empty one, which
    // extradata() later reports as null.
    std::vector<std::uint8_t> bytes;
    if (extradata && extradata_size > 0)
        bytes.assign(extradata, extradata + extradata_size);
    // The public object takes ownership of the implementation as soon as it is constructed.
    auto* impl = new audio_decoder_info_simple(codec_id, sample_rate, channels, std::move(bytes));
    // make_shared can fail while allocating, before any audio_decoder_info exists to own impl. The
    // catch deletes impl in that case and rethrows the same exception.
    try {
        return boost::make_shared<audio_decoder_info>(impl);
    } catch (...) {
        delete impl;
        throw;
    }
}

// The vector is taken by value and moved in, so the bytes create copied are not copied a second
// time.
audio_decoder_info_simple::audio_decoder_info_simple(dt_codec_id_t codec_id,
                                                     std::int32_t sample_rate,
                                                     std::int32_t channels,
                                                     std::vector<std::uint8_t> extradata)
    : codec_id_(codec_id),
      sample_rate_(sample_rate),
      channels_(channels),
      extradata_(std::move(extradata)) {}

const std::uint8_t* audio_decoder_info_simple::extradata() const {
    // An empty vector yields null rather than data(), whose value for an empty vector is
    // unspecified. Callers therefore get the null the interface promises when there are no bytes.
    return extradata_.empty() ? nullptr : extradata_.data();
}

std::int32_t audio_decoder_info_simple::extradata_size() const {
    // When the object comes from create, the size never exceeds the positive int32 count it was
    // given, so the narrowing cast keeps the value.
    return static_cast<std::int32_t>(extradata_.size());
}

}  // namespace media
}  // namespace vantel
