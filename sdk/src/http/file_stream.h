// The stream of a "file" URL: a local file read in body pieces, with the codes the
// downloader's read loop expects. Created and used by the download stream, from the
// io_context's thread; handlers are posted to the io_context, never run inside the call.
#pragma once

#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>

#include "http/http_stream.h"

namespace vantel {
namespace http {
namespace detail {

class FileStream {
public:
    explicit FileStream(boost::asio::io_context& io) : io_(io) {}
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Regular files only: a FIFO, a device or a folder is refused at once, since reading one
    // could block the io_context's thread. Every failure to open is reported as generic ENOENT.
    void open(const std::string& path, const ErrorHandler& handler);
    // Beast's need_buffer for a full buffer, asio's eof for the short last piece; system
    // ENOTCONN when the file is not open, the read's errno when reading fails.
    void read(boost::asio::mutable_buffer buffer, const ReadHandler& handler);
    void close();
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

private:
    // Reads until `buffer` is full (need_buffer) or the file ends (eof); `count` the bytes read.
    boost::system::error_code fill(boost::asio::mutable_buffer buffer, std::size_t& count);

    boost::asio::io_context& io_;
    int fd_ = -1;
};

}  // namespace detail
}  // namespace http
}  // namespace vantel
