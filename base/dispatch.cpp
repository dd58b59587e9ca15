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

std::mutex &deliveryOrder()
{
    // Never destroyed, like the registry.
    static auto *mutex = new std::mutex;
    return *mutex;
}

void ContextGuard::forget()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mContext = nullptr;
}

} // namespace Base::Dispatch::Detail


namespace Base::Dispatch {

namespace {

// Made and taken under a standard mutex, whose order ThreadSanitizer sees, unlike that of the
// pool's own lock.
class PoolTask : public QRunnable
{
public:
    static void start(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(handOver());
        QThreadPool::globalInstance()->start(new PoolTask(std::move(work)));
    }

    void run() override
    {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(handOver());
            work = std::move(mWork);
        }
        work();
    }

private:
    explicit PoolTask(std::function<void()> work)
        : mWork(std::move(work))
    {
    }

    static std::mutex &handOver()
    {
        // Never destroyed, like the registry: a pool thread may still take a task at exit.
        static auto *mutex = new std::mutex;
        return *mutex;
    }

    std::function<void()> mWork; // taken by run
};

} // namespace

void runInPool(std::function<void()> work)
{
    PoolTask::start(std::move(work));
}

} // namespace Base::Dispatch
