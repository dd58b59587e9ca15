#include "application/convertedlist/listsaver.h"

#include "application/convertedlist/convertedlist.h"

namespace ViewModel {

ListSaver::ListSaver() : mWriter([this] { run(); }) {}

ListSaver::~ListSaver()
{
    flush();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_one();
    mWriter.join();
}

void ListSaver::saveLater(QVector<SavedItem> items)
{
    // The writer gets a buffer of its own: Qt's copy-on-write reads the share count relaxed,
    // which orders nothing between the writer dropping its copy and the caller appending.
    items.detach();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending = std::move(items);
    }
    mWake.notify_one();
}

void ListSaver::flush()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [this] { return !mPending && !mWriting; });
}

void ListSaver::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || mPending.has_value(); });
        if (!mPending)
            return;
        QVector<SavedItem> items = std::move(*mPending);
        mPending.reset();
        mWriting = true;
        lock.unlock();
        ConvertedList::write(items);
        lock.lock();
        mWriting = false;
        if (!mPending)
            mIdle.notify_all();
    }
}

} // namespace ViewModel
