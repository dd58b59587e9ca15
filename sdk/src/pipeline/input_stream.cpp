/*
 * Implements BufferInputStream over a shared byte vector with a signed 64-bit read position. seek
 * only moves the position and checks for overflow. read clamps each copy to the bytes left from
 * that position, so a position left outside the vector by seek simply delivers 0.
 */
#include "pipeline/input_stream.h"

#include <algorithm>
#include <cstring>

namespace vantel {
namespace media {

BufferInputStream::BufferInputStream(const std::vector<unsigned char>& bytes)
    : bytes_(&bytes, [](const std::vector<unsigned char>*) {}) {}

BufferInputStream::BufferInputStream(boost::shared_ptr<const std::vector<unsigned char>> bytes)
    : bytes_(std::move(bytes)) {}

std::int32_t BufferInputStream::read(void* destination, std::int32_t size) {
    // A seek may have left the position before the start or past the end.
    if (size <= 0 || position_ < 0 || position_ >= this->size())
        return 0;
    // Example: size 100, position 90, request 32 gives count 10 and position 100, so the next read
    // returns 0.
    const std::int64_t count = std::min<std::int64_t>(size, this->size() - position_);
    std::memcpy(destination, bytes_->data() + position_, static_cast<std::size_t>(count));
    position_ += count;
    return static_cast<std::int32_t>(count);
}

std::int64_t BufferInputStream::seek(std::int64_t offset, std::int32_t whence) {
    switch (whence) {
    case 0:
        position_ = offset;
        return 0;
    case 1: {
        std::int64_t moved = 0;
        // The compiler builtin returns true on signed overflow. The seek is refused with 1 and
        // position_ keeps its old value.
        if (__builtin_add_overflow(position_, offset, &moved))
            return 1;
        position_ = moved;
        return 0;
    }
    case 2: {
        std::int64_t moved = 0;
        if (__builtin_sub_overflow(size(), offset, &moved))
            return 1;
        // Example with size 100: offset 30 gives 70, and offset 150 gives -50, clamped to 0. A
        // negative offset such as -10 lands past the end at 110.
        position_ = std::max<std::int64_t>(moved, 0);
        return 0;
    }
    default:
        return 1;
    }
}

std::int64_t BufferInputStream::size() {
    // An empty pointer counts as zero bytes, so read returns 0 before it touches bytes_.
    return bytes_ ? static_cast<std::int64_t>(bytes_->size()) : 0;
}

}  // namespace media
}  // namespace vantel
