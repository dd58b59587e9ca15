/*
 * Keeps pixmaps under string ids behind one mutex, records each id's last use on the given clock,
 * and serves them to the QML engine, scaled on request. addPixmap counts insertions, and once the
 * count passes the clean-up interval, removeExpired drops the least recently used ids until the
 * maximum count remains.
 */
#include "base/imageprovider.h"

#include <algorithm>

namespace Base::Qml {

namespace {

// Used while there is no limit; removeExpired then returns at once.
constexpr int kUnlimitedCleanupInterval = 1000;

} // namespace

ImageProvider::ImageProvider(Qt::AspectRatioMode aspectRatioMode,
                             std::shared_ptr<const Clock> clock)
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
    , mAspectRatioMode(aspectRatioMode)
    , mClock(std::move(clock))
{
}

ImageProvider::~ImageProvider()
{
    // Orders the maps' destruction after the last request, which ended on another thread.
    std::lock_guard<std::mutex> lock(mMutex);
}

void ImageProvider::addPixmap(const QString &id, const QPixmap &pixmap)
{
    bool cleanUp = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPixmaps.insert(id, pixmap);
        mLastUse.insert(id, mClock->now());
        // With an interval of 3, the fourth insertion raises the counter to 4 and starts a
        // clean-up. removeExpired runs after the lock is released because it takes the same
        // non-recursive mutex.
        if (++mInsertionsSinceCleanup > mCleanupInterval) {
            mInsertionsSinceCleanup = 0;
            cleanUp = true;
        }
    }
    if (cleanUp)
        removeExpired();
}

void ImageProvider::removePixmap(const QString &id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPixmaps.remove(id);
    mLastUse.remove(id);
}

bool ImageProvider::contains(const QString &id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPixmaps.contains(id);
}

int ImageProvider::maximumCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mMaximumCount;
}

void ImageProvider::setMaximumCount(int count)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // An unchanged count returns without a clean-up.
        if (count == mMaximumCount)
            return;
        mMaximumCount = count;
        // Count 10 gives 5, count 1 gives 1, and 0 or -1 gives 1000. The insertion counter is not
        // reset.
        mCleanupInterval = count <= 0 ? kUnlimitedCleanupInterval : std::max(1, count / 2);
    }
    removeExpired();
}

int ImageProvider::cleanupInterval() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCleanupInterval;
}

QPixmap ImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    QPixmap result;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mPixmaps.constFind(id);
        if (found != mPixmaps.constEnd()) {
            // The copy is taken under the lock and scaled outside it; a request also counts as a
            // use.
            result = found.value();
            mLastUse.insert(id, mClock->now());
        }
    }
    if (size)
        *size = result.size();
    // Scaling happens only when both sizes are positive; `size` has already received the stored
    // size.
    if (result.width() > 0 && result.height() > 0 && requestedSize.width() > 0
        && requestedSize.height() > 0)
        result = result.scaled(requestedSize, mAspectRatioMode, mTransformationMode);
    return result;
}

void ImageProvider::removeExpired()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mMaximumCount <= 0 || mLastUse.size() <= mMaximumCount)
        return;
    // Sorting by id first and then stably by last use breaks ties in time by id order. Example: a
    // and b used at 5, c at 3, maximum 2: the order is c, a, b and c goes.
    QStringList ids = mLastUse.keys();
    std::sort(ids.begin(), ids.end());
    std::stable_sort(ids.begin(), ids.end(), [this](const QString &a, const QString &b) {
        return mLastUse.value(a, -1) < mLastUse.value(b, -1);
    });
    const int excess = ids.size() - mMaximumCount;
    for (int i = 0; i < excess; ++i) {
        mPixmaps.remove(ids.at(i));
        mLastUse.remove(ids.at(i));
    }
}

} // namespace Base::Qml
