// vantel::utils::fixed_memory_buffer: one reusable byte area that grows on demand and never
// shrinks. Not copyable; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantel {
namespace utils {

class fixed_memory_buffer {
public:
    fixed_memory_buffer() = default;
    fixed_memory_buffer(const fixed_memory_buffer&) = delete;
    fixed_memory_buffer& operator=(const fixed_memory_buffer&) = delete;
    ~fixed_memory_buffer();

    // At least `size` bytes. Growing does not keep the old contents. Throws std::bad_alloc;
    // the area is then unchanged.
    [[nodiscard]] std::uint8_t* get_buffer(std::size_t size);
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Bytes asked for by the last growth.
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;  // malloc'd
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace utils
}  // namespace vantel
