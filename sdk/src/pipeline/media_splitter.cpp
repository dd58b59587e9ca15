#include "pipeline/media_splitter.h"

namespace vantel {
namespace media {

media_splitter::media_splitter(Impl* impl) : impl_(impl) {}
media_splitter::~media_splitter() { delete impl_; }

media_packet_ptr media_splitter::read_packet() { return impl_->read_packet(); }
void media_splitter::seek(dt_ts_t timestamp) { impl_->seek(timestamp); }
file_info_general_ptr media_splitter::file_info() { return impl_->file_info(); }
stream_info_ptr media_splitter::get_stream_info(std::uint32_t index) {
    return impl_->get_stream_info(index);
}
bool media_splitter::eof() { return impl_->eof(); }

}  // namespace media
}  // namespace vantel
