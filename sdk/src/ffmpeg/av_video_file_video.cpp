// The video side of the file source: decoded pictures scaled to the source's picture format.
#include "ffmpeg/av_video_file_impl.h"

namespace vantel {
namespace media {

video_data_timed_ptr av_video_file_impl::read_video() {
    if (!video_enabled_)
        return {};
    for (;;) {
        // At the end an empty packet asks the codec for the pictures it still holds.
        const media_packet_ptr packet = pop(video_queue_, *video_decoder_);
        const video_data_timed_ptr decoded = video_decoder_->decode_timed(packet);
        if (!decoded || !decoded->data) {
            if (!packet)
                return {};
            continue;
        }
        last_picture_time_ = decoded->time;
        auto result = boost::make_shared<video_data_timed>();
        result->data = convert_picture(decoded->data);
        result->duration = decoded->duration;
        result->time = decoded->time;
        return result;
    }
}

// A stream may change its picture size or format midway; the converter must be made for the
// picture it reads.
video_data_ptr av_video_file_impl::convert_picture(const video_data_ptr& picture) {
    if (picture->width() != picture_source_->width() ||
        picture->height() != picture_source_->height() ||
        picture->pixel_format() != picture_source_->pixel_format()) {
        picture_converter_ = picture_convert::create(
            picture->width(), picture->height(), picture->pixel_format(), picture_format_->width(),
            picture_format_->height(), picture_format_->pixel_format(), picture_convert::bicubic);
        picture_source_ =
            video_format::create(picture->width(), picture->height(), picture->pixel_format());
    }
    return picture_converter_->convert(picture);
}

double av_video_file_impl::skip_video(double length) {
    double skipped = 0.0;
    while (skipped < length) {
        const video_data_timed_ptr picture = read_video();
        if (!picture)
            break;
        skipped += picture->duration;
    }
    return last_picture_time_;
}

void av_video_file_impl::set_video_enabled(bool enabled) {
    if (!video_enabled_ && enabled) {
        video_decoder_->reset();
        video_queue_.reset();
        // The input has moved on while the side was off: a flushed codec needs a key frame.
        video_queue_.waiting_for_key = true;
    }
    video_enabled_ = enabled;
}

}  // namespace media
}  // namespace vantel
