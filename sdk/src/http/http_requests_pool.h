// Asynchronous requests: HttpRequestsPool queues each request as a job on one worker thread,
// which waits for one of a fixed number of slots and starts the download on the context's IO
// thread through an HttpDownloaderHelperAsync; the response goes to the callback on the IO
// thread. A request can also run synchronously on the caller's thread through the simple
// client.
//
// Both paths give `error` one meaning: the first failure among the open (an HTTP status other
// than 2xx, as "vantel.http", or a failure to resolve, connect or shake hands) and the end of
// the transfer; asio's eof is success. The asynchronous path also sets openStatus to the
// open's own code.
#pragma once

#include <memory>
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "http/concurrent_set.h"
#include "http/http_downloader.h"
#include "http/http_records.h"

namespace vantel {
class thread_pool;

namespace http {

class HttpApplicationContext;
class IoContextWithThread;

// Carries one asynchronous request from its start to its response. While the download runs, the
// downloader's event callback holds the helper and the helper holds the downloader; Finished
// breaks the cycle.
class HttpDownloaderHelperAsync : public boost::enable_shared_from_this<HttpDownloaderHelperAsync>,
                                  boost::noncopyable {
public:
    using Done = boost::function<void(const boost::shared_ptr<HttpDownloaderHelperAsync>&, bool success)>;

    // Takes what it needs from `context` (IO context, settings, default headers, emulator).
    // Downloads still running when the context goes are stopped with its IO thread; the
    // context's stopRequests ends them (and any started later) with system 125 (ECANCELED).
    [[nodiscard]] static boost::shared_ptr<HttpDownloaderHelperAsync> create(const HttpApplicationContext& context);
    virtual ~HttpDownloaderHelperAsync();

    // Hands the download to the IO thread, which starts it, and returns; from then on the helper
    // is the IO thread's. `done` runs once there after Finished. Throws std::logic_error for a
    // header name the download refuses (nothing then runs).
    void start(const HttpSimpleRequest& request, const Done& done);
    void start(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers, bool head,
               const Done& done);
    void start(const std::string& url, const HttpCookies& cookies, bool head, const Done& done);
    void start(const std::string& url, bool head, const Done& done);

    // Read after done was called.
    [[nodiscard]] boost::system::error_code error() const;
    [[nodiscard]] boost::system::error_code status() const;
    [[nodiscard]] bool complete() const;
    [[nodiscard]] const HttpHeaders& headers() const;
    [[nodiscard]] const std::string& body() const;
    [[nodiscard]] const HttpCookies& cookies() const;
    [[nodiscard]] const std::string& url() const;

    static bool onEvent(boost::shared_ptr<HttpDownloaderHelperAsync> helper, Done done,
                        HttpDownloaderEvent::Event event, boost::system::error_code code);

protected:
    explicit HttpDownloaderHelperAsync(const HttpApplicationContext& context);

private:
    void run(const Done& done, const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers,
             int method, const std::string& body);

    struct Record;
    std::unique_ptr<Record> record_;
};

class HttpRequestsPool : boost::noncopyable {
public:
    using Callback = boost::function<void(const HttpSimpleResponse&)>;

    // `context` must outlive the pool; `capacity` of at least 1.
    HttpRequestsPool(const HttpApplicationContext& context, std::size_t capacity);
    // Drops the jobs not yet started (their callbacks are never called), wakes a job waiting for
    // a slot and drops it too; downloads in flight still deliver their responses on the IO
    // thread. Never called from the pool's own worker or a callback that the pool runs there.
    ~HttpRequestsPool();

    // async false: runs on the calling thread (never the IO thread) and calls the callback before
    // returning. async true: queues the request and returns at once; the callback runs on the IO
    // thread. Requests take their slots in posting order. A request whose download cannot start
    // (a refused header name) still gets a response, with error EINVAL.
    void performRequest(const HttpSimpleRequest& request, bool async, Callback callback);
    void performRequest(const HttpSimpleRequest& request, bool async);

private:
    using Slots = utils::ConcurrentSet<boost::shared_ptr<HttpDownloaderHelperAsync>>;

    const HttpApplicationContext& context_;
    std::unique_ptr<thread_pool> pool_;
    boost::shared_ptr<Slots> slots_;
};

}  // namespace http
}  // namespace vantel
