// media_file's background requests, run on the shared request pool.

#include "ffmpeg/media_request_pool.h"
#include "pipeline/media_file.h"

namespace vantel {
namespace media {

void media_file::open_worker(const std::string& path, const open_callback& callback) {
    if (!callback)
        return;
    media_handle_ptr handle;
    try {
        handle = open(path);
    } catch (...) {
        // Every failure of the open is the one answer the caller knows: failure.
    }
    callback(handle ? success : failure, handle);
}

void media_file::open_async(const std::string& path, const open_callback& callback) {
    media_request_pool::instance().post([path, callback] { open_worker(path, callback); });
}

void media_file::get_thumbnail_async(const media_handle_ptr& handle,
                                     const thumbnail_callback& callback, int stream,
                                     dt_pixel_format_t format, int width, int height) {
    media_request_pool::instance().post(
        [=] { do_get_thumbnail(handle, stream, format, width, height, callback); },
        media_request_pool::follow_up);
}

void media_file::shutdown() { media_request_pool::instance().shutdown(); }

}  // namespace media
}  // namespace vantel
