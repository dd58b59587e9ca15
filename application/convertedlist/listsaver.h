#pragma once

#include "application/convertedlist/convertedlist.h"

#include <QVector>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace ViewModel {

// Writes snapshots of the saved list on a thread of its own, in the order they were handed
// over, so that a finished conversion never waits for the disk on the GUI thread. A snapshot
// handed over while an earlier one still waits to be written replaces it: only the newest
// list matters.
//
// saveLater and flush are called from the owner's thread; the destructor flushes.
class ListSaver
{
public:
    ListSaver();
    ~ListSaver();
    ListSaver(const ListSaver &) = delete;
    ListSaver &operator=(const ListSaver &) = delete;

    void saveLater(QVector<SavedItem> items);
    // Returns once every snapshot handed over has been written.
    void flush();

private:
    void run();

    // Standard types: ThreadSanitizer sees their ordering, not that of Qt's pool.
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::optional<QVector<SavedItem>> mPending; // guarded by mMutex; handed over, not yet taken
    bool mWriting = false;                      // guarded by mMutex
    bool mStopping = false;                     // guarded by mMutex
    std::thread mWriter;                        // last: starts once the rest exists
};

} // namespace ViewModel
