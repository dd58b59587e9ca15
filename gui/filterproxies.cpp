/*
 * Splits one filter list model into two views by the type of each row's filter. Switch filters go
 * to BasicFilters, every other Filter goes to AdvancedFilters, and rows whose object is not a
 * Filter go to neither.
 */
#include "gui/filterproxies.h"

#include "base/notifylistmodel.h"
#include "gui/switchfilter.h"

#include <optional>

namespace Gui {

namespace {

// Rows that hold no filter belong to neither proxy.
std::optional<bool> isSwitch(const QAbstractItemModel *model, int row, const QModelIndex &parent)
{
    const QVariant object = model->index(row, 0, parent).data(Base::NotifyListModel::ObjectRole);
    // A null object, or one that is not a Filter, makes the cast null, and the row then gives no
    // answer.
    const auto *filter = qobject_cast<const Filter *>(object.value<QObject *>());
    if (!filter)
        return std::nullopt;
    return filter->type() == QLatin1String(SwitchFilter::kType);
}

} // namespace

bool BasicFilters::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return isSwitch(sourceModel(), sourceRow, sourceParent).value_or(false);
}

bool AdvancedFilters::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const std::optional<bool> switchFilter = isSwitch(sourceModel(), sourceRow, sourceParent);
    // Both the null case and the true case are rejected, so only rows that hold a non-switch
    // filter pass.
    return switchFilter && !*switchFilter;
}

} // namespace Gui
