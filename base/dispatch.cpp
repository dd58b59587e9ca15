#include "base/dispatch.h"

#include <QHash>
#include <QRunnable>
#include <QThreadPool>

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

} // namespace

void runInPool(std::function<void()> work)
{
    PoolTask::start(std::move(work));
}

} // namespace Base::Dispatch
