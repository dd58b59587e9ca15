// Thumbnails: one picture from the middle of a video stream, scaled.
#include <algorithm>

#include <boost/pointer_cast.hpp>

#include "log/debug_log.h"
#include "pipeline/decoder.h"
#include "pipeline/media_file.h"
#include "media/picture_convert.h"

namespace vantel {
namespace media {
namespace {


video_data_ptr fail(const char* why) {
    debug_error << "[ERROR][media_file::receive_thumbnail] " << why << "\n";
    return {};
}

// Whether a seek was tried.
bool seek_to(media_splitter& splitter, dt_ts_t timestamp) {
    try {
        splitter.seek(timestamp);
    } catch (const errors::dt_error&) {
        // Reading on from where the demuxer stands may still find a picture.
    }
    return true;
}

bool seek_to_middle(media_splitter& splitter) {
    const file_info_general_ptr info = splitter.file_info();
    const AVRational base = info->time_base();
    const std::int64_t duration = info->duration();
    const std::int64_t start = info->start_time();
    if (base.den <= 0 || static_cast<double>(duration) * base.num / base.den <= 1.0 ||
        start < 0 || duration < 0)
        return false;
    return seek_to(splitter, (start + duration) >> 1);
}

// The first complete picture of the stream from where the demuxer stands. At the end of the
// input the decoder gives up the pictures it held back (and a cover's only picture).
video_data_ptr decode_first_picture(media_splitter& splitter, int index, video_decoder& decoder) {
    for (;;) {
        media_packet_ptr packet = splitter.read_packet();
        if (!packet) {
            if (!splitter.eof())
                continue;
            return decoder.decode({});
        }
        if (packet->stream_index() != index)
            continue;
        if (video_data_ptr picture = decoder.decode(packet))
            return picture;
    }
}

// The side that follows the other's scale: at least a pixel, and at most eight times the side
// asked for. A picture of an extreme shape (8 x 4000 asked 160 wide) would otherwise take a
// bitmap of hundreds of megabytes, or none at all.
int bounded_follower(double side, int asked) {
    return static_cast<int>(std::clamp(side, 1.0, std::max(1.0, 8.0 * asked)));
}

}  // namespace

video_data_ptr media_file::receive_thumbnail(const media_handle_ptr& handle, int stream,
                                             dt_pixel_format_t format, int width, int height) {
    media_splitter_ptr splitter = handle->splitter();
    const int index = find_stream(*splitter, dt_media_type_video, stream);
    if (index < 0)
        return fail("could't find video stream");
    auto info = boost::dynamic_pointer_cast<video_decoder_info>(
        splitter->get_stream_info(static_cast<std::uint32_t>(index))->decoder_info());
    if (!info || info->is_empty())
        return fail("internal error");
    video_decoder_ptr decoder = video_decoder::create(info);
    const bool sought = seek_to_middle(*splitter);

    video_data_ptr picture = decode_first_picture(*splitter, index, *decoder);
    // With no key frame after the middle (one at the start only, as short clips and covers
    // have) the seek fails or lands at the end: take the first picture instead.
    if (!picture && sought) {
        const std::int64_t start = splitter->file_info()->start_time();
        seek_to(*splitter, start > 0 ? start : 0);
        decoder->reset();
        picture = decode_first_picture(*splitter, index, *decoder);
    }
    if (!picture)
        return fail("unexpected end of file");
    const int w = picture->width();
    const int h = picture->height();
    if (w == 0 || h == 0)
        return fail("invalid video data size");

    int target_width = w;
    int target_height = h;
    if (width == 0 && height == 0) {
        if (format == dt_pix_fmt_none)
            return picture;
    } else if (height == 0) {
        const double factor = static_cast<double>(w) / width;
        target_width = static_cast<int>(w / factor);
        target_height = bounded_follower(h / factor, width);
    } else if (width == 0) {
        const double factor = static_cast<double>(h) / height;
        target_width = bounded_follower(w / factor, height);
        target_height = static_cast<int>(h / factor);
    } else {
        target_width = static_cast<int>(w / (static_cast<double>(w) / width));
        target_height = static_cast<int>(h / (static_cast<double>(h) / height));
    }
    const dt_pixel_format_t target_format =
        format == dt_pix_fmt_none ? picture->pixel_format() : format;
    picture_convert_ptr converter =
        picture_convert::create(w, h, picture->pixel_format(), target_width, target_height,
                                target_format, picture_convert::bicubic);
    video_data_ptr converted = converter->convert(picture);
    if (!converted)
        return fail("invalid converted frame");
    return converted;
}

void do_get_thumbnail(const media_handle_ptr& handle, int stream, dt_pixel_format_t format,
                      int width, int height, const media_file::thumbnail_callback& callback) {
    auto report = [&](media_file::OpenResult result, const video_data_ptr& picture) {
        if (callback)
            callback(result, picture);
    };
    if (!handle || !handle->splitter()) {
        debug_error << "[ERROR][do_get_thumbnail] invalid media handle" << "\n";
        report(media_file::failure, {});
        return;
    }
    video_data_ptr picture;
    try {
        picture = media_file::receive_thumbnail(handle, stream, format, width, height);
    } catch (const errors::dt_error&) {
        debug_error << "[ERROR][do_get_thumbnail] internal exception" << "\n";
    } catch (...) {
        debug_error << "[ERROR][do_get_thumbnail] unexpected exception" << "\n";
    }
    // Outside the handlers: a callback that throws is not a thumbnail failure.
    report(picture ? media_file::success : media_file::failure, picture);
}

}  // namespace media
}  // namespace vantel
