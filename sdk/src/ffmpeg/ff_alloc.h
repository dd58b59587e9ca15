// Padded byte copies in FFmpeg's allocator, for buffers FFmpeg may read past their end
// (extradata) or free itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantel {

// Allocates size + padding bytes with av_malloc into *pointer and zeroes the padding; the first
// `size` bytes are left as allocated. Throws errors::invalid_pointer for a null `pointer` and
// errors::bad_alloc when av_malloc fails. The caller frees with ff_free or av_free.
void ff_alloc(std::uint8_t** pointer, std::size_t size, std::size_t padding);

// av_freep: frees *pointer and nulls it.
void ff_free(std::uint8_t** pointer);

namespace media {
namespace details {

// Sets *pointer to null, then, for a non-null source and a non-zero size, to a padded copy
// of the source's `size` bytes. Throws as ff_alloc.
void dt_copy_padded(std::uint8_t** pointer, const std::uint8_t* source, std::size_t size,
                    std::size_t padding);

}  // namespace details
}  // namespace media
}  // namespace vantel
