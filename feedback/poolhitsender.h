#pragma once

#include "feedback/hitsender.h"

#include <QSharedPointer>

namespace vantel {
namespace http {
class HttpRequestsPool;
}
} // namespace vantel

namespace Feedback {

// Hands hits to the application's HTTP request pool. Every hit travels on the pool's worker
// (so it takes a slot like any request); a synchronous hit waits for its response at most
// `timeoutMs` and is then left to finish or fail on its own. Outcomes are ignored. Holds
// the pool for its whole life; send() may be called on any thread but the pool's IO thread.
class PoolHitSender : public HitSender
{
public:
    explicit PoolHitSender(QSharedPointer<vantel::http::HttpRequestsPool> pool);
    ~PoolHitSender() override;

    void send(const HitRequest &request) override;

private:
    const QSharedPointer<vantel::http::HttpRequestsPool> mPool;
};

} // namespace Feedback
