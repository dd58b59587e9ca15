/*
 * Implements the video_encoder_queue wrapper. Each public call forwards to the owned Impl. The
 * error type prefixes its message. Impl::codec_context has a default that returns null, so
 * encoders that have no context to give need not override it.
 */
#include "pipeline/video_encoder_queue.h"

namespace vantel {
namespace media {

video_encoder_queue::error::error(const std::string& detail) {
    set_message("video encoder: " + detail);
}

void* video_encoder_queue::Impl::codec_context() { return nullptr; }

video_encoder_queue::video_encoder_queue(Impl* impl) : impl_(impl) {}
// Frees the Impl whose ownership the constructor took.
video_encoder_queue::~video_encoder_queue() { delete impl_; }

void video_encoder_queue::open() { impl_->open(); }
void video_encoder_queue::push(const video_data* picture) { impl_->push(picture); }
void video_encoder_queue::push_timed(const media_data_timed<video_data>* picture) {
    impl_->push_timed(picture);
}
media_packet_ptr video_encoder_queue::pop() { return impl_->pop(); }
void* video_encoder_queue::codec_context() { return impl_->codec_context(); }

}  // namespace media
}  // namespace vantel
