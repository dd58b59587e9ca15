/*
 * Adapts an InputStream to FFmpeg's custom I/O so a demuxer can read from it. The constructor
 * gives an AVIOContext a buffer and the read and seek callbacks, with this object as their opaque
 * pointer. read and seek keep position_ in step with the stream so that relative seeks can be
 * computed.
 */
#include "ffmpeg/ff_input_context.h"

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "core/errors.h"

namespace vantel {
namespace media {

FFMPEGInputContext::FFMPEGInputContext(InputStreamPtr stream) : stream_(std::move(stream)) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    if (!buffer)
        VANTEL_THROW_FF(errors::bad_alloc(), "av_malloc");
    // Write flag 0 and no write callback make the context read-only. `this` is the opaque pointer,
    // so the object must outlive the context.
    io_context_ = avio_alloc_context(buffer, buffer_size, 0, this, &read, nullptr, &seek);
    if (!io_context_) {
        av_free(buffer);
        VANTEL_THROW_FF(errors::bad_alloc(), "avio_alloc_context");
    }
}

FFMPEGInputContext::~FFMPEGInputContext() {
    // FFmpeg may replace the buffer, so the one the context holds now is freed here;
    // avio_context_free does not free it.
    if (io_context_)
        av_freep(&io_context_->buffer);
    avio_context_free(&io_context_);
}

// Exceptions must not cross FFmpeg's C frames: any failure is an I/O error to FFmpeg.
int FFMPEGInputContext::read(void* opaque, std::uint8_t* buffer, int size) try {
    auto* self = static_cast<FFMPEGInputContext*>(opaque);
    const std::int32_t count = self->stream_->read(buffer, size);
    if (count == 0)
        return AVERROR_EOF;
    // A count larger than asked is reported as an I/O error, and position_ is left as it was.
    if (count < 0 || count > size)
        return AVERROR(EIO);
    self->position_ += count;
    return count;
} catch (...) {
    return AVERROR(EIO);
}

std::int64_t FFMPEGInputContext::seek(void* opaque, std::int64_t offset, int whence) try {
    auto* self = static_cast<FFMPEGInputContext*>(opaque);
    whence &= ~AVSEEK_FORCE;  // every seek is cheap here
    if (whence == AVSEEK_SIZE) {
        const std::int64_t size = self->stream_->size();
        return size >= 0 ? size : AVERROR(ENOSYS);
    }
    std::int64_t target = 0;
    bool overflow = false;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        // Example: position 100 and offset -40 give 60. A sum beyond the int64 range, or a target
        // below 0, gives EINVAL.
        overflow = __builtin_add_overflow(self->position_, offset, &target);
        break;
    case SEEK_END:
        overflow = __builtin_add_overflow(self->stream_->size(), offset, &target);
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (overflow || target < 0)
        return AVERROR(EINVAL);
    // position_ moves only after the stream confirms the seek.
    if (self->stream_->seek(target, 0) != 0)
        return AVERROR(EIO);
    self->position_ = target;
    return target;
} catch (...) {
    return AVERROR(EIO);
}

}  // namespace media
}  // namespace vantel
