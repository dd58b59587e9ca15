#include "pipeline/raw_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "media/media_packet.h"

namespace vantel {
namespace media {
namespace {

struct file_closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

class raw_file_impl : public media_muxer::Impl {
public:
    explicit raw_file_impl(const char* path) : file_(std::fopen(path, "wb")) {
        if (!file_)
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
        // fclose writes what is still buffered; its failure is a lost tail of the file.
        if (std::fclose(file_.release()) != 0)
            BOOST_THROW_EXCEPTION(media_muxer::error_write_packet() << boost::errinfo_errno(errno));
    }

private:
    std::unique_ptr<std::FILE, file_closer> file_;  // null once closed
};

}  // namespace

raw_file::raw_file(const std::string& path) : raw_file(path.c_str()) {}
raw_file::raw_file(const char* path) : media_muxer(new raw_file_impl(path)) {}

}  // namespace media
}  // namespace vantel
