/*
 * Backs the default buffer allocator with malloc and free.
 */
#include "media/allocator.h"

#include <cstdlib>

#include "core/errors.h"

namespace vantel {
namespace Allocator {

std::uint8_t* DefaultBufferAllocator::AllocBuffer(std::size_t size) {
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(size));
    // A null result for size 0 is returned, not thrown.
    if (!buffer && size)
        BOOST_THROW_EXCEPTION(errors::bad_alloc());
    return buffer;
}

void DefaultBufferAllocator::FreeBuffer(std::uint8_t** buffer) {
    // The pointer is set to null after freeing, so a repeated call frees null.
    std::free(*buffer);
    *buffer = nullptr;
}

}  // namespace Allocator
}  // namespace vantel
