// vantel::media::media_file: the front door to a media file. Opens it (blocking or in the
// background), describes it and makes thumbnails.
//
// Background requests run on a small fixed pool of worker threads shared by all callers and
// created on first use; however many requests are queued, no more threads are started. Each
// callback is called exactly once, on a pool thread: success with the object, or failure with an
// empty handle. Callbacks should hand the result over and return; they must not call
// media_file::shutdown().
#pragma once

#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "pipeline/file_info_general.h"
#include "pipeline/input_stream.h"
#include "core/interface_base.h"
#include "pipeline/media_splitter.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

class media_handle;
class media_file_info;
using media_handle_ptr = boost::shared_ptr<media_handle>;
using media_file_info_ptr = boost::shared_ptr<media_file_info>;

// An opened file. Keeps its demuxer, and with it the file, open while any copy lives. No lock:
// one thread at a time reads through a handle.
class media_handle : interface_base {
public:
    class Impl : public impl_base {
    public:
        [[nodiscard]] virtual media_splitter_ptr splitter() = 0;
        [[nodiscard]] virtual media_splitter_ptr demuxer() = 0;
    };

    virtual ~media_handle();

    [[nodiscard]] media_splitter_ptr splitter() { return impl_->splitter(); }
    // The same demuxer as splitter().
    [[nodiscard]] media_splitter_ptr demuxer() { return impl_->demuxer(); }

protected:
    explicit media_handle(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

// Stream counts of an opened file. Does not keep the handle alive.
class media_file_info : interface_base {
public:
    class Impl;

    explicit media_file_info(Impl* impl);  // takes ownership
    virtual ~media_file_info();

    // Empty when the handle is gone or has no demuxer.
    [[nodiscard]] file_info_general_ptr general_info() const;
    [[nodiscard]] int video_streams_count() const;
    [[nodiscard]] int audio_streams_count() const;
    // Empty when the handle is gone.
    [[nodiscard]] media_handle_ptr handle() const;
    // Always empty: the record keeps stream counts, not the streams' descriptions (read them
    // through handle()->splitter()).
    [[nodiscard]] stream_info_ptr first_video_stream() const;
    [[nodiscard]] stream_info_ptr first_audio_stream() const;

private:
    Impl* impl_;  // owned
};

class media_file {
public:
    enum OpenResult : int { success = 0, failure = 1 };

    using open_callback = boost::function<void(OpenResult, media_handle_ptr)>;
    using thumbnail_callback = boost::function<void(OpenResult, video_data_ptr)>;

    media_file() = delete;

    // Throws what the demuxer throws (errors::failure when the input cannot be opened).
    [[nodiscard]] static media_handle_ptr open(const std::string& path);
    [[nodiscard]] static media_handle_ptr open(const InputStreamPtr& stream,
                                               const std::string& format_name);

    // The handle must not be empty.
    [[nodiscard]] static media_file_info_ptr get_file_info(const media_handle_ptr& handle);
    // The record's general_info(); empty for an empty record, a handle that is gone or one
    // without a demuxer.
    [[nodiscard]] static file_info_general_ptr get_media_info(const media_file_info_ptr& info);

    // One picture from the middle of video stream `stream` (-1: the first video stream; a
    // stream holding only an attached picture, such as an MP3's cover, counts), scaled to
    // `width` x `height` in `format`. A size of 0 follows from the other side's scale; 0 x 0
    // keeps the size, and with format -1 the decoded picture is returned as it is. Format -1
    // with a size keeps the decoded format. Empty on failure, with the reason in the debug log.
    // Throws what reading, decoding and converting throw.
    [[nodiscard]] static video_data_ptr receive_thumbnail(const media_handle_ptr& handle,
                                                          int stream, dt_pixel_format_t format,
                                                          int width, int height);

    // Opens `path` on the request pool; an empty callback opens nothing. Throws
    // boost::thread_resource_error, with no callback to follow, when the pool cannot start.
    static void open_async(const std::string& path, const open_callback& callback);
    // receive_thumbnail on the request pool. The request keeps its handle until it ends.
    static void get_thumbnail_async(const media_handle_ptr& handle,
                                    const thumbnail_callback& callback, int stream,
                                    dt_pixel_format_t format, int width, int height);

    // The body of an open request.
    static void open_worker(const std::string& path, const open_callback& callback);

    // Waits for every queued and running request, then joins the pool's threads. A later
    // request starts the pool again. Called at SDK shutdown (and at process exit); never from
    // a callback.
    static void shutdown();
};

// The body of a thumbnail request: receive_thumbnail, with every failure turned into the
// callback with failure (an empty callback is not called).
void do_get_thumbnail(const media_handle_ptr& handle, int stream, dt_pixel_format_t format,
                      int width, int height, const media_file::thumbnail_callback& callback);

}  // namespace media
}  // namespace vantel
