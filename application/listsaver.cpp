#include "application/listsaver.h"

#include "application/convertedlist.h"

namespace ViewModel {

ListSaver::ListSaver()
{
    mPool.setMaxThreadCount(1);
}

ListSaver::~ListSaver()
{
    flush();
}

void ListSaver::saveLater(QVector<SavedItem> items)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const bool queued = mPending.has_value();
    mPending = std::move(items);
    // A task already queued will take the newer snapshot; one that has taken its snapshot
    // is followed by this new task on the pool's single thread.
    if (!queued)
        mPool.start([this] { writePending(); });
}

void ListSaver::flush()
{
    mPool.waitForDone();
}

void ListSaver::writePending()
{
    QVector<SavedItem> items;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mPending)
            return;
        items = std::move(*mPending);
        mPending.reset();
    }
    ConvertedList::write(items);
}

} // namespace ViewModel
