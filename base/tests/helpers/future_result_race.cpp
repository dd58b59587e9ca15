// A race in a result's copy through a QFuture, for the check that ThreadSanitizer's exemptions
// (tsan.supp) still let it be reported: the job's result, when Qt's result store copies it in
// (QtPrivate::ResultStoreBase::addResult, inline in our code), reads a number the main thread
// writes without any synchronisation the checker sees.
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <cstdio>

namespace {

int shared = 0;
// Relaxed: it only makes the write come first; the checker sees no synchronisation in it.
std::atomic<bool> written{false};

// Its copy takes the number its source points at, as it is then.
struct Reading
{
    const int *source = nullptr;
    int value = 0;

    Reading() = default;
    explicit Reading(const int *from)
        : source(from)
    { }
    Reading(const Reading &other)
        : source(other.source)
        , value(other.source ? *other.source : 0)
    { }
    Reading &operator=(const Reading &other) = default;
};

} // namespace

int main()
{
    // Never destroyed: only the store's copy-in is to be judged, not its hand-over to this thread.
    auto *future = new QFuture<Reading>(QtConcurrent::run(QThreadPool::globalInstance(), [] {
        while (!written.load(std::memory_order_relaxed)) { }
        return Reading(&shared);
    }));
    shared = 1;
    written.store(true, std::memory_order_relaxed);
    future->waitForFinished();
    std::printf("done\n");
    return 0;
}
