#include "http/http_requests_pool.h"

#include <sstream>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "core/thread_pool.h"
#include "http/http_application_context.h"
#include "http/http_request.h"
#include "http/http_stop_switch.h"
#include "http/string_output_stream.h"
#include "util/make_shared_helper.h"

namespace vantel {
namespace http {

// Written on the starting thread until run hands the download over to the IO thread, then only
// there.
struct HttpDownloaderHelperAsync::Record {
    // Immutable after construction. Not the IO thread's owner: a helper can live on in a
    // completion that the IO thread runs, and the thread must end with the context.
    boost::asio::io_context* io = nullptr;
    boost::shared_ptr<HttpConnectionSettings> settings;
    HttpHeaders defaultHeaders;
    boost::shared_ptr<HttpSessionEmulator> emulator;
    boost::shared_ptr<HttpStopSwitch> stopSwitch;

    boost::shared_ptr<std::stringstream> stream = boost::make_shared<std::stringstream>();
    boost::shared_ptr<StringOutputStream> output = boost::make_shared<StringOutputStream>(stream);
    boost::system::error_code error;
    boost::system::error_code status;
    bool complete = false;
    HttpHeaders headers;
    std::string body;
    HttpCookies cookies;
    std::string url;
    boost::shared_ptr<HttpDownloaderImpl> downloader;  // set while running
    // Set on the IO thread before the download starts, released at Finished.
    HttpStopSwitch::Registration stopping;
};

HttpDownloaderHelperAsync::HttpDownloaderHelperAsync(const HttpApplicationContext& context)
    : record_(std::make_unique<Record>()) {
    record_->io = &context.ioContext();
    record_->settings = context.connectionSettings();
    record_->defaultHeaders = context.defaultHeaders();
    record_->emulator = const_cast<HttpApplicationContext&>(context).sessionEmulator();
    record_->stopSwitch = context.stopSwitch();
}

HttpDownloaderHelperAsync::~HttpDownloaderHelperAsync() = default;

boost::shared_ptr<HttpDownloaderHelperAsync> HttpDownloaderHelperAsync::create(const HttpApplicationContext& context) {
    return boost::make_shared<MakeSharedHelper<HttpDownloaderHelperAsync>>(context);
}

void HttpDownloaderHelperAsync::start(const HttpSimpleRequest& request, const Done& done) {
    if (request.maxBodySize != 0 || request.transferTimeout != 0) {
        record_->settings = record_->settings->clone();
        if (request.maxBodySize != 0)
            record_->settings->maxBodySize = request.maxBodySize;
        if (request.transferTimeout != 0)
            record_->settings->transferTimeout = request.transferTimeout;
    }
    run(done, request.url, request.cookies, request.headers, request.method, request.body);
}

void HttpDownloaderHelperAsync::start(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers,
                                      bool head, const Done& done) {
    run(done, url, cookies, headers, head ? 3 : 2, std::string());
}

void HttpDownloaderHelperAsync::start(const std::string& url, const HttpCookies& cookies, bool head,
                                      const Done& done) {
    run(done, url, cookies, HttpHeaders(), head ? 3 : 2, std::string());
}

void HttpDownloaderHelperAsync::start(const std::string& url, bool head, const Done& done) {
    run(done, url, HttpCookies(), HttpHeaders(), head ? 3 : 2, std::string());
}

void HttpDownloaderHelperAsync::run(const Done& done, const std::string& url, const HttpCookies& cookies,
                                    const HttpHeaders& headers, int method, const std::string& body) {
    Record& record = *record_;
    HttpHeaders list = composeRequestHeaders(record.defaultHeaders, cookies);
    list = sessionEmulatorOnRequest(record.emulator, url, std::move(list));
    mergeHeaders(list, headers);
    record.url = url;

    auto self = shared_from_this();
    auto downloader = HttpDownloaderImpl::create(
        *record.io, record.settings, url, record.output,
        [self, done](HttpDownloaderEvent::Event event, const boost::system::error_code& code) {
            return onEvent(self, done, event, code);
        },
        record.emulator);
    downloader->setMethod(static_cast<boost::beast::http::verb>(method));
    downloader->addHeader(list);  // may throw: then nothing has started and the cycle never forms
    if (!body.empty())
        downloader->setContent(body);
    // From here the record is the IO thread's alone. The switch can stop the download only once
    // it is registered there, and its Stop is posted behind this hand-over, so Finished never
    // meets a record still being filled. A switch that is off already posts its Stop ahead of
    // the Start: nothing connects.
    boost::asio::post(*record.io, [self, downloader] {
        Record& running = *self->record_;
        running.downloader = downloader;
        running.stopping = running.stopSwitch->add([weak = boost::weak_ptr<HttpDownloaderImpl>(downloader)] {
            if (const auto alive = weak.lock())
                alive->Stop();
        });
        downloader->Start();
    });
}

bool HttpDownloaderHelperAsync::onEvent(boost::shared_ptr<HttpDownloaderHelperAsync> helper, Done done,
                                        HttpDownloaderEvent::Event event, boost::system::error_code code) {
    Record& record = *helper->record_;
    if (event == HttpDownloaderEvent::Opened) {
        record.status = code;
        record.error = code;
        return true;
    }
    // A late Finished after a time-out already ended the request changes nothing.
    if (event != HttpDownloaderEvent::Finished || !record.downloader)
        return true;
    record.stopping.reset();
    const auto downloader = std::move(record.downloader);
    record.complete = downloader->messageComplete();
    const bool ended = code == boost::asio::error::eof || (isSslStreamTruncated(code) && record.complete);
    if (!record.error && !ended)
        record.error = code;
    record.headers = downloader->responseHeaders();
    record.body = record.stream->str();
    record.cookies = collectSetCookies(record.headers);
    // The last hop's cookies belong to its own host; earlier hops were learned on the way.
    sessionEmulatorOnResponse(record.emulator, downloader->currentUrl(), record.headers);
    if (done)
        done(helper, !record.error);
    return true;
}

boost::system::error_code HttpDownloaderHelperAsync::error() const {
    return record_->error;
}

boost::system::error_code HttpDownloaderHelperAsync::status() const {
    return record_->status;
}

bool HttpDownloaderHelperAsync::complete() const {
    return record_->complete;
}

const HttpHeaders& HttpDownloaderHelperAsync::headers() const {
    return record_->headers;
}

const std::string& HttpDownloaderHelperAsync::body() const {
    return record_->body;
}

const HttpCookies& HttpDownloaderHelperAsync::cookies() const {
    return record_->cookies;
}

const std::string& HttpDownloaderHelperAsync::url() const {
    return record_->url;
}

HttpSimpleResponse::HttpSimpleResponse(const HttpDownloaderHelperAsync& helper)
    : error(helper.error()),
      openStatus(helper.status()),
      cookies(helper.cookies()),
      headers(helper.headers()),
      body(helper.body()),
      url(helper.url()),
      complete(helper.complete()) {}

namespace {

using Slots = utils::ConcurrentSet<boost::shared_ptr<HttpDownloaderHelperAsync>>;

// Frees a slot taken by a job whose download did not start, whatever threw.
class SlotGuard {
public:
    SlotGuard(boost::shared_ptr<Slots> slots, boost::shared_ptr<HttpDownloaderHelperAsync> helper)
        : slots_(std::move(slots)), helper_(std::move(helper)) {}
    ~SlotGuard() {
        if (slots_)
            slots_->erase(helper_);
    }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    void release() { slots_.reset(); }

private:
    boost::shared_ptr<Slots> slots_;
    boost::shared_ptr<HttpDownloaderHelperAsync> helper_;
};

void runJob(const HttpSimpleRequest& request, const HttpRequestsPool::Callback& callback,
            const HttpApplicationContext* context, const boost::weak_ptr<Slots>& weakSlots) {
    const auto slots = weakSlots.lock();
    if (!slots)
        return;
    const auto helper = HttpDownloaderHelperAsync::create(*context);
    if (!slots->insert(helper))
        return;  // the pool is going away
    SlotGuard guard(slots, helper);
    auto done = [callback, weakSlots](const boost::shared_ptr<HttpDownloaderHelperAsync>& finished, bool) {
        if (const auto alive = weakSlots.lock())
            alive->erase(finished);
        if (callback)
            callback(HttpSimpleResponse(*finished));
    };
    try {
        helper->start(request, done);
        guard.release();
    } catch (const std::logic_error&) {
        // A header name the download refuses: the caller still hears of it, on the IO thread.
        if (!callback)
            return;
        HttpSimpleResponse response;
        response.error = boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
        response.openStatus = boost::system::error_code();
        response.url = request.url;
        boost::asio::post(context->ioContext(), [callback, response] { callback(response); });
    }
}

}  // namespace

HttpRequestsPool::HttpRequestsPool(const HttpApplicationContext& context, std::size_t capacity)
    : context_(context),
      pool_(std::make_unique<thread_pool>(1, thread_pool::error_handler())),
      slots_(boost::make_shared<Slots>(capacity)) {}

HttpRequestsPool::~HttpRequestsPool() {
    slots_->close();
    pool_.reset();
}

void HttpRequestsPool::performRequest(const HttpSimpleRequest& request, bool async, Callback callback) {
    if (!async) {
        HttpSimpleClient client(context_);
        client.perform(request);
        if (callback)
            callback(HttpSimpleResponse(client));
        return;
    }
    const HttpApplicationContext* context = &context_;
    const boost::weak_ptr<Slots> weakSlots = slots_;
    pool_->post([request, callback, context, weakSlots] { runJob(request, callback, context, weakSlots); });
}

void HttpRequestsPool::performRequest(const HttpSimpleRequest& request, bool async) {
    performRequest(request, async, Callback());
}

}  // namespace http
}  // namespace vantel
