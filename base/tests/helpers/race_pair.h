// The main of the race canaries: the first argument names one race, whose reader and writer
// then run on two threads of their own, without any synchronisation the checker sees.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

struct RacePair
{
    const char *name;
    void (*reader)();
    void (*writer)();
};

inline int runRacePair(int argc, char **argv, std::initializer_list<RacePair> races)
{
    const char *wanted = argc > 1 ? argv[1] : "";
    for (const RacePair &race : races) {
        if (std::strcmp(wanted, race.name) != 0)
            continue;
        std::thread readerThread(race.reader);
        std::thread writerThread(race.writer);
        readerThread.join();
        writerThread.join();
        return 0;
    }
    std::fprintf(stderr, "usage: %s", argv[0]);
    const char *separator = " ";
    for (const RacePair &race : races) {
        std::fprintf(stderr, "%s%s", separator, race.name);
        separator = "|";
    }
    std::fprintf(stderr, "\n");
    return 2;
}
