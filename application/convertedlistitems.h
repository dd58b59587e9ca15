#pragma once

#include "application/convertedlist/convertedlist.h"

#include <QList>
#include <QSharedPointer>

namespace Base {
class ObjectLessor;
}

namespace ViewModel {

class MediaItem;

// The list's items to and from the converted list's records. GUI thread only, but where a
// function says otherwise.
namespace ConvertedList {

// What the file will hold: the items that are done or playing, in list order.
[[nodiscard]] QVector<SavedItem> snapshot(const QList<QSharedPointer<MediaItem>> &items);
// snapshot, then write, here and now.
bool save(const QList<QSharedPointer<MediaItem>> &items);

// Items made of the records, in order; those whose output is gone are dropped.
[[nodiscard]] QList<QSharedPointer<MediaItem>>
restore(const QVector<SavedItem> &records, const QSharedPointer<Base::ObjectLessor> &lessor);
// read the stored file, then restore, here and now: empty for a missing key, a file outside
// the data folder, an unreadable or malformed file.
[[nodiscard]] QList<QSharedPointer<MediaItem>>
load(const QSharedPointer<Base::ObjectLessor> &lessor);

} // namespace ConvertedList
} // namespace ViewModel
