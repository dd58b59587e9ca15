#include "feedback/httpfetcher.h"

#include "http/http_connection_settings.h"
#include "http/http_request.h"

#include <boost/beast/http/error.hpp>
#include <boost/system/error_code.hpp>

#include <cerrno>

namespace Feedback {

namespace {

vantel::http::HttpApplicationContext withTimeouts(const vantel::http::HttpApplicationContext &context,
                                                  std::int64_t timeoutMs)
{
    vantel::http::HttpApplicationContext copy(context);
    // The copy's settings are its own clone; the shell's context stays as it is.
    const auto settings = copy.connectionSettings();
    settings->openTimeout = timeoutMs;
    settings->readTimeout = timeoutMs;
    settings->transferTimeout = timeoutMs;
    return copy;
}

// True when the failure lies in the bytes the server sends, so asking again gets the same
// answer: a body over the limit as sent or, after an answer that opened well, a content coding
// the client could not undo. The client ends a decoded body past the limit and a corrupt coding
// alike with EFAULT, and tells them apart in its debug log only.
bool refusedForGood(const vantel::http::HttpSimpleClient &client)
{
    const boost::system::error_code error = client.error();
    if (error == boost::beast::http::error::body_limit)
        return true;
    return error == boost::system::error_code(EFAULT, boost::system::generic_category())
        && !client.responseHeaders().empty();
}

} // namespace

HttpFetcher::HttpFetcher(const vantel::http::HttpApplicationContext &context, std::int64_t timeoutMs)
    : mContext(withTimeouts(context, timeoutMs))
{
}

FetchResult HttpFetcher::get(const std::string &url, std::size_t limit, std::string &body)
{
    try {
        vantel::http::HttpApplicationContext job(mContext);
        // The client stops reading once the body passes the limit.
        job.connectionSettings()->maxBodySize = limit;
        vantel::http::HttpSimpleClient client(job);
        if (!client.get(url))
            return refusedForGood(client) ? FetchResult::TooLarge : FetchResult::Failed;
        if (client.body().size() > limit)
            return FetchResult::TooLarge;
        body = client.body();
        return FetchResult::Fetched;
    } catch (...) {
        return FetchResult::Failed;
    }
}

} // namespace Feedback
