#pragma once

#include "base/clock.h"

#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QQuickImageProvider>

#include <memory>
#include <mutex>

namespace Base::Qml {

// Pixmaps that a view model hands to QML as "image://<provider name>/<id>". The view model
// adds and removes them on its thread while the engine requests them on its image-loading
// threads: every operation may run on any thread. With a positive maximum count, a clean-up
// every so many insertions keeps only that many most recently used (added or requested) ids.
class ImageProvider : public QQuickImageProvider
{
public:
    // `clock` times the uses; the steady clock unless a test drives its own.
    explicit ImageProvider(Qt::AspectRatioMode aspectRatioMode,
                           std::shared_ptr<const Clock> clock = Clock::steady());
    ~ImageProvider() override;

    // Stores or replaces the pixmap of `id` and counts one insertion towards the clean-up.
    void addPixmap(const QString &id, const QPixmap &pixmap);
    void removePixmap(const QString &id);
    [[nodiscard]] bool contains(const QString &id) const;

    // -1 (no limit) after construction.
    [[nodiscard]] int maximumCount() const;
    // Also sets the clean-up interval (count / 2, at least 1; 1000 for no limit) and cleans up.
    void setMaximumCount(int count);
    // Insertions between two clean-ups.
    [[nodiscard]] int cleanupInterval() const;

    // The pixmap of `id`, or a null pixmap. `size`, when given, receives its size before
    // scaling; a valid `requestedSize` scales it with the provider's aspect-ratio mode.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    void removeExpired();

    // Immutable after construction.
    const Qt::AspectRatioMode mAspectRatioMode;
    const Qt::TransformationMode mTransformationMode = Qt::SmoothTransformation;
    const std::shared_ptr<const Clock> mClock;

    // Guarded by mMutex; a standard mutex, so that thread checkers see it.
    mutable std::mutex mMutex;
    QMap<QString, QPixmap> mPixmaps;
    QHash<QString, qint64> mLastUse;
    int mMaximumCount = -1;
    int mInsertionsSinceCleanup = 0;
    int mCleanupInterval = 1000;
};

} // namespace Base::Qml
