/*
 * Keeps a bounded FIFO of packets under one mutex, keeping a byte total next to the packet count
 * so push can refuse to go past either limit.
 */
#include "media/packet_queue.h"

#include <utility>

namespace vantel {
namespace media {

packet_queue::packet_queue(std::size_t max_packets, std::size_t max_bytes)
    : max_packets_(max_packets), max_bytes_(max_bytes) {}

bool packet_queue::push(const media_packet_ptr& packet) {
    // Negative sizes count as 0. The size is read before taking the lock.
    const auto size = static_cast<std::size_t>(packet->size() > 0 ? packet->size() : 0);
    boost::mutex::scoped_lock lock(mutex_);
    // A packet bigger than max_bytes never fits, even into an empty queue. With a limit of 100, a
    // 120-byte packet is always refused.
    if (packets_.size() >= max_packets_ || bytes_ + size > max_bytes_)
        return false;
    packets_.push_back(packet);
    bytes_ += size;
    return true;
}

media_packet_ptr packet_queue::pop() {
    boost::mutex::scoped_lock lock(mutex_);
    if (packets_.empty())
        return {};
    media_packet_ptr packet = std::move(packets_.front());
    packets_.pop_front();
    const int size = packet->size();
    // Subtracts the same clamped size that push added.
    bytes_ -= static_cast<std::size_t>(size > 0 ? size : 0);
    return packet;
}

void packet_queue::clear() {
    std::deque<media_packet_ptr> old;
    {
        boost::mutex::scoped_lock lock(mutex_);
        // Packets are released when `old` goes out of scope, after the lock is let go.
        old.swap(packets_);
        bytes_ = 0;
    }
}

bool packet_queue::empty() const {
    boost::mutex::scoped_lock lock(mutex_);
    return packets_.empty();
}

}  // namespace media
}  // namespace vantel
