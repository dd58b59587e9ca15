#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

namespace Feedback {

// Runs `job` on Qt's global thread pool and calls `done` with what it returns on `owner`'s
// thread; `done` is never called once `owner` is gone. An exception out of the job (such as
// std::bad_alloc while a feed is read) never leaves the future, where the result would
// rethrow it into the event loop: `done` gets `refused` instead, as for a refused feed.
// GUI thread (the owner's); `job` and `refused` are copied into the pool's thread.
template <typename Result, typename Job, typename Done>
void runFeedJob(QObject *owner, Job job, Result refused, Done done)
{
    auto *watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, owner,
                     [watcher, done = std::move(done)] {
                         const Result result = watcher->result();
                         watcher->deleteLater();
                         done(result);
                     });
    watcher->setFuture(QtConcurrent::run(
        QThreadPool::globalInstance(),
        [job = std::move(job), refused = std::move(refused)]() mutable -> Result {
            try {
                return job();
            } catch (...) {
                return refused;
            }
        }));
}

} // namespace Feedback
