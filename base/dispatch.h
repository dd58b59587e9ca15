#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Base::Dispatch {

namespace Detail {

// Tells callers on any thread whether a context object still exists, and keeps it from
// being destroyed while a call is being posted to it. One guard per context object, made
// on first use and dropped when the object is destroyed.
class ContextGuard
{
public:
    explicit ContextGuard(QObject *context);

    // The guard of context, which must be alive at this call.
    [[nodiscard]] static std::shared_ptr<ContextGuard> of(QObject *context);

    // Runs post(context) under the guard's lock while the context exists.
    template <typename Post>
    void withContext(Post &&post)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mContext)
            post(mContext);
    }

    void forget();

private:
    std::mutex mMutex;
    QObject *mContext; // guarded by mMutex
};

#if defined(__SANITIZE_THREAD__)
#define SONVEX_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SONVEX_THREAD_CHECKER 1
#endif
#endif

// Orders a delivered call after the post that made it, for ThreadSanitizer: Qt's event queue
// synchronises in code the checker cannot see, so the poster builds the call under one lock
// and the delivery takes it before it reads anything the poster wrote, the call's own
// captures included. Without the checker it locks nothing: Qt's queue orders the two by
// itself, and one lock shared by every poster made each delivery on the GUI thread wait for
// whichever thread was posting at that moment, as long as a loaded machine kept that thread
// off its processor.
class DeliveryOrder
{
#ifdef SONVEX_THREAD_CHECKER
public:
    DeliveryOrder()
        : mLock(mutex())
    {
    }

private:
    static std::mutex &mutex();
    std::lock_guard<std::mutex> mLock;
#endif
};

template <typename Callable>
class ContextCall
{
public:
    ContextCall(QObject *context, Callable callable)
        : mGuard(ContextGuard::of(context))
        , mCallable(std::move(callable))
    {
    }

    template <typename... Args>
    void operator()(Args &&...args) const
    {
        mGuard->withContext([&](QObject *context) {
            [[maybe_unused]] const DeliveryOrder order{};
            QMetaObject::invokeMethod(
                context,
                [callable = mCallable,
                 stored = std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)]() mutable {
                    { [[maybe_unused]] const DeliveryOrder order{}; }
                    // Handed over: a callable taking them by value owns the last copy.
                    std::apply(callable, std::move(stored));
                },
                Qt::QueuedConnection);
        });
    }

private:
    std::shared_ptr<ContextGuard> mGuard;
    Callable mCallable;
};

} // namespace Detail

// Wraps callable so that a call from any thread copies its arguments and runs callable
// later in the thread of context, through that thread's event loop; never synchronously,
// also when called in that thread. Calls run in the order they were made. Once context is
// destroyed, calls do nothing and calls already posted are dropped with their arguments.
// The copies are handed to callable as rvalues: one that takes an argument by value owns it
// from then on. context must be alive when the wrapper is made. The wrapper never keeps
// context alive.
template <typename Callable>
[[nodiscard]] auto executableInContextThread(QObject *context, Callable &&callable)
{
    return Detail::ContextCall<std::decay_t<Callable>>(context,
                                                       std::forward<Callable>(callable));
}

// The same for a member function called on object, which is also the context.
template <typename T, typename Member>
[[nodiscard]] auto bind(Member member, T *object)
{
    static_assert(std::is_base_of_v<QObject, T>, "the object must be a QObject");
    return executableInContextThread(object, [member, object](auto &&...args) {
        std::invoke(member, object, std::forward<decltype(args)>(args)...);
    });
}

// Runs work once on a thread of Qt's global pool and returns at once. What work captured is
// written before it runs, as ThreadSanitizer sees it too: the pool hands tasks over under Qt's
// own lock, so the hand-over goes under a standard mutex as well. Any thread; work must not
// throw. To bring a result back, work calls a wrapper made by executableInContextThread. The
// end of the process waits for this pool (Base::Application): work that writes goes here.
void runInPool(std::function<void()> work);

// Runs work once on a thread of the detached pool and returns at once: for work that writes
// nothing, may run long and cannot be stopped (a picture's decode), which the end of the process
// must not wait for. Work may use what it captured, Qt's image reading and drawing into images,
// the log and wrappers made by executableInContextThread; nothing else the teardown destroys
// (no QObject, file, setting or network). At most two run at once: a decode of hostile bytes
// may take a great deal of memory. Any thread; work must not throw. A test stands in for work
// that cannot be stopped with SONVEX_TEST_DETACHED_HOLD_MS in the environment: each work waits
// that many milliseconds before it runs.
void runDetached(std::function<void()> work);

// For the end of the process (Base::Application), once: from now on no detached work begins,
// and work still queued is dropped here, with its captures, on the calling thread. With
// `waitForWork`, waits for the work under way. Once none runs, the pool's threads are joined
// and false returned. True when work is still running (never with `waitForWork`): it goes on,
// and nothing it may use can be torn down under it, so the caller ends the process without its
// teardown; the pool's threads are never joined then, and its state is never destroyed.
[[nodiscard]] bool closeDetachedPool(bool waitForWork);
// Blocks until no detached work is queued or running, or until `timeoutMs` (if not negative)
// have passed; false then. For tests that wait for work to be done.
bool waitForDetachedWork(int timeoutMs = -1);

} // namespace Base::Dispatch
