/*
 * Captures an FFmpeg codec context's parameters in SDK decoder_info objects that stay valid after
 * the context is gone. av_common_impl copies the fields every stream has and owns a padded copy of
 * the extradata. The audio and video classes add their own fields on top, and the video one also
 * owns copies of both quantization matrices. make_impl checks the context and creates the
 * implementation that the public wrapper classes take over, and create_ff_decoder_info picks the
 * wrapper by codec type. The stream overload first spreads the stream's codecpar into a temporary
 * context, then takes the context path.
 */
#include "ffmpeg/ff_decoder_info.h"

#include <boost/make_shared.hpp>

#include "core/errors.h"
#include "ffmpeg/av_ptr.h"
#include "ffmpeg/ff_alloc.h"

namespace vantel {
namespace media {
namespace {

// Padding added after the extradata copy: the amount FFmpeg expects input buffers to carry.
constexpr std::size_t extradata_padding = AV_INPUT_BUFFER_PADDING_SIZE;
constexpr std::size_t matrix_bytes = 64 * sizeof(std::uint16_t);

// The fields every kind shares; Base is one of the three abstract Impl classes.
template <typename Base>
class av_common_impl : public Base {
public:
    // Every value is read once here, and the accessors return these copies. bit_rate keeps its low
    // 32 bits through an unsigned cast, so 5000000000 becomes 705032704.
    explicit av_common_impl(const AVCodecContext* context)
        : extradata_size_(context->extradata_size),
          codec_type_(context->codec_type),
          codec_id_(context->codec_id),
          codec_tag_(context->codec_tag),
          profile_(context->profile),
          level_(context->level),
          // The interface reports the low 32 bits.
          bit_rate_(static_cast<std::int32_t>(static_cast<std::uint32_t>(context->bit_rate))),
          time_base_(context->time_base),
          rc_max_rate_(context->rc_max_rate),
          rc_buffer_size_(context->rc_buffer_size) {
        // A negative size is treated as zero. The copy is owned until the destructor.
        details::dt_copy_padded(&extradata_, context->extradata,
                                context->extradata_size > 0 ? context->extradata_size : 0,
                                extradata_padding);
    }
    // av_free does nothing for null, so a context without extradata needs no special case.
    ~av_common_impl() override { av_free(extradata_); }

    const std::uint8_t* extradata() const override { return extradata_; }
    std::int32_t extradata_size() const override { return extradata_size_; }
    // For these objects, description is always empty and is_empty is always false.
    std::string description() const override { return {}; }
    bool is_empty() const override { return false; }
    std::int32_t codec_type() const override { return codec_type_; }
    dt_codec_id_t codec_id() const override { return codec_id_; }
    std::uint32_t codec_tag() const override { return codec_tag_; }
    std::int32_t profile() const override { return profile_; }
    std::int32_t level() const override { return level_; }
    std::int32_t bit_rate() const override { return bit_rate_; }
    AVRational time_base() const override { return time_base_; }
    std::int64_t rc_max_rate() const override { return rc_max_rate_; }
    std::int32_t rc_buffer_size() const override { return rc_buffer_size_; }

private:
    std::uint8_t* extradata_ = nullptr;  // av_malloc'd, owned
    // The size as read from the context; the copy carries padding beyond it.
    std::int32_t extradata_size_;
    std::int32_t codec_type_;
    dt_codec_id_t codec_id_;
    std::uint32_t codec_tag_;
    std::int32_t profile_;
    std::int32_t level_;
    std::int32_t bit_rate_;
    AVRational time_base_;
    std::int64_t rc_max_rate_;
    std::int32_t rc_buffer_size_;
};

// The common form adds nothing and is used for types other than audio and video.
class av_decoder_info_impl : public av_common_impl<decoder_info::Impl> {
public:
    using av_common_impl::av_common_impl;
};

class av_audio_decoder_info_impl : public av_common_impl<audio_decoder_info::Impl> {
public:
    // channel_layout is the mask only when the layout is in native order, otherwise 0, while
    // channels still gives the count. For example, an unspecified-order 3-channel layout reports
    // channels 3 and layout 0, which dt_open_audio_codec turns back into an unspecified 3-channel
    // layout.
    explicit av_audio_decoder_info_impl(const AVCodecContext* context)
        : av_common_impl(context),
          sample_rate_(context->sample_rate),
          channels_(context->ch_layout.nb_channels),
          sample_format_(context->sample_fmt),
          block_align_(context->block_align),
          channel_layout_(context->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                              ? context->ch_layout.u.mask
                              : 0),
          bits_per_coded_sample_(context->bits_per_coded_sample),
          bits_per_raw_sample_(context->bits_per_raw_sample) {}

    std::int32_t sample_rate() const override { return sample_rate_; }
    std::int32_t channels() const override { return channels_; }
    std::int32_t sample_format() const override { return sample_format_; }
    std::int32_t block_align() const override { return block_align_; }
    std::uint64_t channel_layout() const override { return channel_layout_; }
    std::int32_t bits_per_coded_sample() const override { return bits_per_coded_sample_; }
    std::int32_t bits_per_raw_sample() const override { return bits_per_raw_sample_; }

private:
    std::int32_t sample_rate_;
    std::int32_t channels_;
    std::int32_t sample_format_;
    std::int32_t block_align_;
    std::uint64_t channel_layout_;
    std::int32_t bits_per_coded_sample_;
    std::int32_t bits_per_raw_sample_;
};

class av_video_decoder_info_impl : public av_common_impl<video_decoder_info::Impl> {
public:
    // Both matrices are copied in full, 128 bytes each, into buffers this class frees.
    explicit av_video_decoder_info_impl(const AVCodecContext* context)
        : av_common_impl(context),
          width_(context->width),
          height_(context->height),
          pixel_format_(static_cast<dt_pixel_format_t>(context->pix_fmt)),
          has_b_frames_(context->has_b_frames != 0),
          ticks_per_frame_(context->ticks_per_frame),
          sample_aspect_ratio_(context->sample_aspect_ratio),
          refs_(context->refs),
          bits_per_coded_sample_(context->bits_per_coded_sample) {
        // The extradata copy is already owned by the base, which frees it if a copy here fails.
        details::dt_copy_padded(&inter_matrix_, as_bytes(context->inter_matrix), matrix_bytes, 0);
        // This class's destructor does not run when its constructor throws, so the inter copy is
        // freed here by hand. intra_matrix_ is still null at that point.
        try {
            details::dt_copy_padded(&intra_matrix_, as_bytes(context->intra_matrix),
                                    matrix_bytes, 0);
        } catch (...) {
            av_free(inter_matrix_);
            throw;
        }
    }
    ~av_video_decoder_info_impl() override {
        av_free(inter_matrix_);
        av_free(intra_matrix_);
    }

    std::int32_t width() const override { return width_; }
    std::int32_t height() const override { return height_; }
    dt_pixel_format_t pixel_format() const override { return pixel_format_; }
    bool has_b_frames() const override { return has_b_frames_; }
    AVRational sample_aspect_ratio() const override { return sample_aspect_ratio_; }
    const std::uint16_t* intra_matrix() const override { return as_matrix(intra_matrix_); }
    const std::uint16_t* inter_matrix() const override { return as_matrix(inter_matrix_); }
    std::int32_t refs() const override { return refs_; }
    std::int32_t ticks_per_frame() const override { return ticks_per_frame_; }
    std::int32_t bits_per_coded_sample() const override { return bits_per_coded_sample_; }

private:
    static const std::uint8_t* as_bytes(const std::uint16_t* matrix) {
        return reinterpret_cast<const std::uint8_t*>(matrix);
    }
    static const std::uint16_t* as_matrix(const std::uint8_t* bytes) {
        return reinterpret_cast<const std::uint16_t*>(bytes);  // av_malloc aligns for any type
    }

    std::int32_t width_;
    std::int32_t height_;
    dt_pixel_format_t pixel_format_;
    bool has_b_frames_;
    std::int32_t ticks_per_frame_;
    AVRational sample_aspect_ratio_;
    // Null until the constructor copies into it; freed by the destructor.
    std::uint8_t* inter_matrix_ = nullptr;  // av_malloc'd, owned
    std::uint8_t* intra_matrix_ = nullptr;  // av_malloc'd, owned
    std::int32_t refs_;
    std::int32_t bits_per_coded_sample_;
};

// Builds the implementation before the public object, which owns it from its constructor on.
template <typename ImplClass, typename NullError = errors::invalid_pointer>
ImplClass* make_impl(const AVCodecContext* context) {
    // Checked before the public constructor runs, since its base takes only the finished
    // implementation. NullError lets the audio form throw invalid_argument instead.
    if (!context)
        BOOST_THROW_EXCEPTION(NullError());
    return new ImplClass(context);
}

}  // namespace

ff_decoder_info::ff_decoder_info(const AVCodecContext* context)
    : decoder_info(make_impl<av_decoder_info_impl>(context)) {}

ff_audio_decoder_info::ff_audio_decoder_info(const AVCodecContext* context)
    : audio_decoder_info(
          make_impl<av_audio_decoder_info_impl, errors::invalid_argument>(context)) {}

ff_video_decoder_info::ff_video_decoder_info(const AVCodecContext* context)
    : video_decoder_info(make_impl<av_video_decoder_info_impl>(context)) {}

// The null check comes first because the switch reads codec_type. Each wrapper then copies what
// its kind needs.
decoder_info_ptr create_ff_decoder_info(const AVCodecContext* context) {
    if (!context)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    switch (context->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return boost::make_shared<ff_video_decoder_info>(context);
    case AVMEDIA_TYPE_AUDIO:
        return boost::make_shared<ff_audio_decoder_info>(context);
    default:
        return boost::make_shared<ff_decoder_info>(context);
    }
}

decoder_info_ptr create_ff_decoder_info(const AVStream* stream) {
    if (!stream || !stream->codecpar)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    // A context is the one place FFmpeg lays the parameters out field by field.
    AVCodecContextPtr context = make_codec_context_ptr(avcodec_alloc_context3(nullptr));
    if (!context)
        VANTEL_THROW_FF(errors::bad_alloc(), "avcodec_alloc_context3");
    // Any negative result means the parameters could not be taken over; nothing is left allocated,
    // because the context pointer frees it.
    if (int code = avcodec_parameters_to_context(context.get(), stream->codecpar); code < 0)
        VANTEL_THROW_FF_CODE(errors::unexpected(), "avcodec_parameters_to_context", code);
    // av_common_impl reads time_base from the context, so the stream's time base is put there
    // before the copy.
    context->time_base = stream->time_base;
    // The temporary context is freed on return, after everything has been copied out of it.
    return create_ff_decoder_info(context.get());
}

}  // namespace media
}  // namespace vantel
