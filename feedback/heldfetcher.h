#pragma once

#include "feedback/fetcher.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Feedback {

// A fetcher that lets nothing out until the user has agreed to it: every get waits, on its
// worker thread, until release() (then it goes to the fetcher behind) or refuse() (then it
// fails, as does every later get). The start-up chain holds the feeds with it while the
// end-user agreement is on screen. release and refuse may be called from any thread; the
// first of them decides, a later call changes nothing.
class HeldFetcher : public Fetcher
{
public:
    // `inner` may be null: released gets then fail as with no fetcher at all.
    explicit HeldFetcher(std::shared_ptr<Fetcher> inner);

    FetchResult get(const std::string &url, std::size_t limit, std::string &body) override;

    void release();
    void refuse();

private:
    enum class State { Held, Released, Refused };
    void decide(State state);

    const std::shared_ptr<Fetcher> mInner;
    // Guarded by mMutex.
    std::mutex mMutex;
    std::condition_variable mDecided;
    State mState = State::Held;
};

} // namespace Feedback
