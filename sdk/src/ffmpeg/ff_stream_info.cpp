/*
 * Builds the FFmpeg-backed stream and container descriptions behind stream_info and
 * file_info_general. ff_stream_info copies the stream's fields once, at construction, and fills a
 * missing stream duration from the container's through duration_from_container.
 * ff_file_info_general instead holds the format context and reads it on every call, so the context
 * stays open as long as the description does. The make_* helpers reject null input before the
 * public constructors hand the new Impl to their base classes.
 */
#include "ffmpeg/ff_stream_info.h"

#include <cmath>
#include <utility>

#include "core/errors.h"
#include "ffmpeg/ff_decoder_info.h"

namespace vantel {
namespace media {
namespace {

class ff_stream_info_impl : public stream_info::Impl {
public:
    // Every field is copied here, so later changes to the AVStream are not seen. When the stream
    // has no duration, the container duration is converted into this stream's time base. A null
    // context gives AV_NOPTS_VALUE instead.
    ff_stream_info_impl(const AVFormatContext* context, const AVStream* stream)
        : index_(stream->index),
          id_(stream->id),
          real_frame_rate_(stream->r_frame_rate),
          time_base_(stream->time_base),
          start_time_(stream->start_time),
          duration_(stream->duration != AV_NOPTS_VALUE
                        ? stream->duration
                        : duration_from_container(context ? context->duration : AV_NOPTS_VALUE,
                                                  stream->time_base)),
          frames_count_(stream->nb_frames),
          sample_aspect_ratio_(stream->sample_aspect_ratio),
          average_frame_rate_(stream->avg_frame_rate),
          decoder_info_(create_ff_decoder_info(stream)) {}

    std::int32_t index() const override { return index_; }
    std::int32_t id() const override { return id_; }
    AVRational real_frame_rate() const override { return real_frame_rate_; }
    std::int64_t first_dts() const override { return first_dts_; }
    AVRational time_base() const override { return time_base_; }
    std::int64_t start_time() const override { return start_time_; }
    std::int64_t duration() const override { return duration_; }
    std::string text() const override { return text_; }
    std::int64_t frames_count() const override { return frames_count_; }
    AVRational sample_aspect_ratio() const override { return sample_aspect_ratio_; }
    boost::shared_ptr<void> extra() const override { return extra_; }
    AVRational average_frame_rate() const override { return average_frame_rate_; }
    decoder_info_ptr decoder_info() const override { return decoder_info_; }

private:
    std::int32_t index_;
    std::int32_t id_;
    AVRational real_frame_rate_;
    // FFmpeg 5 keeps the first DTS private, so it is reported as unknown.
    std::int64_t first_dts_ = AV_NOPTS_VALUE;
    AVRational time_base_;
    std::int64_t start_time_;
    std::int64_t duration_;
    // Never assigned here, so text() always returns an empty string and extra() an empty pointer.
    std::string text_;
    std::int64_t frames_count_;
    AVRational sample_aspect_ratio_;
    boost::shared_ptr<void> extra_;
    AVRational average_frame_rate_;
    decoder_info_ptr decoder_info_;
};

// Only a null stream throws; a null context is accepted and only loses the container-duration
// fallback.
stream_info::Impl* make_stream_impl(const AVFormatContext* context, const AVStream* stream) {
    if (!stream)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    return new ff_stream_info_impl(context, stream);
}

class ff_file_info_general_impl : public file_info_general::Impl {
public:
    ff_file_info_general_impl(AVFormatContextPtr context, std::string file_name)
        : context_(std::move(context)), file_name_(std::move(file_name)) {}

    std::string file_name() const override { return file_name_; }
    // context_ is never empty, because make_file_impl rejects an empty one before construction.
    std::uint32_t streams_count() const override { return context_->nb_streams; }
    std::uint32_t chapters_count() const override { return context_->nb_chapters; }
    std::uint32_t programs_count() const override { return context_->nb_programs; }
    // Empty when the input format or its name is missing; the same holds for the long name below.
    std::string format_name() const override {
        return context_->iformat && context_->iformat->name ? context_->iformat->name : "";
    }
    std::string format_long_name() const override {
        return context_->iformat && context_->iformat->long_name ? context_->iformat->long_name
                                                                 : "";
    }
    std::int64_t start_time() const override { return context_->start_time; }
    std::int64_t duration() const override { return context_->duration; }
    std::uint64_t reserved() const override { return 0; }
    std::int64_t bit_rate() const override { return context_->bit_rate; }
    // Container metadata is not read out; the map is always empty.
    std::map<std::string, std::string> metadata() const override { return {}; }
    // The container's start_time and duration are kept in AV_TIME_BASE units, so this is the time
    // base they are reported in.
    AVRational time_base() const override { return {1, AV_TIME_BASE}; }

private:
    AVFormatContextPtr context_;
    std::string file_name_;
};

file_info_general::Impl* make_file_impl(AVFormatContextPtr context, std::string file_name) {
    if (!context)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    return new ff_file_info_general_impl(std::move(context), std::move(file_name));
}

}  // namespace

// A non-positive numerator or denominator returns AV_NOPTS_VALUE, which also keeps the division
// below away from zero.
std::int64_t duration_from_container(std::int64_t container_duration, AVRational time_base) {
    if (container_duration == AV_NOPTS_VALUE || time_base.num <= 0 || time_base.den <= 0)
        return AV_NOPTS_VALUE;
    // Example: a container duration of 2,500,000 (2.5 s) with time base 1/90000 gives 2.5 × 90000
    // + 0.5 = 225000.5, which truncates to 225000.
    const double ticks = static_cast<double>(container_duration) / AV_TIME_BASE * time_base.den /
                             time_base.num +
                         0.5;
    // Converting an out-of-range double is undefined; such a stream length means nothing anyway.
    if (!(std::fabs(ticks) < 9.0e18))
        return AV_NOPTS_VALUE;
    // A NaN also fails the range check above, so only finite values in range reach this cast.
    return static_cast<std::int64_t>(ticks);
}

// make_stream_impl runs before the base is built, so a null stream throws before any stream_info
// exists.
ff_stream_info::ff_stream_info(const AVFormatContext* context, const AVStream* stream)
    : stream_info(make_stream_impl(context, stream)) {}

// The context moves into the Impl, which owns it for the life of the description.
ff_file_info_general::ff_file_info_general(AVFormatContextPtr context, std::string file_name)
    : file_info_general(make_file_impl(std::move(context), std::move(file_name))) {}

}  // namespace media
}  // namespace vantel
