// Races on lists of ours, for the checks that ThreadSanitizer's exemptions (tsan.supp) and options
// still let them be reported. One thread reads a list and another changes it, without any
// synchronisation the checker sees. The first argument names the change:
//   rewritten: after the read, rewrites the first number; both accesses are our own code's.
//   grown:     after the read, appends until Qt moves the block; Qt's realloc
//              (QListData::realloc_grow) frees the block that was read.
//   detached:  before the read, appends to a list that shares its block with a copy; Qt
//              allocates the new block (QListData::detach_grow) whose header is then read.
// Only checks that judge the calls Qt Core makes see the last two, and an exemption naming the
// QListData function hides them.
#include <QList>

#include "race_pair.h"

#include <atomic>
#include <cstdio>

namespace {

QList<int> rewritten{0};
QList<int> grown{0};
QList<int> detached{0};
const QList<int> detachedCopy = detached;
// Relaxed: it only makes one access come first; the checker sees no synchronisation in it.
std::atomic<bool> first{false};

void waitFor(const std::atomic<bool> &flag)
{
    while (!flag.load(std::memory_order_relaxed)) { }
}

void readRewritten()
{
    std::printf("%d\n", rewritten.at(0));
    first.store(true, std::memory_order_relaxed);
}

void rewriteUnsynchronised()
{
    waitFor(first);
    rewritten[0] = 1;
}

void readGrown()
{
    std::printf("%d\n", grown.at(0));
    first.store(true, std::memory_order_relaxed);
}

void growUnsynchronised()
{
    waitFor(first);
    for (int i = 0; i < 1000; ++i)
        grown.append(i);
}

void detachUnsynchronised()
{
    detached.append(1);
    first.store(true, std::memory_order_relaxed);
}

void readDetached()
{
    waitFor(first);
    std::printf("%d\n", detached.size());
}

} // namespace

int main(int argc, char **argv)
{
    return runRacePair(argc, argv,
                       {{"rewritten", readRewritten, rewriteUnsynchronised},
                        {"grown", readGrown, growUnsynchronised},
                        {"detached", readDetached, detachUnsynchronised}});
}
