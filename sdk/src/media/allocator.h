// Byte-buffer allocators for records that own memory they were handed or asked to copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantel {
namespace Allocator {

struct DefaultBufferAllocator {
    // malloc; throws errors::bad_alloc when it returns null.
    [[nodiscard]] static std::uint8_t* AllocBuffer(std::size_t size);
    // free, then null the pointer.
    static void FreeBuffer(std::uint8_t** buffer);
};

// Element type T of the arrays; bytes come from BufferAllocator.
template <typename T, typename BufferAllocator>
struct DefaultArrayAllocator : BufferAllocator {};

}  // namespace Allocator
}  // namespace vantel
