// Two races on lists of ours, for the check that ThreadSanitizer's exemptions (tsan.supp) still
// let them be reported. One thread reads the first number of each list; another, without any
// synchronisation the checker sees, then rewrites the first number of one list and grows the
// other until Qt moves its block. The first race is between our own accesses. The second is
// Qt's realloc, called by QListData, against our read: only checks that judge Qt's own calls
// (no ignore_noninstrumented_modules) see it, and an exemption naming QListData hides it.
#include <QList>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

QList<int> rewritten{0};
QList<int> grown{0};
// Relaxed: it only makes the reads come first; the checker sees no synchronisation in it.
std::atomic<bool> read{false};

void readFirstNumbers()
{
    std::printf("%d %d\n", rewritten.at(0), grown.at(0));
    read.store(true, std::memory_order_relaxed);
}

void rewriteAndGrowUnsynchronised()
{
    while (!read.load(std::memory_order_relaxed)) { }
    rewritten[0] = 1;
    for (int i = 0; i < 1000; ++i)
        grown.append(i);
}

} // namespace

int main()
{
    std::thread reader(readFirstNumbers);
    std::thread writer(rewriteAndGrowUnsynchronised);
    reader.join();
    writer.join();
    return 0;
}
