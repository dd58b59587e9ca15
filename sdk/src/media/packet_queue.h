// vantel::media::packet_queue: the packets of one side of a playback source waiting to be
// decoded, bounded in count and bytes so that a side nobody reads cannot grow without end.
// Every operation takes the queue's own lock; none waits.
#pragma once

#include <cstddef>
#include <deque>

#include <boost/thread/mutex.hpp>

#include "media/media_packet.h"

namespace vantel {
namespace media {

class packet_queue {
public:
    packet_queue(std::size_t max_packets, std::size_t max_bytes);
    packet_queue(const packet_queue&) = delete;
    packet_queue& operator=(const packet_queue&) = delete;

    // Appends the packet; false (and nothing stored) when the queue is full.
    [[nodiscard]] bool push(const media_packet_ptr& packet);
    // The oldest packet; empty when there is none.
    [[nodiscard]] media_packet_ptr pop();
    // Drops every packet; they are released after the lock is let go.
    void clear();
    [[nodiscard]] bool empty() const;

private:
    const std::size_t max_packets_;
    const std::size_t max_bytes_;

    mutable boost::mutex mutex_;
    // Guarded by mutex_.
    std::deque<media_packet_ptr> packets_;
    std::size_t bytes_ = 0;
};

}  // namespace media
}  // namespace vantel
