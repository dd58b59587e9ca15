#include "http/file_stream.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>

namespace vantel {
namespace http {
namespace detail {

namespace asio = boost::asio;
using boost::system::error_code;

void FileStream::open(const std::string& path, const ErrorHandler& handler) {
    file_.clear();
    file_.open(path, std::ios::in | std::ios::binary);
    // Every failure to open is reported as a missing file.
    const error_code result =
        file_.is_open() && file_.good()
            ? error_code()
            : boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory);
    asio::post(io_, [handler, result] { handler(result); });
}

void FileStream::read(asio::mutable_buffer buffer, const ReadHandler& handler) {
    error_code result = asio::error::not_connected;
    std::size_t count = 0;
    if (file_.is_open() && file_.good()) {
        file_.read(static_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        count = static_cast<std::size_t>(file_.gcount());
        if (file_.bad())
            result = boost::system::errc::make_error_code(boost::system::errc::io_error);
        else
            result = count < buffer.size() ? error_code(asio::error::eof)
                                           : error_code(boost::beast::http::error::need_buffer);
    }
    asio::post(io_, [handler, result, count] { handler(result, count); });
}

void FileStream::close() {
    file_.close();
    file_.clear();
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
