// A queue of byte chunks copied in whole and read out piece by piece, for the audio FIFOs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

namespace vantel {
namespace media {
namespace details {

class audio_chunk_queue {
public:
    audio_chunk_queue() = default;
    audio_chunk_queue(const audio_chunk_queue&) = delete;
    audio_chunk_queue& operator=(const audio_chunk_queue&) = delete;
    ~audio_chunk_queue();

    // Copies `size` bytes into a new chunk; std::bad_alloc leaves the queue as it was.
    void push(const std::uint8_t* bytes, std::size_t size);
    // Copies up to `size` bytes from the front into `out`; returns the number copied.
    std::size_t pop(std::uint8_t* out, std::size_t size);
    [[nodiscard]] std::size_t unread() const { return unread_; }

private:
    struct chunk {
        std::uint8_t* bytes;  // malloc'd
        std::size_t position;
        std::size_t left;
    };

    std::deque<chunk> chunks_;
    std::size_t unread_ = 0;
};

}  // namespace details
}  // namespace media
}  // namespace vantel
