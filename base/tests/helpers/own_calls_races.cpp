// Races made by calls our own code makes into the checker's intercepted functions, for the
// check that the Qt-side tests' ThreadSanitizer options still judge them (with
// ignore_noninstrumented_modules the checker judges no intercepted call at all, ours included).
// The first argument names the race:
//   delete: one thread reads an object, another then deletes it.
//   memcpy: one thread reads a buffer, another then copies into it.
#include "race_pair.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

struct Box
{
    int value = 1;
};

Box *box = new Box;
char source[64] = "copied";
char target[64];
// Relaxed: it only makes the read come first; the checker sees no synchronisation in it.
std::atomic<bool> read{false};

void waitForRead()
{
    while (!read.load(std::memory_order_relaxed)) { }
}

void readBox()
{
    std::printf("%d\n", box->value);
    read.store(true, std::memory_order_relaxed);
}

void deleteBoxUnsynchronised()
{
    waitForRead();
    delete box;
}

void readTarget()
{
    std::printf("%d\n", target[0]);
    read.store(true, std::memory_order_relaxed);
}

void copyIntoTargetUnsynchronised()
{
    waitForRead();
    std::memcpy(target, source, sizeof target);
}

} // namespace

int main(int argc, char **argv)
{
    return runRacePair(argc, argv,
                       {{"delete", readBox, deleteBoxUnsynchronised},
                        {"memcpy", readTarget, copyIntoTargetUnsynchronised}});
}
