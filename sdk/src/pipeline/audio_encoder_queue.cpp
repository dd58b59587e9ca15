/*
 * Forwards each call of the public encoder queue to the Impl it owns, which does the encoding and
 * keeps the packet FIFO. The public object only adds the message prefix for errors and defaults
 * for the two optional hooks.
 */
#include "pipeline/audio_encoder_queue.h"

#include "media/audio_format.h"

namespace vantel {
namespace media {

audio_encoder_queue::error::error(const std::string& detail)
    : dt_error("audio encoder: " + detail) {}

// These defaults let an Impl without a side handle or codec context leave them out: callers get an
// empty handle and a null pointer.
boost::shared_ptr<void> audio_encoder_queue::Impl::aux_handle() { return {}; }
void* audio_encoder_queue::Impl::codec_context() { return nullptr; }

audio_encoder_queue::audio_encoder_queue(Impl* impl) : impl_(impl) {}
audio_encoder_queue::~audio_encoder_queue() { delete impl_; }

void audio_encoder_queue::open() { impl_->open(); }
void audio_encoder_queue::push(const audio_data* data) { impl_->push(data); }
void audio_encoder_queue::push(const audio_data_ptr& data) { impl_->push(data); }
// A null block is the signal that tells the Impl to drain; the cast selects the raw-pointer
// overload of push for it.
void audio_encoder_queue::flush() { impl_->push(static_cast<const audio_data*>(nullptr)); }
media_packet_ptr audio_encoder_queue::pop() { return impl_->pop(); }
boost::shared_ptr<void> audio_encoder_queue::aux_handle() { return impl_->aux_handle(); }
void* audio_encoder_queue::codec_context() { return impl_->codec_context(); }
audio_format_ptr audio_encoder_queue::output_format() { return impl_->output_format(); }

}  // namespace media
}  // namespace vantel
