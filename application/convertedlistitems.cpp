/*
 * Bridges the list's MediaItem objects and the plain SavedItem records. snapshot keeps the
 * non-null items whose output is available, and save writes that snapshot at once. load reads the
 * stored file and rebuilds items, keeping only those whose load accepts their record.
 */
#include "application/convertedlistitems.h"

#include "application/mediaitem.h"

namespace ViewModel::ConvertedList {

QVector<SavedItem> snapshot(const QList<QSharedPointer<MediaItem>> &items)
{
    QVector<SavedItem> result;
    for (const auto &item : items) {
        if (item && item->showOutputAvailable())
            result.append(item->saved());
    }
    return result;
}

bool save(const QList<QSharedPointer<MediaItem>> &items)
{
    return write(snapshot(items));
}

QList<QSharedPointer<MediaItem>> restore(const QVector<SavedItem> &records,
                                         const QSharedPointer<Base::ObjectLessor> &lessor)
{
    QList<QSharedPointer<MediaItem>> restored;
    for (const auto &record : records) {
        auto item = MediaItem::createRestored(lessor);
        if (item->load(record))
            restored.append(item);
    }
    return restored;
}

QList<QSharedPointer<MediaItem>> load(const QSharedPointer<Base::ObjectLessor> &lessor)
{
    return restore(read(storedPath()), lessor);
}

} // namespace ViewModel::ConvertedList
