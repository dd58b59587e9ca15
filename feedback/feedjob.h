#pragma once

#include "base/dispatch.h"

#include <QObject>

#include <utility>

namespace Feedback {

// Runs `job` on Qt's global thread pool and calls `done` with what it returns on `owner`'s
// thread; `done` is never called once `owner` is gone. An exception out of the job (such as
// std::bad_alloc while a feed is read) never reaches the event loop: `done` gets `refused`
// instead, as for a refused feed. The job and its result cross threads under locks that
// thread checkers see, unlike a future's.
// GUI thread (the owner's); `job` and `refused` are copied into the pool's thread.
template <typename Result, typename Job, typename Done>
void runFeedJob(QObject *owner, Job job, Result refused, Done done)
{
    auto deliver = Base::Dispatch::executableInContextThread(owner, std::move(done));
    Base::Dispatch::runInPool([job = std::move(job), refused = std::move(refused),
                               deliver = std::move(deliver)]() mutable {
        deliver([&]() -> Result {
            try {
                return job();
            } catch (...) {
                return refused;
            }
        }());
    });
}

} // namespace Feedback
