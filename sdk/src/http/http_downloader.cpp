/*
 * Runs one download on the io_context. The constructor turns the connection settings into stream
 * options. Start, Pause, Resume and Stop post their work to the io thread. There, startOpen opens
 * the stream, onOpened chooses between a TLS retry, a failure and the body, and handleRead and
 * readNext loop piece by piece into the output. Every timer and stream completion lands in a
 * handler that checks finished_ first. finish() sets that flag, cancels every wait, closes the
 * stream and reports Finished, so the download ends once whatever path reaches it. Each completion
 * captures shared_from_this, which keeps the object alive while anything is pending.
 */
#include "http/http_downloader.h"

#include <algorithm>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/make_shared.hpp>
#include <boost/url/parse.hpp>

#include "http/decoding_pipeline.h"
#include "http/http_errors.h"
#include "http/transport/request_builder.h"
#include "log/debug_log.h"
#include "log/logger.h"
#include "util/make_shared_helper.h"

namespace vantel {
namespace http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

namespace {

// Builds a code in the generic category; the EINVAL and EFAULT results reported in Finished are
// made here.
error_code generic(boost::system::errc::errc_t value) { return boost::system::errc::make_error_code(value); }

// Builds a code in the system category, used for the errno values ETIMEDOUT, ECANCELED and
// ENOPROTOOPT.
error_code system(int value) { return error_code(value, boost::system::system_category()); }

// Clamps a negative setting to zero, so the timer expires at once instead of getting a negative
// duration: a throttlePause of -5 becomes a 0 ms wait.
std::chrono::milliseconds millis(std::int64_t ms) { return std::chrono::milliseconds(ms < 0 ? 0 : ms); }

// The downloader's records are error records of the SDK's debug log; the transport's own
// records stay on the "http" channel. Exception texts mostly end their own line; one that does
// not must still end the record, or the thread's next record would join it.
void logFailure(const std::string& text) {
    if (!text.empty() && text.back() == '\n')
        debug_error << text << std::flush;
    else
        debug_error << text << std::endl;
}

}  // namespace

HttpDownloader::~HttpDownloader() = default;

// The category is checked first, so values from other categories are never read as OpenSSL's
// packed codes; the value is then split into its library and reason parts.
bool isRetryableTlsError(const error_code& error) {
    if (error.category() != asio::error::get_ssl_category())
        return false;
    const auto code = static_cast<unsigned long>(error.value());
    return ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_RECORD;
}

HttpDownloaderImpl::HttpDownloaderImpl(asio::io_context& io, boost::shared_ptr<HttpConnectionSettings> settings,
                                       const std::string& url, boost::shared_ptr<OutputStream> output,
                                       const EventCallback& callback, boost::shared_ptr<HttpSessionEmulator> emulator)
    : io_(io),
      settings_(std::move(settings)),
      url_(url),
      callback_(callback),
      emulator_(std::move(emulator)),
      stream_(DownloadStream::create(io)),
      timeout_(io),
      readTimer_(io),
      pauseTimer_(io),
      throttleTimer_(io),
      retryTimer_(io),
      deadline_(io),
      output_(std::move(output)) {
    const HttpProxySettings& proxy = settings_->proxy;
    // Proxy options are set only for an enabled proxy with an address. Otherwise "proxy" is set to
    // false, so the stream is told explicitly that no proxy applies. The type goes in as the
    // decimal text of the int.
    if (proxy.enabled && !proxy.address.empty()) {
        stream_->setOption("proxy", true);
        stream_->setOption("proxy.type", std::to_string(proxy.type));
        stream_->setOption("proxy.address", proxy.address);
        stream_->setOption("proxy.port", proxy.port);
        // Credentials are passed only when a user is set; a password without a user is dropped.
        if (!proxy.user.empty()) {
            stream_->setOption("proxy.user", proxy.user);
            stream_->setOption("proxy.password", proxy.password);
        }
    } else {
        stream_->setOption("proxy", false);
    }
    // redirectLimit turns the default -1 into kRedirectCap, so a stream always gets a finite
    // limit, 100 in that case.
    stream_->setOption("max_redirects", static_cast<unsigned long>(settings_->redirectLimit()));
    stream_->setOption("max_body_size", static_cast<unsigned long>(settings_->maxBodySize));
    // With an empty caFile the option is left unset, and only the system store applies.
    if (!settings_->caFile.empty())
        stream_->setOption("ca_file", settings_->caFile);
}

HttpDownloaderImpl::~HttpDownloaderImpl() = default;

boost::shared_ptr<HttpDownloaderImpl> HttpDownloaderImpl::create(asio::io_context& io,
                                                                 boost::shared_ptr<HttpConnectionSettings> settings,
                                                                 const std::string& url,
                                                                 boost::shared_ptr<OutputStream> output,
                                                                 const EventCallback& callback,
                                                                 boost::shared_ptr<HttpSessionEmulator> emulator) {
    // The helper type is a friend, so make_shared can reach the private constructor.
    return boost::make_shared<MakeSharedHelper<HttpDownloaderImpl>>(io, std::move(settings), url, std::move(output),
                                                                     callback, std::move(emulator));
}

void HttpDownloaderImpl::Start() {
    // The caller returns at once; startOpen runs later on the io thread, and the captured pointer
    // keeps the downloader alive until then.
    asio::post(io_, [self = shared_from_this()] { self->startOpen(); });
}

void HttpDownloaderImpl::Pause() {
    asio::post(io_, [self = shared_from_this()] { self->doPause(); });
}

void HttpDownloaderImpl::Resume() {
    asio::post(io_, [self = shared_from_this()] { self->doResume(); });
}

void HttpDownloaderImpl::Stop() {
    // Set on the calling thread before posting, so isStopped() is true even before doStop has run.
    stopRequested_ = true;
    asio::post(io_, [self = shared_from_this()] { self->doStop(); });
}

void HttpDownloaderImpl::setMethod(bhttp::verb method) {
    // The verb is stored as the decimal text of its enum value; method() reads it back and gives
    // GET when it was never set.
    stream_->setOption("method", std::to_string(static_cast<int>(method)));
}

bhttp::verb HttpDownloaderImpl::method() const {
    const auto value = detail::readIntegerOption(stream_->options(), "method");
    return value ? static_cast<bhttp::verb>(*value) : bhttp::verb::get;
}

void HttpDownloaderImpl::setContent(const std::string& body) { stream_->setOption("content", body); }

void HttpDownloaderImpl::setStringOption(const std::string& name, const std::string& value) {
    stream_->setOption(name, value);
}

void HttpDownloaderImpl::addHeader(const HttpHeaders& headers) {
    for (const auto& header : headers)
        stream_->addHeader(header.first, header.second);
}

void HttpDownloaderImpl::setBandwidth(boost::shared_ptr<HttpBandwidth> meter) { bandwidth_ = std::move(meter); }

HttpHeaders HttpDownloaderImpl::responseHeaders() const { return stream_->responseHeaders(); }

boost::optional<unsigned> HttpDownloaderImpl::responseStatus() const { return stream_->status(); }

std::string HttpDownloaderImpl::responseHeadersText() const {
    // One "Name: value" line per field, each ending in a newline; no fields give an empty string.
    std::string text;
    for (const auto& header : responseHeaders())
        text += header.first + ": " + header.second + "\n";
    return text;
}

bool HttpDownloaderImpl::messageComplete() const { return stream_->messageComplete(); }

std::string HttpDownloaderImpl::currentUrl() const { return stream_->currentUrl(); }

void HttpDownloaderImpl::startOpen() {
    // Runs on the first start and again for each TLS retry. After finish, a pending retry must not
    // reopen.
    if (finished_)
        return;
    // Options are read here rather than in the constructor because callers set them between create
    // and Start.
    finishRange_ = detail::readIntegerOption(stream_->options(), "interruptOnFinishRange").value_or(0);
    interruptOnHeaders_ = detail::readBoolOption(stream_->options(), "interruptOnHeaders").value_or(false);
    // A URL that does not parse ends the download with EINVAL before any network work.
    if (!boost::urls::parse_uri(url_))
        return finish(generic(boost::system::errc::invalid_argument));
    // The handler holds only a weak pointer: the downloader owns the stream, so a strong one would
    // make a cycle. Once the downloader is gone, the handler answers true.
    stream_->setRedirectHandler(
        [weak = boost::weak_ptr<HttpDownloaderImpl>(shared_from_this())](
            const std::string& oldUrl, const std::string& newUrl, HttpHeaders& headers) {
            auto self = weak.lock();
            return !self || self->onRedirect(oldUrl, newUrl, headers);
        });
    // started_ arms the deadline only on the first open, so TLS retries count against the same
    // transfer deadline; a transferTimeout of 3600000 gives one hour from the first Start.
    if (!started_) {
        started_ = true;
        if (settings_->transferTimeout > 0) {
            deadline_.expires_after(millis(settings_->transferTimeout));
            deadline_.async_wait([self = shared_from_this()](const error_code& wait) {
                if (!wait)
                    self->finish(system(ETIMEDOUT));
            });
        }
    }
    // Armed before the open begins. onOpened cancels it, and if it fires first, finish closes the
    // stream and Finished carries ETIMEDOUT.
    armTimeout(settings_->openTimeout);
    // A system_error from open passes its own code to Finished; any other exception is logged and
    // becomes EFAULT.
    try {
        stream_->open(url_, [self = shared_from_this()](const error_code& result) { self->onOpened(result); });
    } catch (const boost::system::system_error& e) {
        finish(e.code());
    } catch (...) {
        logFailure("HttpDownloaderImpl::Start: " + boost::current_exception_diagnostic_information(true));
        finish(generic(boost::system::errc::bad_address));
    }
}

void HttpDownloaderImpl::onOpened(const error_code& result) {
    if (finished_)
        return;
    // Cancelled first, so an open timer that is already due cannot end a download whose open has
    // completed.
    cancelTimeout();
    // A retried attempt reports no Opened: the stream is closed and reopened 500 ms later. The
    // error that arrives after 15 retries falls through and is reported like any other failure.
    if (isRetryableTlsError(result) && tlsRetries_ < kMaxTlsRetries) {
        error_code ignored = stream_->close();
        (void)ignored;
        ++tlsRetries_;
        retryTimer_.expires_after(std::chrono::milliseconds(500));
        retryTimer_.async_wait([self = shared_from_this()](const error_code& wait) { self->onRetryWait(wait); });
        return;
    }
    // A false answer sets finished_ directly instead of calling finish, so no Finished event
    // follows.
    if (!notify(HttpDownloaderEvent::Opened, result)) {
        // The owner wants nothing more: no further event, nothing left pending.
        finished_ = true;
        cancelWaits();
        error_code ignored = stream_->close();
        (void)ignored;
        return;
    }
    // A failed open has no body to read; its error is the download's.
    if (result && result.category() != detail::http_category::instance())
        return finish(result);
    if (interruptOnHeaders_)
        return finish(asio::error::eof);
    // Read only after the open, once redirects are done, since the method is what decides how a
    // zero-byte completion is treated later.
    headRequest_ = method() == bhttp::verb::head;
    const HttpHeaders headers = stream_->responseHeaders();
    // A Content-Encoding field wraps the output in a decoding pipeline, whose output is capped at
    // maxBodySize. An empty output after this, whether none was given or none came back for the
    // coding, ends with ENOPROTOOPT.
    const auto coding = findHeader(headers, "Content-Encoding");
    if (coding != headers.end() && output_) {
        detail::DecodingLimits limits;
        limits.maxOutput = settings_->maxBodySize;
        output_ = detail::makePipelineStream(coding->second, output_, limits);
    }
    if (!output_)
        return finish(system(ENOPROTOOPT));
    // A call with no error and 0 bytes writes nothing and falls through to readNext, which starts
    // the body loop.
    handleRead(error_code(), 0);
}

void HttpDownloaderImpl::onRetryWait(const error_code& wait) {
    // Only finish() cancels the wait, so a cancelled one has its Finished already.
    if (wait == asio::error::operation_aborted) {
        debug_error << "HttpDownloaderImpl::handleOpen: operation_aborted" << std::endl;
        return finish(system(ECANCELED));
    }
    if (finished_)
        return;
    // The retry goes through startOpen again, which re-reads the options and re-arms the open
    // time-out.
    debug_error << "HttpDownloaderImpl::handleOpen: SSL 0x140940f5 RETRY" << std::endl;
    startOpen();
}

void HttpDownloaderImpl::handleRead(const error_code& error, std::size_t bytes) {
    if (finished_)
        return;
    // Cleared as soon as a read completes, so the read timer does not count time spent parked,
    // throttled or writing.
    readPending_ = false;
    try {
        handleReadSteps(error, bytes);
    } catch (...) {
        logFailure("HttpDownloaderImpl::handleRead: " + boost::current_exception_diagnostic_information(true));
        finish(generic(boost::system::errc::bad_address));
    }
}

void HttpDownloaderImpl::handleReadSteps(const error_code& error, std::size_t bytes) {
    // While paused, the completed read is held unwritten, with its error and byte count, and
    // replayed by onParkEnded.
    if (paused_)
        return park(error, bytes);
    if (interruptOnHeaders_)
        return finish(asio::error::eof);
    // For HEAD, a zero-byte completion ends the download. A stream_truncated error is reported as
    // eof, and any other error, or none, is passed on as it is.
    if (headRequest_ && bytes == 0)
        return finish(error == asio::ssl::error::stream_truncated ? error_code(asio::error::eof) : error);
    // eof still carries the final bytes: they are written and the output is finished before
    // Finished reports eof.
    if (error == asio::error::eof) {
        writePiece(bytes);
        output_->finish();
        return finish(error);
    }
    // Only eof and need_buffer completions carry bytes to write here. A completion without error,
    // as from onOpened or a throttle wake-up, writes nothing and goes on to the next read.
    if (error == bhttp::error::need_buffer) {
        writePiece(bytes);
    } else if (error) {
        return finish(error);
    }
    // When the meter reports its limit, reading waits throttlePause and then re-enters with 0
    // bytes, which checks the meter again. The loop repeats until the limit clears. The timer's
    // error is ignored because handleRead stops once finished_ is set.
    if (bandwidth_) {
        bandwidth_->addBytes(bytes);
        if (bandwidth_->isLimitReached()) {
            throttleTimer_.expires_after(millis(settings_->throttlePause));
            throttleTimer_.async_wait(
                [self = shared_from_this()](const error_code&) { self->handleRead(error_code(), 0); });
            return;
        }
    }
    // With a range of 100000, three full pieces make 98304 bytes. readNext then asks for
    // min(32768, 1696) = 1696 bytes, the total reaches exactly 100000, and the download finishes
    // with eof.
    if (finishRange_ > 0 && bytesWritten_ >= finishRange_)
        return finish(asio::error::eof);
    readNext();
}

void HttpDownloaderImpl::writePiece(std::size_t bytes) {
    bytesWritten_ += static_cast<std::int64_t>(bytes);
    output_->write(bytes, buffer_);
}

void HttpDownloaderImpl::readNext() {
    readPending_ = true;
    // The read's start time is a lower bound for activity in onReadTimer, so time spent before
    // this read never counts against it.
    readStarted_ = std::chrono::steady_clock::now();
    // Only one wait is outstanding: an armed timer already covers this read and rechecks activity
    // when it ends.
    if (!readTimerArmed_)
        armReadTimer(readStarted_);
    std::size_t size = kPieceSize;
    // A finish range ends the body exactly there.
    if (finishRange_ > 0)
        size = std::min(size, static_cast<std::size_t>(finishRange_ - bytesWritten_));
    stream_->read(asio::buffer(buffer_, size),
                  [self = shared_from_this()](const error_code& error, std::size_t bytes) {
                      self->handleRead(error, bytes);
                  });
}

void HttpDownloaderImpl::park(const error_code& error, std::size_t bytes) {
    // parked_ tells doResume that a pause timer is running and must be cancelled.
    parked_ = true;
    notify(HttpDownloaderEvent::Paused, error_code());
    // Bounded: a download nobody resumes must not hold its connection for ever.
    pauseTimer_.expires_after(millis(settings_->maxPause));
    // The held error and byte count travel in the lambda. The wait ends either when maxPause
    // expires or when Resume cancels it.
    pauseTimer_.async_wait([self = shared_from_this(), error, bytes](const error_code& wait) {
        self->onParkEnded(error, bytes, wait);
    });
}

// The wait's error is ignored; paused_ tells the cases apart. Resume clears it before cancelling,
// so still being paused means maxPause has run out. A stream closed during the park ends with
// not_connected, unless the held completion was eof, which already has all its bytes.
void HttpDownloaderImpl::onParkEnded(const error_code& error, std::size_t bytes, const error_code&) {
    if (finished_)
        return;
    parked_ = false;
    if (paused_)
        return finish(system(ETIMEDOUT));  // the longest pause is over
    if (!stream_->isOpen() && error != asio::error::eof)
        return finish(asio::error::not_connected);
    notify(HttpDownloaderEvent::Resumed, error_code());
    handleRead(error, bytes);
}

void HttpDownloaderImpl::armTimeout(std::int64_t ms) {
    // Each wait carries its round number. Arming and cancelling both bump the counter, so a wait
    // that had already completed when it was cancelled sees a different round and does nothing.
    const unsigned round = ++timeoutRound_;
    timeout_.expires_after(millis(ms));
    timeout_.async_wait([self = shared_from_this(), round](const error_code& wait) { self->onTimeout(wait, round); });
}

void HttpDownloaderImpl::cancelTimeout() {
    ++timeoutRound_;
    timeout_.cancel();
}

void HttpDownloaderImpl::onTimeout(const error_code& wait, unsigned round) {
    // A wait cancelled after it expired still completes without error: the round tells.
    if (wait == asio::error::operation_aborted || round != timeoutRound_)
        return;
    finish(system(ETIMEDOUT));
}

void HttpDownloaderImpl::armReadTimer(std::chrono::steady_clock::time_point from) {
    readTimerArmed_ = true;
    // The timer is set from a given start, so re-arming from the last activity waits only what is
    // left: a window starting at t=0 with 120000 ms, and activity at 90 s, re-arms to end at 210
    // s.
    readTimer_.expires_at(from + millis(settings_->readTimeout));
    readTimer_.async_wait([self = shared_from_this()](const error_code& wait) { self->onReadTimer(wait); });
}

void HttpDownloaderImpl::onReadTimer(const error_code& wait) {
    // Cleared first, so the next readNext can arm a new wait even if this one returns early.
    readTimerArmed_ = false;
    // Parked or throttled: no read is pending, and the next one arms the timer again.
    if (finished_ || wait == asio::error::operation_aborted || !readPending_)
        return;
    // The stream's own body activity is counted, so bytes arriving partway through a 32768-byte
    // piece keep the read alive.
    const auto active = std::max(readStarted_, stream_->lastBodyActivity());
    if (std::chrono::steady_clock::now() - active >= millis(settings_->readTimeout))
        return finish(system(ETIMEDOUT));
    armReadTimer(active);
}

bool HttpDownloaderImpl::onRedirect(const std::string& oldUrl, const std::string& newUrl, HttpHeaders& hopHeaders) {
    // A hop's Set-Cookie fields belong to the hop's own host.
    sessionEmulatorOnResponse(emulator_, oldUrl, stream_->responseHeaders());
    if (emulator_)
        hopHeaders = sessionEmulatorOnRequest(emulator_, newUrl, std::move(hopHeaders));
    // The callback's answer decides whether the stream follows the redirect.
    return notify(HttpDownloaderEvent::Redirected, error_code());
}

void HttpDownloaderImpl::doPause() {
    // Only flags change here. A read already in flight completes, and handleReadSteps then parks
    // its result.
    paused_ = true;
    pausedSeen_ = true;
}

void HttpDownloaderImpl::doResume() {
    // A Resume without a Pause does nothing. Before the park, clearing paused_ is enough. During
    // it, cancelling the timer lets onParkEnded replay the held read.
    if (!paused_)
        return;
    paused_ = false;
    pausedSeen_ = false;
    if (parked_)
        pauseTimer_.cancel();
}

// Goes through finish, so a Stop after the download has ended reports nothing more.
void HttpDownloaderImpl::doStop() { finish(system(ECANCELED)); }

void HttpDownloaderImpl::finish(const error_code& error) {
    if (finished_)
        return;
    // The flag is set before anything else, so completions that arrive afterwards, and anything
    // the callback triggers, return early.
    finished_ = true;
    cancelWaits();
    // The close result is ignored: Finished reports the download's error, not the close's.
    error_code ignored = stream_->close();
    (void)ignored;
    notify(HttpDownloaderEvent::Finished, error);
}

void HttpDownloaderImpl::cancelWaits() {
    cancelTimeout();
    readTimer_.cancel();
    pauseTimer_.cancel();
    throttleTimer_.cancel();
    retryTimer_.cancel();
    deadline_.cancel();
}

bool HttpDownloaderImpl::notify(HttpDownloaderEvent::Event event, const error_code& error) {
    // Without a callback every event counts as accepted, so an open is never abandoned silently.
    if (!callback_)
        return true;
    try {
        return callback_(event, error);
    } catch (...) {
        logFailure("HttpDownloaderImpl::doEventNotify " + boost::current_exception_diagnostic_information(true));
        return true;
    }
}

}  // namespace http
}  // namespace vantel
