#pragma once

#include "application/mediaitem.h"

#include <QThreadPool>
#include <QVector>

#include <mutex>
#include <optional>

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
    void writePending();

    QThreadPool mPool; // one thread, so writes never overlap

    std::mutex mMutex;
    std::optional<QVector<SavedItem>> mPending; // guarded by mMutex; handed over, not yet taken
};

} // namespace ViewModel
