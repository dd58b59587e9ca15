#pragma once

#include <QSortFilterProxyModel>

namespace Gui {

// The plain on/off filters of a SortFilterModel's filter list.
class BasicFilters : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Every other kind of filter of a SortFilterModel's filter list.
class AdvancedFilters : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

} // namespace Gui

Q_DECLARE_METATYPE(Gui::BasicFilters *)
Q_DECLARE_METATYPE(Gui::AdvancedFilters *)
