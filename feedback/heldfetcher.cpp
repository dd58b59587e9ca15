/*
 * Gates every get behind a one-time decision: callers block on the condition variable until
 * decide() moves the state out of Held, then pass or fail by the state chosen.
 */
#include "feedback/heldfetcher.h"

#include <utility>

namespace Feedback {

HeldFetcher::HeldFetcher(std::shared_ptr<Fetcher> inner)
    : mInner(std::move(inner))
{
}

FetchResult HeldFetcher::get(const std::string &url, std::size_t limit, std::string &body)
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mDecided.wait(lock, [this] { return mState != State::Held; });
        if (mState == State::Refused)
            return FetchResult::Failed;
    }
    // Runs outside the lock, so released gets fetch in parallel and a slow fetch never holds up
    // decide().
    return fetchWithin(mInner.get(), url, limit, body);
}

void HeldFetcher::release()
{
    decide(State::Released);
}

void HeldFetcher::refuse()
{
    decide(State::Refused);
}

void HeldFetcher::decide(State state)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mState != State::Held)
            return;
        mState = state;
    }
    mDecided.notify_all();
}

} // namespace Feedback
