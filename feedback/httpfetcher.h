#pragma once

#include "feedback/fetcher.h"

#include "http/http_application_context.h"

#include <cstdint>

namespace Feedback {

// The feedback services' fetches over the application's HTTP client. Keeps a copy of the
// context given (sharing its IO thread) with short time-outs, and gives every fetch a copy
// of its own, so no job depends on the shell's context or this object's lifetime beyond the
// shared reference it holds. Any thread but the context's IO thread.
class HttpFetcher : public Fetcher
{
public:
    static constexpr std::int64_t defaultTimeoutMs = 15000;

    explicit HttpFetcher(const vantel::http::HttpApplicationContext &context,
                         std::int64_t timeoutMs = defaultTimeoutMs);

    FetchResult get(const std::string &url, std::size_t limit, std::string &body) override;

private:
    const vantel::http::HttpApplicationContext mContext; // configured here, read-only after
};

} // namespace Feedback
