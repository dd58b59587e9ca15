/*
 * Serves a "file" URL by reading a local file through a plain descriptor, with every result handed
 * to a handler posted to the io_context. open closes any earlier descriptor before opening the new
 * path. read fills the caller's buffer through fill. fd_ of -1 marks the closed state, which read,
 * isOpen and the destructor all check.
 */
#include "http/file_stream.h"

#include <unistd.h>

#include <cerrno>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>

#include "util/file_utils.h"

namespace vantel {
namespace http {
namespace detail {

namespace asio = boost::asio;
using boost::system::error_code;

FileStream::~FileStream() { close(); }

void FileStream::open(const std::string& path, const ErrorHandler& handler) {
    // Closing first means a second open on the same object does not leak the earlier descriptor.
    close();
    struct stat status {};
    fd_ = OpenRegularFile(path, status);
    // Every failure to open is reported as a missing file.
    const error_code result =
        fd_ >= 0 ? error_code() : boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory);
    asio::post(io_, [handler, result] { handler(result); });
}

void FileStream::read(asio::mutable_buffer buffer, const ReadHandler& handler) {
    std::size_t count = 0;
    // With no open file, nothing is read and the handler gets a count of 0.
    const error_code result = fd_ >= 0 ? fill(buffer, count) : error_code(asio::error::not_connected);
    asio::post(io_, [handler, result, count] { handler(result, count); });
}

error_code FileStream::fill(asio::mutable_buffer buffer, std::size_t& count) {
    char* data = static_cast<char*>(buffer.data());
    // For a 4096-byte buffer and a 6000-byte file, the first read returns need_buffer with 4096
    // and the second returns eof with 1904. A zero-size buffer skips the loop and gives
    // need_buffer with 0.
    while (count < buffer.size()) {
        const ssize_t got = ::read(fd_, data + count, buffer.size() - count);
        if (got == 0)
            return asio::error::eof;
        if (got > 0)
            count += static_cast<std::size_t>(got);
        else if (errno != EINTR)
            return error_code(errno, boost::system::system_category());
    }
    // A file that ends exactly at the buffer's end still gets need_buffer here, and the next read
    // gives eof with a count of 0.
    return boost::beast::http::error::need_buffer;
}

void FileStream::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting to -1 makes a repeated close, including the destructor's, do nothing.
    fd_ = -1;
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
