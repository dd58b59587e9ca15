#include "base/httpreachabilityprobe.h"

#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_stream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace Base {

namespace {

using Options = boost::property_tree::iptree;

// Null for anything but an absolute http or https address with a host.
std::unique_ptr<Options> requestOptions(const QString &address,
                                        const vantel::http::HttpApplicationContext &context)
{
    const std::string text = address.toStdString();
    const auto url = boost::urls::parse_absolute_uri(text);
    if (!url || !url->has_authority() || url->encoded_host().empty())
        return nullptr;
    const std::string scheme = url->scheme();
    if (scheme != "http" && scheme != "https")
        return nullptr;

    auto options = std::make_unique<Options>();
    options->put("scheme", scheme);
    options->put("host", std::string(url->encoded_host_address()));
    options->put("service", url->has_port() ? std::string(url->port()) : scheme);
    std::string target = url->encoded_path().empty() ? "/" : std::string(url->encoded_path());
    if (url->has_query())
        target += "?" + std::string(url->encoded_query());
    options->put("target", target);
    options->put("original_url", text);
    options->put("method", static_cast<long long>(boost::beast::http::verb::head));
    options->put("keep_alive", "0");
    for (const vantel::http::HttpHeader &header : context.defaultHeaders())
        options->add_child("additional." + header.first, Options(header.second));

    const auto settings = context.connectionSettings();
    if (!settings)
        return options;
    if (!settings->caFile.empty())
        options->put("ca_file", settings->caFile);
    const vantel::http::HttpProxySettings &proxy = settings->proxy;
    if (proxy.enabled && !proxy.address.empty()) {
        options->put("proxy", "1");
        options->put("proxy.type", proxy.type);
        options->put("proxy.address", proxy.address);
        options->put("proxy.port", proxy.port);
        if (!proxy.user.empty()) {
            options->put("proxy.user", proxy.user);
            options->put("proxy.password", proxy.password);
        }
    }
    return options;
}

// One HEAD request. IO thread only, after start; the handlers of the stream and the timer
// keep it alive until both have run.
class Request : public std::enable_shared_from_this<Request>
{
public:
    Request(boost::asio::io_context &io, std::unique_ptr<Options> options,
            ReachabilityProbe::Done done)
        : mTimer(io)
        , mOptions(std::move(options))
        , mDone(std::move(done))
    {
    }

    void start(boost::asio::io_context &io, std::chrono::milliseconds timeout)
    {
        try {
            if (mOptions->get<std::string>("scheme") == "https")
                mStream = vantel::http::detail::HttpSStream::create(io, *mOptions);
            else
                mStream = vantel::http::detail::HttpStream::create(io, *mOptions);
            mTimer.expires_after(timeout);
            mTimer.async_wait([self = shared_from_this()](const boost::system::error_code &error) {
                if (error != boost::asio::error::operation_aborted)
                    self->finish(false);
            });
            mStream->open(mOptions->get<std::string>("host"),
                          mOptions->get<std::string>("service"),
                          mOptions->get<std::string>("target"),
                          [self = shared_from_this()](const boost::system::error_code &error) {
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
        bool answered = false;
        if (!error && mStream) {
            const auto status = mStream->result();
            answered = status && *status >= 200 && *status < 400;
        }
        finish(answered);
    }

    void finish(bool answered)
    {
        if (mFinished)
            return;
        mFinished = true;
        mTimer.cancel();
        if (mStream)
            mStream->closeSocket();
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
    // The request reads its options while it is written; they outlive the stream's use.
    const std::unique_ptr<Options> mOptions;
    boost::shared_ptr<vantel::http::detail::HttpBase> mStream;
    ReachabilityProbe::Done mDone;
    bool mFinished = false;
};

} // namespace

struct HttpReachabilityProbe::Impl
{
    // Immutable after construction.
    vantel::http::HttpApplicationContext context;
    const std::chrono::milliseconds timeout;

    // Guarded by mutex, which is never held across I/O.
    std::mutex mutex;
    std::vector<std::weak_ptr<Request>> requests;
};

HttpReachabilityProbe::HttpReachabilityProbe(const vantel::http::HttpApplicationContext &context,
                                             std::chrono::milliseconds timeout)
    : d(new Impl{context, timeout, {}, {}})
{
}

HttpReachabilityProbe::~HttpReachabilityProbe()
{
    std::vector<std::weak_ptr<Request>> requests;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        requests.swap(d->requests);
    }
    if (requests.empty())
        return;
    boost::asio::post(d->context.ioContext(), [requests = std::move(requests)] {
        for (const std::weak_ptr<Request> &request : requests) {
            if (const std::shared_ptr<Request> alive = request.lock())
                alive->abandon();
        }
    });
}

void HttpReachabilityProbe::check(const QString &address, Done done)
{
    std::unique_ptr<Options> options = requestOptions(address, d->context);
    if (!options) {
        done(false);
        return;
    }
    boost::asio::io_context &io = d->context.ioContext();
    auto request = std::make_shared<Request>(io, std::move(options), std::move(done));
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        auto &requests = d->requests;
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [](const std::weak_ptr<Request> &r) { return r.expired(); }),
                       requests.end());
        requests.push_back(request);
    }
    boost::asio::post(io, [request, &io, timeout = d->timeout] { request->start(io, timeout); });
}

} // namespace Base
