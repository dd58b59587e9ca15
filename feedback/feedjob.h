#pragma once

#include "base/dispatch.h"

#include <QObject>

#include <optional>
#include <type_traits>
#include <utility>

namespace Feedback {

namespace Detail {

// What `step` returns, or `refused` when it throws (such as std::bad_alloc while a feed is
// read): an exception never reaches the pool or the event loop.
template <typename Result, typename Step, typename... Args>
Result resultOrRefused(Step &step, const Result &refused, Args &&...args)
{
    try {
        return step(std::forward<Args>(args)...);
    } catch (...) {
        return refused;
    }
}

} // namespace Detail

// Runs `job` on Qt's global thread pool, which the end of the process waits for, and calls
// `done` with what it returns on `owner`'s thread; `done` is never called once `owner` is
// gone. An exception out of the job gives `done` `refused` instead, as for a refused feed. The
// job and its result cross threads under locks that thread checkers see, unlike a future's.
// GUI thread (the owner's); `job` and `refused` are copied into the pool's thread.
template <typename Result, typename Job, typename Done>
void runFeedJob(QObject *owner, Job job, Result refused, Done done)
{
    auto deliver = Base::Dispatch::executableInContextThread(owner, std::move(done));
    Base::Dispatch::runInPool([job = std::move(job), refused = std::move(refused),
                               deliver = std::move(deliver)]() mutable {
        deliver(Detail::resultOrRefused(job, refused));
    });
}

// As runFeedJob for a picture, in two steps. `fetch` runs on Qt's global pool: it uses the
// network, which the quit stops, and the end of the process waits for it. `decode` then gets
// what fetch returned on the detached pool (Base::Dispatch::runDetached), which the end of the
// process does not wait for: a decode writes nothing, and one of hostile bytes may run for
// minutes and cannot be stopped. So `decode` must use nothing but its argument and Qt's image
// reading. `refused` goes to `done` when either step throws.
template <typename Result, typename Fetch, typename Decode, typename Done>
void runPictureJob(QObject *owner, Fetch fetch, Decode decode, Result refused, Done done)
{
    using Fetched = std::decay_t<decltype(fetch())>;
    auto deliver = Base::Dispatch::executableInContextThread(owner, std::move(done));
    Base::Dispatch::runInPool([fetch = std::move(fetch), decode = std::move(decode),
                               refused = std::move(refused),
                               deliver = std::move(deliver)]() mutable {
        auto fetched = Detail::resultOrRefused(fetch, std::optional<Fetched>());
        if (!fetched) {
            deliver(refused);
            return;
        }
        Base::Dispatch::runDetached([fetched = std::move(*fetched), decode = std::move(decode),
                                     refused = std::move(refused),
                                     deliver = std::move(deliver)]() mutable {
            deliver(Detail::resultOrRefused(decode, refused, std::move(fetched)));
        });
    });
}

} // namespace Feedback
