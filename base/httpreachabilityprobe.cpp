#include "base/httpreachabilityprobe.h"

#include "http/download_stream.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_stop_switch.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace Base {

namespace {

// True for an absolute http or https address with a host.
bool isWebAddress(const std::string &address)
{
    const auto url = boost::urls::parse_absolute_uri(address);
    if (!url || !url->has_authority() || url->encoded_host().empty())
        return false;
    const std::string scheme = url->scheme();
    return scheme == "http" || scheme == "https";
}

// A HEAD request that follows redirects as the client's downloads do, with the context's
// proxy, trusted CAs and default headers. Throws what the stream's set-up throws.
boost::shared_ptr<vantel::http::DownloadStream>
headStream(boost::asio::io_context &io, const vantel::http::HttpApplicationContext &context)
{
    auto stream = vantel::http::DownloadStream::create(io);
    stream->setOption("method", std::to_string(static_cast<int>(boost::beast::http::verb::head)));
    stream->setOption("keep_alive", std::string("0"));
    for (const vantel::http::HttpHeader &header : context.defaultHeaders())
        stream->addHeader(header.first, header.second);
    const auto settings = context.connectionSettings();
    if (!settings)
        return stream;
    stream->setOption("max_redirects", static_cast<unsigned long>(settings->redirectLimit()));
    if (!settings->caFile.empty())
        stream->setOption("ca_file", settings->caFile);
    const vantel::http::HttpProxySettings &proxy = settings->proxy;
    if (proxy.enabled && !proxy.address.empty()) {
        stream->setOption("proxy", true);
        stream->setOption("proxy.type", std::to_string(proxy.type));
        stream->setOption("proxy.address", proxy.address);
        stream->setOption("proxy.port", proxy.port);
        if (!proxy.user.empty()) {
            stream->setOption("proxy.user", proxy.user);
            stream->setOption("proxy.password", proxy.password);
        }
    }
    return stream;
}

// One HEAD request. IO thread only, after start; the handlers of the stream and the timer
// keep it alive until both have run.
class Request : public std::enable_shared_from_this<Request>
{
public:
    Request(boost::asio::io_context &io, boost::shared_ptr<vantel::http::DownloadStream> stream,
            std::string address, ReachabilityProbe::Done done)
        : mTimer(io)
        , mStream(std::move(stream))
        , mAddress(std::move(address))
        , mDone(std::move(done))
    {
    }

    void start(std::chrono::milliseconds timeout)
    {
        try {
            mTimer.expires_after(timeout);
            mTimer.async_wait([self = shared_from_this()](const boost::system::error_code &error) {
                if (error != boost::asio::error::operation_aborted)
                    self->finish(false);
            });
            mStream->open(mAddress, [self = shared_from_this()](const boost::system::error_code &error) {
                self->finishOpen(error);
            });
        } catch (const std::exception &) {
            finish(false);
        }
    }

    // Ends the request without an answer: the probe is gone.
    void abandon()
    {
        mDone = nullptr;
        finish(false);
    }

private:
    void finishOpen(const boost::system::error_code &error)
    {
        // Only the page itself counts: a redirect left unfollowed, or any other success
        // status at the end of the chain, is no proof that the Internet answers.
        const boost::optional<unsigned> status = mStream->status();
        finish(!error && status && *status == 200);
    }

    void finish(bool answered)
    {
        if (mFinished)
            return;
        mFinished = true;
        mTimer.cancel();
        mStream->close();
        if (ReachabilityProbe::Done done = std::move(mDone)) {
            mDone = nullptr;
            try {
                done(answered);
            } catch (...) {
                // The caller's callback only posts; nothing of it may reach the IO thread.
            }
        }
    }

    boost::asio::steady_timer mTimer;
    const boost::shared_ptr<vantel::http::DownloadStream> mStream;
    const std::string mAddress;
    ReachabilityProbe::Done mDone;
    bool mFinished = false;
};

} // namespace

struct HttpReachabilityProbe::Impl
{
    // Ends the outstanding checks unanswered, and with `refuse` every later one as well.
    void abandonRequests(bool refuse)
    {
        std::vector<std::weak_ptr<Request>> ended;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = stopped || refuse;
            ended.swap(requests);
        }
        if (ended.empty())
            return;
        boost::asio::post(context.ioContext(), [ended = std::move(ended)] {
            for (const std::weak_ptr<Request> &request : ended) {
                if (const std::shared_ptr<Request> alive = request.lock())
                    alive->abandon();
            }
        });
    }

    // Immutable after construction.
    vantel::http::HttpApplicationContext context;
    const std::chrono::milliseconds timeout;

    // Guarded by mutex, which is never held across I/O nor while the stop switch is called.
    std::mutex mutex;
    std::vector<std::weak_ptr<Request>> requests;
    bool stopped = false; // the context's requests were stopped: checks fail at once

    // Goes first in the probe's destructor: its stopper uses the fields above.
    vantel::http::HttpStopSwitch::Registration stopping;
};

HttpReachabilityProbe::HttpReachabilityProbe(const vantel::http::HttpApplicationContext &context,
                                             std::chrono::milliseconds timeout)
    : d(new Impl{context, timeout, {}, {}, false, {}})
{
    d->stopping = d->context.stopSwitch()->add([impl = d.get()] { impl->abandonRequests(true); });
}

HttpReachabilityProbe::~HttpReachabilityProbe()
{
    d->stopping.reset();
    d->abandonRequests(false);
}

void HttpReachabilityProbe::check(const QString &address, Done done)
{
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        stopped = d->stopped;
    }
    std::string text = address.toStdString();
    if (stopped || !isWebAddress(text)) {
        done(false);
        return;
    }
    boost::asio::io_context &io = d->context.ioContext();
    boost::shared_ptr<vantel::http::DownloadStream> stream;
    try {
        stream = headStream(io, d->context);
    } catch (const std::exception &) {
        done(false);
        return;
    }
    auto request = std::make_shared<Request>(io, std::move(stream), std::move(text), std::move(done));
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->stopped) {
            // Stopped since the look above: dropped unanswered, as when the probe goes.
            boost::asio::post(io, [request] { request->abandon(); });
            return;
        }
        auto &requests = d->requests;
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [](const std::weak_ptr<Request> &r) { return r.expired(); }),
                       requests.end());
        requests.push_back(request);
    }
    boost::asio::post(io, [request, timeout = d->timeout] { request->start(timeout); });
}

} // namespace Base
