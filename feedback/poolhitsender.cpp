#include "feedback/poolhitsender.h"

#include "http/http_requests_pool.h"

#include <chrono>
#include <future>
#include <memory>

namespace Feedback {

namespace {

vantel::http::HttpSimpleRequest toPoolRequest(const HitRequest &hit)
{
    vantel::http::HttpSimpleRequest request;
    request.url = hit.url.toStdString();
    for (const auto &header : hit.headers)
        request.headers.emplace_back(header.first.toStdString(), header.second.toStdString());
    return request;
}

} // namespace

PoolHitSender::PoolHitSender(QSharedPointer<vantel::http::HttpRequestsPool> pool)
    : mPool(std::move(pool))
{
}

PoolHitSender::~PoolHitSender() = default;

void PoolHitSender::send(const HitRequest &hit)
{
    if (!mPool)
        return;
    try {
        const vantel::http::HttpSimpleRequest request = toPoolRequest(hit);
        if (hit.async || hit.timeoutMs <= 0) {
            mPool->performRequest(request, hit.async);
            return;
        }
        // The pool's own synchronous path would hold the caller for the connection's full
        // open and read limits (minutes). Going through the worker and waiting on the answer
        // bounds the whole hit, queueing included; a late answer only resolves a promise that
        // nobody reads. A dropped job breaks the promise, which also ends the wait.
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> answer = answered->get_future();
        mPool->performRequest(request, true,
                              [answered](const vantel::http::HttpSimpleResponse &) {
                                  answered->set_value();
                              });
        answer.wait_for(std::chrono::milliseconds(hit.timeoutMs));
    } catch (...) {
        // A hit is fire-and-forget: nothing to report and no one to report to.
    }
}

} // namespace Feedback
