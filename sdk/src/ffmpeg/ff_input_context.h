// vantel::media::FFMPEGInputContext: lets FFmpeg read an InputStream through a custom I/O
// context. Owned by the format context's closing deleter; used by FFmpeg on the demuxer's thread.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
}

#include "pipeline/input_stream.h"

namespace vantel {
namespace media {

class FFMPEGInputContext {
public:
    static constexpr int buffer_size = 4096;

    // Throws errors::bad_alloc when FFmpeg cannot allocate the buffer or the I/O context.
    explicit FFMPEGInputContext(InputStreamPtr stream);
    // Frees the I/O context and whatever buffer it holds now; close the format context first.
    ~FFMPEGInputContext();

    FFMPEGInputContext(const FFMPEGInputContext&) = delete;
    FFMPEGInputContext& operator=(const FFMPEGInputContext&) = delete;

    [[nodiscard]] AVIOContext* io_context() const { return io_context_; }

    // FFmpeg's callbacks, public for tests. Stream failures become AVERROR codes; nothing throws.
    static int read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

private:
    InputStreamPtr stream_;
    // FFmpeg seeks from the current position and the end, the stream interface counts
    // differently; every seek reaches the stream as an absolute position.
    std::int64_t position_ = 0;
    AVIOContext* io_context_ = nullptr;  // owned; FFmpeg may swap its buffer while reading
};

}  // namespace media
}  // namespace vantel
