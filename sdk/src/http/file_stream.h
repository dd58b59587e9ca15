// The stream of a "file" URL: a local file read in body pieces, with the codes the
// downloader's read loop expects. Created and used by the download stream, from the
// io_context's thread; handlers are posted to the io_context, never run inside the call.
#pragma once

#include <fstream>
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

    // Every failure to open is reported as generic ENOENT.
    void open(const std::string& path, const ErrorHandler& handler);
    // Beast's need_buffer for a full buffer, asio's eof for the short last piece; system
    // ENOTCONN when the file is not open.
    void read(boost::asio::mutable_buffer buffer, const ReadHandler& handler);
    void close();
    [[nodiscard]] bool isOpen() const { return file_.is_open(); }

private:
    boost::asio::io_context& io_;
    std::ifstream file_;
};

}  // namespace detail
}  // namespace http
}  // namespace vantel
