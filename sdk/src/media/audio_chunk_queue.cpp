/*
 * Holds a FIFO of heap copies of pushed byte runs and drains them across chunk boundaries. push
 * and pop together keep unread_ equal to the sum of every chunk's remaining bytes.
 */
#include "media/audio_chunk_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vantel {
namespace media {
namespace details {

audio_chunk_queue::~audio_chunk_queue() {
    for (chunk& c : chunks_)
        std::free(c.bytes);
}

void audio_chunk_queue::push(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0)
        return;
    // The copy is made with malloc because the destructor and pop release chunks with free; the
    // caller's buffer may be reused as soon as push returns.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, bytes, size);
    try {
        chunks_.push_back({copy, 0, size});
    } catch (...) {
        std::free(copy);
        throw;
    }
    unread_ += size;
}

std::size_t audio_chunk_queue::pop(std::uint8_t* out, std::size_t size) {
    std::size_t copied = 0;
    while (copied < size && !chunks_.empty()) {
        chunk& front = chunks_.front();
        // A chunk that is only partly read keeps its position for the next call.
        const std::size_t n = std::min(size - copied, front.left);
        std::memcpy(out + copied, front.bytes + front.position, n);
        front.position += n;
        front.left -= n;
        copied += n;
        if (front.left == 0) {
            std::free(front.bytes);
            chunks_.pop_front();
        }
    }
    unread_ -= copied;
    return copied;
}

}  // namespace details
}  // namespace media
}  // namespace vantel
