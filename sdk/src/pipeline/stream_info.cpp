/*
 * Forwards every stream_info accessor to the owned Impl object, which supplies the real values;
 * stream_info itself holds nothing but the pointer. The constructor takes ownership, and the
 * destructor deletes impl_. Each Impl must therefore come from new and be given to one stream_info
 * only. The accessors dereference impl_ without a check, so it must not be null.
 */
#include "pipeline/stream_info.h"

namespace vantel {
namespace media {

// Stores the pointer as given; no check is made here or in the accessors below.
stream_info::stream_info(Impl* impl) : impl_(impl) {}
stream_info::~stream_info() { delete impl_; }

std::int32_t stream_info::index() const { return impl_->index(); }
std::int32_t stream_info::id() const { return impl_->id(); }
AVRational stream_info::real_frame_rate() const { return impl_->real_frame_rate(); }
std::int64_t stream_info::first_dts() const { return impl_->first_dts(); }
AVRational stream_info::time_base() const { return impl_->time_base(); }
std::int64_t stream_info::start_time() const { return impl_->start_time(); }
std::int64_t stream_info::duration() const { return impl_->duration(); }
std::string stream_info::text() const { return impl_->text(); }
std::int64_t stream_info::frames_count() const { return impl_->frames_count(); }
AVRational stream_info::sample_aspect_ratio() const { return impl_->sample_aspect_ratio(); }
boost::shared_ptr<void> stream_info::extra() const { return impl_->extra(); }
AVRational stream_info::average_frame_rate() const { return impl_->average_frame_rate(); }
decoder_info_ptr stream_info::decoder_info() const { return impl_->decoder_info(); }

}  // namespace media
}  // namespace vantel
