/*
 * Byte buffers are allocated through av_malloc with zeroed trailing padding, so they can be handed
 * to FFmpeg and freed by it.
 */
#include "ffmpeg/ff_alloc.h"

#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

#include "core/errors.h"

namespace vantel {

void ff_alloc(std::uint8_t** pointer, std::size_t size, std::size_t padding) {
    if (!pointer)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    auto* block = static_cast<std::uint8_t*>(av_malloc(size + padding));
    if (!block)
        BOOST_THROW_EXCEPTION(errors::bad_alloc());
    // Only the padding is cleared; the first size bytes are filled by the caller.
    std::memset(block + size, 0, padding);
    *pointer = block;
}

void ff_free(std::uint8_t** pointer) { av_freep(pointer); }

namespace media {
namespace details {

void dt_copy_padded(std::uint8_t** pointer, const std::uint8_t* source, std::size_t size,
                    std::size_t padding) {
    if (!pointer)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    *pointer = nullptr;
    if (!source || size == 0)
        return;
    ff_alloc(pointer, size, padding);
    std::memcpy(*pointer, source, size);
}

}  // namespace details
}  // namespace media
}  // namespace vantel
