#include "base/dispatch.h"

#include <QHash>
#include <QRunnable>
#include <QThreadPool>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace Base::Dispatch::Detail {

namespace {

struct Registry
{
    std::mutex mutex;
    QHash<QObject *, std::shared_ptr<ContextGuard>> guards; // guarded by mutex
};

// Never destroyed: contexts may be destroyed during static destruction.
Registry &registry()
{
    static auto *instance = new Registry;
    return *instance;
}

} // namespace

ContextGuard::ContextGuard(QObject *context)
    : mContext(context)
{
}

std::shared_ptr<ContextGuard> ContextGuard::of(QObject *context)
{
    Registry &reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto &guard = reg.guards[context];
    if (!guard) {
        guard = std::make_shared<ContextGuard>(context);
        // Direct connection: runs in the destructor, before Qt drops the posted calls, so
        // no caller can post between the guard going dark and the object going away.
        QObject::connect(context, &QObject::destroyed, [context, weak = std::weak_ptr(guard)] {
            if (auto guard = weak.lock())
                guard->forget();
            Registry &reg = registry();
            std::lock_guard<std::mutex> lock(reg.mutex);
            reg.guards.remove(context);
        });
    }
    return guard;
}

#ifdef SONVEX_THREAD_CHECKER
std::mutex &DeliveryOrder::mutex()
{
    // Never destroyed, like the registry.
    static auto *mutex = new std::mutex;
    return *mutex;
}
#endif

void ContextGuard::forget()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mContext = nullptr;
}

} // namespace Base::Dispatch::Detail


namespace Base::Dispatch {

namespace {

// Made and taken in an order ThreadSanitizer sees, as DeliveryOrder does for queued calls: the
// pool's own lock orders the two in code the checker cannot see. Without the checker the pool
// alone orders them, and the GUI thread does not wait for a pool thread taking its task.
class HandOver
{
#ifdef SONVEX_THREAD_CHECKER
public:
    HandOver()
        : mLock(mutex())
    {
    }

private:
    static std::mutex &mutex()
    {
        // Never destroyed, like the registry: a pool thread may still take a task at exit.
        static auto *mutex = new std::mutex;
        return *mutex;
    }

    std::lock_guard<std::mutex> mLock;
#endif
};

class PoolTask : public QRunnable
{
public:
    static void start(std::function<void()> work)
    {
        [[maybe_unused]] const HandOver order{};
        QThreadPool::globalInstance()->start(new PoolTask(std::move(work)));
    }

    void run() override
    {
        std::function<void()> work;
        {
            [[maybe_unused]] const HandOver order{};
            work = std::move(mWork);
        }
        work();
    }

private:
    explicit PoolTask(std::function<void()> work)
        : mWork(std::move(work))
    {
    }

    std::function<void()> mWork; // taken by run
};

// Threads of its own, started as work comes. They are joined when the pool closes with nothing
// running; when work still runs then, they are left alone for ever (the process ends without its
// teardown), so the pool and its state are never destroyed.
class DetachedPool
{
public:
    static DetachedPool &instance()
    {
        static auto *pool = new DetachedPool;
        return *pool;
    }

    void start(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mClosed)
            return;
        mQueue.push_back(std::move(work));
        if (int(mQueue.size()) > mIdle && int(mThreads.size()) < kThreads)
            mThreads.emplace_back([this] { serve(); });
        mReady.notify_one();
    }

    bool close(bool waitForWork)
    {
        std::deque<std::function<void()>> dropped;
        std::vector<std::thread> threads;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mClosed = true;
            dropped.swap(mQueue);
            if (waitForWork)
                mIdleAgain.wait(lock, [this] { return mRunning == 0; });
            if (mRunning > 0)
                return true;
            mStopping = true;
            threads.swap(mThreads);
        }
        mReady.notify_all();
        // Idle threads end here, while everything their Qt thread data refers to still exists.
        for (std::thread &thread : threads)
            thread.join();
        return false;
    }

    bool waitUntilIdle(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const auto idle = [this] { return mRunning == 0 && mQueue.empty(); };
        if (timeoutMs < 0) {
            mIdleAgain.wait(lock, idle);
            return true;
        }
        return mIdleAgain.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
    }

private:
    static constexpr int kThreads = 2;

    void serve()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            ++mIdle;
            mReady.wait(lock, [this] { return mStopping || (!mClosed && !mQueue.empty()); });
            --mIdle;
            if (mStopping)
                return;
            std::function<void()> work = std::move(mQueue.front());
            mQueue.pop_front();
            ++mRunning;
            lock.unlock();
            holdForTests();
            work();
            // The captures go before the work counts as done.
            work = nullptr;
            lock.lock();
            if (--mRunning == 0)
                mIdleAgain.notify_all();
        }
    }

    static void holdForTests()
    {
        static const int holdMs = qEnvironmentVariableIntValue("SONVEX_TEST_DETACHED_HOLD_MS");
        if (holdMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    }

    std::mutex mMutex;
    std::condition_variable mReady;
    std::condition_variable mIdleAgain;
    // Guarded by mMutex.
    std::deque<std::function<void()>> mQueue;
    std::vector<std::thread> mThreads;
    int mIdle = 0;
    int mRunning = 0;
    bool mClosed = false;
    bool mStopping = false;
};

} // namespace

void runInPool(std::function<void()> work)
{
    PoolTask::start(std::move(work));
}

void runDetached(std::function<void()> work)
{
    DetachedPool::instance().start(std::move(work));
}

bool closeDetachedPool(bool waitForWork)
{
    return DetachedPool::instance().close(waitForWork);
}

bool waitForDetachedWork(int timeoutMs)
{
    return DetachedPool::instance().waitUntilIdle(timeoutMs);
}

} // namespace Base::Dispatch
