/*
 * Forwards each media_splitter call to the Impl it owns. find_stream walks the streams in index
 * order, counting only those whose decoder reports the requested type.
 */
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

int find_stream(media_splitter& splitter, dt_media_type_t type, int nth) {
    // The count is read again from file_info() on each call.
    const std::uint32_t count = splitter.file_info()->streams_count();
    int passed = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (splitter.get_stream_info(i)->decoder_info()->codec_type() != type)
            continue;
        // Example: streams video, audio, video with nth 1 returns 2. With nth -1 it returns 0.
        if (nth == -1 || nth == passed)
            return static_cast<int>(i);
        ++passed;
    }
    // Also reached when nth is beyond the matching streams or is negative other than -1.
    return -1;
}

}  // namespace media
}  // namespace vantel
