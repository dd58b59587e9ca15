/*
 * Filters the conversion list by a title phrase: setFilterPhrase stores it and re-runs
 * filterAcceptsRow over the source rows, and rowOf maps an item object back to its visible row.
 */
#include "application/mediafilter.h"

#include "application/mediaitem.h"
#include "base/notifylistmodel.h"

namespace ViewModel {

MediaFilter::MediaFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void MediaFilter::setFilterPhrase(const QString &phrase)
{
    if (phrase == mFilterPhrase)
        return;
    mFilterPhrase = phrase;
    emit filterPhraseChanged();
    invalidateFilter();
}

int MediaFilter::rowOf(QObject *item) const
{
    if (!item)
        return -1;
    // A linear scan over the visible rows, so the cost grows with the filtered list.
    for (int row = 0; row < rowCount(); ++row) {
        if (index(row, 0).data(Base::NotifyListModel::ObjectRole).value<QObject *>() == item)
            return row;
    }
    return -1;
}

bool MediaFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // An empty phrase shows every row without reading any item.
    if (mFilterPhrase.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0);
    const auto *item = qobject_cast<const MediaItem *>(
        index.data(Base::NotifyListModel::ObjectRole).value<QObject *>());
    return item && item->title().contains(mFilterPhrase, Qt::CaseInsensitive);
}

} // namespace ViewModel
