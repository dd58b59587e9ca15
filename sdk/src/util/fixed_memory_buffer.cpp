/*
 * Owns one malloc'd byte area that get_buffer enlarges with realloc only when a request exceeds
 * the capacity; smaller requests return the same pointer, and the destructor frees it.
 */
#include "util/fixed_memory_buffer.h"

#include <cstdlib>
#include <new>

namespace vantel {
namespace utils {

fixed_memory_buffer::~fixed_memory_buffer() { std::free(data_); }

std::uint8_t* fixed_memory_buffer::get_buffer(std::size_t size) {
    if (capacity_ < size) {
        void* grown = std::realloc(data_, size);
        if (!grown)
            throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(grown);
        capacity_ = size;
        size_ = size;
    }
    return data_;
}

}  // namespace utils
}  // namespace vantel
