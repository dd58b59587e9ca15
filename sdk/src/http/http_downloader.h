// One download: opens a URL through a DownloadStream, reports through an event callback and
// copies the body into an OutputStream as it arrives, in pieces of at most kPieceSize bytes
// (and never past "interruptOnFinishRange"), decoding it when the response names a content
// coding.
// Enforces an open time-out, a read time-out (no body byte for readTimeout while a read is
// pending; bytes that arrive inside a piece count), an overall transfer deadline and a longest
// pause; can be paused, resumed and stopped from any thread; throttles against a bandwidth
// meter; retries the open after OpenSSL's "unexpected record" error up to 15 times, 500 ms
// apart.
//
// Events, all on the io_context's thread, the callback never called with a lock held:
//   Opened    the open ended: success for a 2xx status, the status in "vantel.http" for any
//             other, or the open's failure. Answering false ends the download silently.
//   Resumed   a parked piece goes on.        Paused     a piece was read and is parked.
//   Redirected about to follow a redirect; answering false stops at the redirect response.
//   Finished  exactly once per started download, and last: asio's eof for a complete body
//             (also after interruptOnHeaders and a reached finish range); success for a HEAD; system 110
//             (ETIMEDOUT) for a time-out, the pause limit or the transfer deadline; system 125
//             (ECANCELED) for Stop; system 92 (ENOPROTOOPT) for an unsupported coding or no
//             output; generic EINVAL for a URL that does not parse or an http(s) URL without
//             host; the open's failure after Opened carried it; generic EFAULT for an
//             exception in the body steps (a decoding stage refusing the body, an output that
//             throws); the read's error.
// A time-out or Stop is terminal: whatever completes afterwards is swallowed.
//
// Logging: error records of the SDK's debug log (debug_log.h): "HttpDownloaderImpl::handleOpen:
// SSL 0x140940f5 RETRY" before each TLS retry, "HttpDownloaderImpl::handleOpen:
// operation_aborted" when a retry wait is cancelled, and "HttpDownloaderImpl::handleRead: ",
// "HttpDownloaderImpl::doEventNotify " or "HttpDownloaderImpl::Start: " with the diagnostic
// text of an exception caught while reading, in the event callback or while opening.
//
// Lifetime: held by boost::shared_ptr; pending completions hold it. Options and headers must
// be set before Start.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "http/download_stream.h"
#include "http/http_bandwidth.h"
#include "http/http_connection_settings.h"
#include "http/http_headers.h"
#include "http/http_records.h"
#include "http/output_stream.h"
#include "util/make_shared_helper.h"

namespace vantel {
namespace http {

struct HttpDownloaderEvent {
    enum Event { Opened = 0, Resumed = 1, Paused = 2, Redirected = 3, Finished = 4 };
};

class HttpDownloader {
public:
    virtual ~HttpDownloader();
    // Any thread; each posts its effect to the io_context, so they take effect in call order.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
};

// True for the TLS error that makes the downloader retry its open: OpenSSL's library SSL,
// reason SSL_R_UNEXPECTED_RECORD, in asio's SSL category.
[[nodiscard]] bool isRetryableTlsError(const boost::system::error_code& error);

class HttpDownloaderImpl : public HttpDownloader,
                           public boost::enable_shared_from_this<HttpDownloaderImpl>,
                           boost::noncopyable {
public:
    using EventCallback = boost::function<bool(HttpDownloaderEvent::Event, const boost::system::error_code&)>;

    // The most one read takes, and so the most one write to the output carries: memory stays
    // bounded whatever the body, and a bandwidth meter sees the body at a fine grain.
    static constexpr std::size_t kPieceSize = 32768;
    static constexpr int kMaxTlsRetries = 15;

    // Nothing runs yet. `settings` must not be empty; `output` and `emulator` may be.
    [[nodiscard]] static boost::shared_ptr<HttpDownloaderImpl> create(
        boost::asio::io_context& io, boost::shared_ptr<HttpConnectionSettings> settings, const std::string& url,
        boost::shared_ptr<OutputStream> output, const EventCallback& callback,
        boost::shared_ptr<HttpSessionEmulator> emulator);
    ~HttpDownloaderImpl() override;

    // Begins the open; never blocks. Call once, from any thread.
    void Start();
    void Pause() override;
    void Resume() override;
    void Stop() override;
    [[nodiscard]] bool isPaused() const { return pausedSeen_; }
    [[nodiscard]] bool isStopped() const { return stopRequested_; }

    // Before Start. Reserved option names throw std::logic_error (DownloadStream).
    void setMethod(boost::beast::http::verb method);
    [[nodiscard]] boost::beast::http::verb method() const;
    void setContent(const std::string& body);
    void setStringOption(const std::string& name, const std::string& value);
    void addHeader(const HttpHeaders& headers);
    void setBandwidth(boost::shared_ptr<HttpBandwidth> meter);

    // The current response's fields; empty for a file or before a header. IO thread, or after
    // Finished.
    [[nodiscard]] HttpHeaders responseHeaders() const;
    // The current response's status; none for a file or before a header. As responseHeaders.
    [[nodiscard]] boost::optional<unsigned> responseStatus() const;
    [[nodiscard]] std::string responseHeadersText() const;
    [[nodiscard]] bool messageComplete() const;
    // The URL of the current hop (the last one after Finished).
    [[nodiscard]] std::string currentUrl() const;

private:
    HttpDownloaderImpl(boost::asio::io_context& io, boost::shared_ptr<HttpConnectionSettings> settings,
                       const std::string& url, boost::shared_ptr<OutputStream> output, const EventCallback& callback,
                       boost::shared_ptr<HttpSessionEmulator> emulator);
    template <class T>
    friend class vantel::MakeSharedHelper;

    void startOpen();
    void onOpened(const boost::system::error_code& result);
    void onRetryWait(const boost::system::error_code& wait);
    void handleRead(const boost::system::error_code& error, std::size_t bytes);
    void handleReadSteps(const boost::system::error_code& error, std::size_t bytes);
    void readNext();
    void writePiece(std::size_t bytes);
    void park(const boost::system::error_code& error, std::size_t bytes);
    void onParkEnded(const boost::system::error_code& error, std::size_t bytes, const boost::system::error_code& wait);
    void armTimeout(std::int64_t ms);
    void onTimeout(const boost::system::error_code& wait, unsigned round);
    void cancelTimeout();
    void armReadTimer(std::chrono::steady_clock::time_point from);
    void onReadTimer(const boost::system::error_code& wait);
    bool onRedirect(const std::string& oldUrl, const std::string& newUrl, HttpHeaders& hopHeaders);
    void doStop();
    void doPause();
    void doResume();
    // Ends the download: closes the stream, cancels every wait, reports Finished once.
    void finish(const boost::system::error_code& error);
    bool notify(HttpDownloaderEvent::Event event, const boost::system::error_code& error);
    void cancelWaits();

    // Immutable after construction.
    boost::asio::io_context& io_;
    const boost::shared_ptr<HttpConnectionSettings> settings_;
    const std::string url_;
    const EventCallback callback_;
    const boost::shared_ptr<HttpSessionEmulator> emulator_;
    // Kept alive by every pending completion, which holds this downloader.
    const boost::shared_ptr<DownloadStream> stream_;

    // Shared across threads: mirrors for the accessors and the stop request.
    std::atomic<bool> pausedSeen_{false};
    std::atomic<bool> stopRequested_{false};

    // The io_context's thread only.
    boost::asio::steady_timer timeout_;  // the open
    // One wait per read time-out window, not per piece: when it ends it looks at the last
    // activity and waits again for what is left of the window.
    boost::asio::steady_timer readTimer_;
    boost::asio::steady_timer pauseTimer_;
    boost::asio::steady_timer throttleTimer_;
    boost::asio::steady_timer retryTimer_;
    boost::asio::steady_timer deadline_;
    boost::shared_ptr<OutputStream> output_;
    boost::shared_ptr<HttpBandwidth> bandwidth_;
    bool paused_ = false;
    bool parked_ = false;
    bool finished_ = false;  // Finished reported, or Opened answered false: nothing more
    unsigned timeoutRound_ = 0;  // tells a stale time-out from the current one
    bool readPending_ = false;   // a body read is under way: the read time-out applies
    bool readTimerArmed_ = false;
    std::chrono::steady_clock::time_point readStarted_;
    bool headRequest_ = false;  // the opened request's method, fixed once redirects are done
    bool started_ = false;
    int tlsRetries_ = 0;
    std::int64_t bytesWritten_ = 0;
    std::int64_t finishRange_ = 0;
    bool interruptOnHeaders_ = false;
    char buffer_[kPieceSize];
};

}  // namespace http
}  // namespace vantel
