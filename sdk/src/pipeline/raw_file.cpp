#include "pipeline/raw_file.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "media/media_packet.h"
#include "util/file_utils.h"

namespace vantel {
namespace media {
namespace {

class raw_file_impl : public media_muxer::Impl {
public:
    explicit raw_file_impl(const char* path) : file_(OpenFile(path ? path : "", "wb")) {
        if (!file_)  // no folder, or fopen failed
            BOOST_THROW_EXCEPTION(media_muxer::error_create_file() << boost::errinfo_errno(errno));
    }

    void open() override {}

    void write_packet(media_packet_ptr packet, int /*stream_index*/) override {
        if (!file_)
            BOOST_THROW_EXCEPTION(errors::unexpected());
        if (!packet)
            BOOST_THROW_EXCEPTION(errors::invalid_pointer());
        const auto size = static_cast<size_t>(packet->size());
        if (size > 0 && std::fwrite(packet->data(), 1, size, file_.get()) != size)
            BOOST_THROW_EXCEPTION(media_muxer::error_write_packet() << boost::errinfo_errno(errno));
    }

    void close() override {
        if (!file_)
            return;
        // The flush writes what is still buffered; its failure is a lost tail of the file.
        const FILEPtr file = std::move(file_);
        if (std::fflush(file.get()) != 0)
            BOOST_THROW_EXCEPTION(media_muxer::error_write_packet() << boost::errinfo_errno(errno));
    }

private:
    FILEPtr file_;  // empty once closed
};

}  // namespace

raw_file::raw_file(const std::string& path) : raw_file(path.c_str()) {}
raw_file::raw_file(const char* path) : media_muxer(new raw_file_impl(path)) {}

}  // namespace media
}  // namespace vantel
