/*
 * Filters and sorts a list of row objects, each read through the source model's object role.
 * Filters sit in one shared list, shown through the BasicFilters and AdvancedFilters proxies over
 * a single list model; sorters sit in a second list with its own model. A change in any filter
 * re-runs filtering, while a change of sorter or order re-sorts as well. Subclasses can add a row
 * test through acceptsObject and a default order through fallbackLessThan.
 */
#include "gui/sortfiltermodel.h"

#include "base/notifylist.h"
#include "base/notifylistmodel.h"
#include "gui/filter.h"
#include "gui/filterproxies.h"
#include "gui/sorter.h"

namespace Gui {

namespace {

QObject *rowObject(const QModelIndex &index)
{
    return index.data(Base::NotifyListModel::ObjectRole).value<QObject *>();
}

} // namespace

SortFilterModel::SortFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
    , mFilterList(std::make_unique<Base::NotifyList>())
    , mFilterListModel(std::make_unique<Base::NotifyListModel>(mFilterList.get(), QStringList()))
    , mSorterList(std::make_unique<Base::NotifyList>())
    , mSorterListModel(std::make_unique<Base::NotifyListModel>(mSorterList.get(), QStringList()))
    , mBasicFilters(std::make_unique<BasicFilters>())
    , mAdvancedFilters(std::make_unique<AdvancedFilters>())
{
    mBasicFilters->setSourceModel(mFilterListModel.get());
    mAdvancedFilters->setSourceModel(mFilterListModel.get());
    // Sorting stays on from the start so that lessThan decides the order; without a
    // selected sorter it keeps the source order.
    sort(0, Qt::AscendingOrder);
}

SortFilterModel::~SortFilterModel()
{
    // Filters are held by shared pointer and may outlive the model, so their filterChanged
    // connections are cut here.
    for (int i = 0; i < mFilterList->count(); ++i) {
        if (Filter *filter = filterAt(i))
            disconnectFilter(filter);
    }
}

void SortFilterModel::addFilter(const QSharedPointer<Filter> &filter)
{
    if (!filter)
        return;
    mFilterList->append(filter);
    connectFilter(filter.data());
    emit filtersCountChanged();
    filtersHaveChanged();
}

void SortFilterModel::addSorter(const QSharedPointer<Sorter> &sorter)
{
    if (!sorter)
        return;
    mSorterList->append(sorter);
    emit sortersCountChanged();
    // Adding a sorter leaves the selected index as it is; invalidate re-sorts in case the new
    // sorter now sits at that index.
    emit filtersChanged();
    invalidate();
}

BasicFilters *SortFilterModel::filters() const
{
    return mBasicFilters.get();
}

AdvancedFilters *SortFilterModel::advancedFilters() const
{
    return mAdvancedFilters.get();
}

Base::NotifyListModel *SortFilterModel::sorters() const
{
    return mSorterListModel.get();
}

int SortFilterModel::filtersCount() const
{
    return mFilterList->count();
}

int SortFilterModel::sortersCount() const
{
    return mSorterList->count();
}

int SortFilterModel::filtersEnabledCount() const
{
    int enabled = 0;
    for (int i = 0; i < mFilterList->count(); ++i) {
        const Filter *filter = filterAt(i);
        if (filter && filter->isEnabled())
            ++enabled;
    }
    return enabled;
}

void SortFilterModel::setSelectedSorterIndex(int index)
{
    if (index == mSelectedSorterIndex || index < 0)
        return;
    mSelectedSorterIndex = index;
    emit selectedSorterIndexChanged();
    emit filtersChanged();
    onSelectedSorterChanged();
    // Sort column and order stay as they were, so invalidate is what makes the proxy sort again
    // with the newly selected sorter.
    sort(0, sortOrder());
    invalidate();
}

void SortFilterModel::setSortOrder(Qt::SortOrder order)
{
    // sortOrder() is the proxy's own state, set by sort(0, order) just below, so the signals fire
    // only after the new order is in place.
    if (order == sortOrder())
        return;
    sort(0, order);
    emit sortOrderChanged();
    emit filtersChanged();
    onSortOrderChanged();
    invalidate();
}

int SortFilterModel::selectedSortKey() const
{
    const Sorter *sorter = selectedSorter();
    // A missing sorter and a sorter without a key both give -1.
    return sorter ? sorter->sortKey().value_or(-1) : -1;
}

bool SortFilterModel::resetAvailable() const
{
    if (filtersEnabledCount() > 0)
        return true;
    // Index 0 counts as the default sorter, so only a later one offers a reset.
    if (!mSorterList->isEmpty() && mSelectedSorterIndex >= 1)
        return true;
    return sortOrder() == Qt::DescendingOrder;
}

void SortFilterModel::reset()
{
    // Filters are reset first, then the sorter and the order; each of the two setters does nothing
    // when already at its default.
    for (int i = 0; i < mFilterList->count(); ++i) {
        if (Filter *filter = filterAt(i))
            filter->reset();
    }
    setSelectedSorterIndex(0);
    setSortOrder(Qt::AscendingOrder);
}

bool SortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    QObject *object = rowObject(sourceModel()->index(sourceRow, 0, sourceParent));
    for (int i = 0; i < mFilterList->count(); ++i) {
        const Filter *filter = filterAt(i);
        // The first enabled filter that rejects the object ends the test; disabled filters are
        // skipped, and acceptsObject is asked only when every enabled filter passes.
        if (filter && filter->isEnabled() && !filter->accepts(object))
            return false;
    }
    return acceptsObject(object);
}

bool SortFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    QObject *leftObject = rowObject(left);
    QObject *rightObject = rowObject(right);
    // Rows without an object keep their source order, before any sorter is asked.
    if (!leftObject || !rightObject)
        return left.row() < right.row();
    if (const Sorter *sorter = selectedSorter())
        return sorter->compare(leftObject, rightObject);
    return fallbackLessThan(left, right);
}

bool SortFilterModel::acceptsObject(QObject *) const
{
    return true;
}

bool SortFilterModel::fallbackLessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return left.row() < right.row();
}

void SortFilterModel::connectFilter(Filter *filter)
{
    connect(filter, &Filter::filterChanged, this, &SortFilterModel::filtersHaveChanged);
}

void SortFilterModel::disconnectFilter(Filter *filter)
{
    disconnect(filter, &Filter::filterChanged, this, &SortFilterModel::filtersHaveChanged);
}

void SortFilterModel::filtersHaveChanged()
{
    emit filtersChanged();
    // A filter change re-runs filterAcceptsRow only; the order is left to setSelectedSorterIndex
    // and setSortOrder.
    invalidateFilter();
}

Filter *SortFilterModel::filterAt(int index) const
{
    return qobject_cast<Filter *>(mFilterList->itemAt(index).data());
}

Sorter *SortFilterModel::selectedSorter() const
{
    const QSharedPointer<QObject> item = mSorterList->at(mSelectedSorterIndex);
    return qobject_cast<Sorter *>(item.data());
}

} // namespace Gui
