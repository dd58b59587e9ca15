#include "pipeline/raw_file.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "media/media_packet.h"
#include "util/file_utils.h"
#include "util/text_utils.h"

namespace vantel {
namespace media {
namespace {

// Owned here rather than through OpenFile's shared handle, whose deleter drops fclose's result.
using owned_file = std::unique_ptr<FILE, raw_file::file_closer>;

owned_file open_output(const std::string& path, raw_file::file_closer close_file) {
    FILE* file = CreateParentDirectories(FromUtf8(path)) ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!file) {
        const int error = errno;
        BOOST_THROW_EXCEPTION(media_muxer::error_create_file() << boost::errinfo_errno(error));
    }
    return owned_file(file, std::move(close_file));
}

class raw_file_impl : public media_muxer::Impl {
public:
    raw_file_impl(const std::string& path, raw_file::file_closer close_file)
        : file_(open_output(path, std::move(close_file))) {}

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
        // The close writes what is still buffered, and a file system may refuse data only at
        // the close: either failure is a lost tail of the file.
        FILE* file = file_.release();
        if (file_.get_deleter()(file) != 0) {
            const int error = errno;
            BOOST_THROW_EXCEPTION(media_muxer::error_write_packet() << boost::errinfo_errno(error));
        }
    }

private:
    owned_file file_;  // empty once closed
};

}  // namespace

raw_file::raw_file(const std::string& path)
    : raw_file(path, [](FILE* file) { return std::fclose(file); }) {}
raw_file::raw_file(const char* path) : raw_file(std::string(path ? path : "")) {}
raw_file::raw_file(const std::string& path, file_closer close_file)
    : media_muxer(new raw_file_impl(path, std::move(close_file))) {}

}  // namespace media
}  // namespace vantel
