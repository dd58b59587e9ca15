/*
 * Adds range selection on top of the selection model: from the current index to a given one, or
 * over every row.
 */
#include "base/notifyselectionmodel.h"

namespace Base {

void NotifySelectionModel::selectFromCurrent(const QModelIndex &index,
                                             QItemSelectionModel::SelectionFlags command)
{
    if (!currentIndex().isValid())
        return;
    select(QItemSelection(currentIndex(), index), command);
}

void NotifySelectionModel::selectAll()
{
    selectAllRows(QItemSelectionModel::Select);
}

void NotifySelectionModel::unselectAll()
{
    selectAllRows(QItemSelectionModel::Deselect);
}

void NotifySelectionModel::selectAllRows(QItemSelectionModel::SelectionFlags command)
{
    if (!model())
        return;
    const int rows = model()->rowCount();
    if (rows < 1)
        return;
    // Covers column 0 only; with 3 rows the range runs from (0,0) to (2,0).
    select(QItemSelection(model()->index(0, 0), model()->index(rows - 1, 0)), command);
}

} // namespace Base
