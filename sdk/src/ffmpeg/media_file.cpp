/*
 * Opens media through a media_splitter and wraps it in a media_handle. media_file_info counts
 * video and audio streams once, when it is created, and keeps only a weak reference to the handle,
 * so it never keeps the file open by itself. The subclasses with a trailing underscore supply the
 * Impl each base object is built from, and both base destructors delete it.
 */
#include "pipeline/media_file.h"

#include <boost/make_shared.hpp>

namespace vantel {
namespace media {
namespace {

class media_handle_impl : public media_handle::Impl {
public:
    explicit media_handle_impl(media_splitter_ptr splitter) : splitter_(std::move(splitter)) {}

    media_splitter_ptr splitter() override { return splitter_; }
    // Both accessors return the same splitter.
    media_splitter_ptr demuxer() override { return splitter_; }

private:
    const media_splitter_ptr splitter_;
};

}  // namespace

class media_handle_ : public media_handle {
public:
    explicit media_handle_(media_splitter_ptr splitter)
        : media_handle(new media_handle_impl(std::move(splitter))) {}
};

// The handle owns its Impl and deletes it along with itself.
media_handle::~media_handle() { delete impl_; }

class media_file_info::Impl {
public:
    // Weak, so general_info() and handle() return empty once the last owner has released the
    // handle.
    boost::weak_ptr<media_handle> handle;
    int video_streams = 0;
    int audio_streams = 0;
};

class media_file_info_ : public media_file_info {
public:
    media_file_info_(const media_handle_ptr& handle, int video_streams, int audio_streams)
        : media_file_info(new Impl{handle, video_streams, audio_streams}) {}
};

media_file_info::media_file_info(Impl* impl) : impl_(impl) {}
media_file_info::~media_file_info() { delete impl_; }

file_info_general_ptr media_file_info::general_info() const {
    media_handle_ptr handle = impl_->handle.lock();
    if (!handle)
        return {};
    media_splitter_ptr splitter = handle->splitter();
    return splitter ? splitter->file_info() : file_info_general_ptr();
}

int media_file_info::video_streams_count() const { return impl_->video_streams; }
int media_file_info::audio_streams_count() const { return impl_->audio_streams; }
media_handle_ptr media_file_info::handle() const { return impl_->handle.lock(); }
stream_info_ptr media_file_info::first_video_stream() const { return {}; }
stream_info_ptr media_file_info::first_audio_stream() const { return {}; }

file_info_general_ptr media_file::get_media_info(const media_file_info_ptr& info) {
    return info ? info->general_info() : file_info_general_ptr();
}

media_handle_ptr media_file::open(const std::string& path) {
    return boost::make_shared<media_handle_>(media_splitter::create(path.c_str()));
}

media_handle_ptr media_file::open(const InputStreamPtr& stream, const std::string& format_name) {
    return boost::make_shared<media_handle_>(media_splitter::create(stream, format_name));
}

media_file_info_ptr media_file::get_file_info(const media_handle_ptr& handle) {
    int video_streams = 0;
    int audio_streams = 0;
    // A handle whose splitter is empty yields an info object with both counts at zero.
    if (media_splitter_ptr splitter = handle->splitter()) {
        const std::uint32_t count = splitter->file_info()->streams_count();
        for (std::uint32_t i = 0; i < count; ++i) {
            const int type = splitter->get_stream_info(i)->decoder_info()->codec_type();
            // Each comparison adds 1 or 0, and a stream of any other type counts in neither total;
            // a file with one video, one audio and one other stream gives 1 and 1.
            video_streams += type == dt_media_type_video;
            audio_streams += type == dt_media_type_audio;
        }
    }
    return boost::make_shared<media_file_info_>(handle, video_streams, audio_streams);
}

}  // namespace media
}  // namespace vantel
