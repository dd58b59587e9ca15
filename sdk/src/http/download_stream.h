// The front of the transport for one download: its options, the stream object for the URL's
// scheme ("file", "http", "https"), the open with its redirects, and then reading, closing
// and the response header of whichever stream is current.
//
// Options live in a case-insensitive tree. Reserved, written only by setUrl: "scheme",
// "host", "service", "target", "original_url". Others used here: "max_redirects" (unsigned
// decimal, absent: none followed), "method", "content", "additional.<Header>" (request
// headers, one child per field).
//
// Redirects are followed up to "max_redirects" by the rule of nextHop (redirect_policy.h), which
// sets each hop's URL, method, body and request headers; "file" is opened only as the URL given
// to open. Several Cookie fields are joined into one.
//
// Logging: the stream's warnings (a stream still open when a hop opens, a redirect without a
// usable Location) are records of boost.log's global logger without a channel.
//
// Threads: set up (options, headers, redirect handler) before open; open, read, closeAsync and
// the accessors from the io_context's thread (the downloader's handlers); close from any
// thread. Handlers run on the io_context's thread, never inside the starting call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "http/http_headers.h"
#include "http/http_stream.h"
#include "http/redirect_policy.h"
#include "util/make_shared_helper.h"

namespace vantel {
namespace http {
namespace detail {
class FileStream;
}

class DownloadStream : public boost::enable_shared_from_this<DownloadStream> {
public:
    using ErrorHandler = std::function<void(const boost::system::error_code&)>;
    using ReadHandler = std::function<void(const boost::system::error_code&, std::size_t)>;
    // Asked before each hop with the current and the resolved next URL and the request headers
    // the hop will send (already cleaned as described above); may change them (for example to
    // add the session's cookies). True follows, false stops at the redirect response.
    using RedirectHandler =
        std::function<bool(const std::string& oldUrl, const std::string& newUrl, HttpHeaders& hopHeaders)>;

    [[nodiscard]] static boost::shared_ptr<DownloadStream> create(boost::asio::io_context& io);
    ~DownloadStream();

    [[nodiscard]] const boost::property_tree::iptree& options() const { return options_; }
    // Throw std::logic_error "reserved option <name>" for a reserved name.
    void setOption(const std::string& name, const std::string& value);
    void setOption(const std::string& name, bool value);
    void setOption(const std::string& name, unsigned long value);
    void addOption(const std::string& name, const std::string& value);
    void removeOption(const std::string& name);
    // A request header. Throws std::logic_error for a name with a dot ("header name shouldn't
    // contain dots") and for Connection, Proxy-Connection, Content-Length, Transfer-Encoding
    // and Upgrade ("unexpected header <name>"). Repeated names stay repeated.
    void addHeader(const std::string& name, const std::string& value);
    void setRedirectHandler(RedirectHandler handler);
    // Splits `url` into the reserved options. A URL that does not parse leaves empty parts.
    void setUrl(const std::string& url);

    // Opens `url` following redirects; the handler gets, once: success for any 2xx status
    // after the last hop (and for an opened file); the status in the "vantel.http" category
    // for any other (a redirect not followed included); generic EINVAL for an http(s) URL
    // without host; system EOPNOTSUPP for another scheme; generic ENOENT for a file that
    // cannot be opened; generic EOWNERDEAD when this object went away; or the transport's
    // error. May throw what HttpSStream::create throws.
    void open(const std::string& url, ErrorHandler handler);

    [[nodiscard]] bool isOpen() const;
    // Closes the current stream at once; pending operations end with operation_aborted. No
    // stream: generic EOWNERDEAD. Any thread.
    boost::system::error_code close();
    // The orderly close (TLS close_notify); with no stream the handler is not called.
    void closeAsync(ErrorHandler handler);
    // The next body piece, as HttpBase::read; a file gives need_buffer for a full buffer and
    // asio's eof for the short last piece. With no stream, system ENOTCONN (posted).
    void read(boost::asio::mutable_buffer buffer, ReadHandler handler);

    // Status and fields of the current response; none / empty for a file or before a header.
    [[nodiscard]] boost::optional<unsigned> status() const;
    [[nodiscard]] HttpHeaders responseHeaders() const;
    // The URL of the current hop; the given URL before any redirect.
    [[nodiscard]] std::string currentUrl() const;
    [[nodiscard]] bool messageComplete() const;
    // When the current stream's body reads last placed bytes; the clock's epoch for a file or
    // before any.
    [[nodiscard]] std::chrono::steady_clock::time_point lastBodyActivity() const;

private:
    explicit DownloadStream(boost::asio::io_context& io);
    template <class T>
    friend class vantel::MakeSharedHelper;
    class OpenOp;
    friend class OpenOp;

    struct UrlParts {
        std::string scheme, host, service, target;
    };
    // setUrl, returning the parts it wrote (the target "/" for an empty one).
    UrlParts putUrl(const std::string& url);
    // Makes the stream object for `scheme` (lower case).
    bool openTarget(const std::string& url, const std::string& scheme);
    // The next URL and whether to follow it; rewrites method, body and headers for the hop.
    bool handleResponse(std::string& url, const std::string& firstUrl, std::size_t redirects);
    [[nodiscard]] boost::system::error_code statusAsErrorCode() const;
    void replaceRequestHeaders(const HttpHeaders& headers);
    // A warning record of the global logger, at severity warning, without channel or class.
    void warn(const std::string& text) const;

    boost::asio::io_context& io_;
    boost::property_tree::iptree options_;
    RedirectHandler redirectHandler_;
    // The current stream: at most one of the two is set.
    boost::shared_ptr<detail::HttpBase> http_;
    boost::shared_ptr<detail::FileStream> file_;
    std::string currentUrl_;
    // The headers as first given, the source of every hop's headers.
    HttpHeaders givenHeaders_;
    bool leftOrigin_ = false;
    // Set by close: an open in progress stops before its next hop.
    std::atomic<bool> closed_{false};
};

}  // namespace http
}  // namespace vantel
