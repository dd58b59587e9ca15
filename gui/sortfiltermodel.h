#pragma once

#include <QSharedPointer>
#include <QSortFilterProxyModel>

#include <memory>

namespace Base {
class NotifyList;
class NotifyListModel;
} // namespace Base

namespace Gui {

class AdvancedFilters;
class BasicFilters;
class Filter;
class Sorter;

// Shows the rows of a list model of objects (role 257 holds each row's object) that every
// enabled filter accepts, in the order of the selected sorter (source order without one).
// The owner adds filters and sorters; the model keeps them for its lifetime. GUI thread only.
class SortFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(Gui::BasicFilters *filters READ filters CONSTANT)
    Q_PROPERTY(Gui::AdvancedFilters *advancedFilters READ advancedFilters CONSTANT)
    Q_PROPERTY(Base::NotifyListModel *sorters READ sorters CONSTANT)
    Q_PROPERTY(int filtersCount READ filtersCount NOTIFY filtersCountChanged)
    Q_PROPERTY(int sortersCount READ sortersCount NOTIFY sortersCountChanged)
    Q_PROPERTY(int selectedSorterIndex READ selectedSorterIndex WRITE setSelectedSorterIndex
                   NOTIFY selectedSorterIndexChanged)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(int filtersEnabledCount READ filtersEnabledCount NOTIFY filtersChanged)
    Q_PROPERTY(bool resetAvailable READ resetAvailable NOTIFY filtersChanged)
public:
    explicit SortFilterModel(QObject *parent = nullptr);
    ~SortFilterModel() override;

    // Both emit the count signal and filtersChanged, and filter again.
    void addFilter(const QSharedPointer<Filter> &filter);
    void addSorter(const QSharedPointer<Sorter> &sorter);

    [[nodiscard]] BasicFilters *filters() const;
    [[nodiscard]] AdvancedFilters *advancedFilters() const;
    [[nodiscard]] Base::NotifyListModel *sorters() const;
    [[nodiscard]] int filtersCount() const;
    [[nodiscard]] int sortersCount() const;
    [[nodiscard]] int filtersEnabledCount() const;

    [[nodiscard]] int selectedSorterIndex() const { return mSelectedSorterIndex; }
    // Ignored when negative or unchanged.
    void setSelectedSorterIndex(int index);
    // Ignored when unchanged.
    void setSortOrder(Qt::SortOrder order);
    // The selected sorter's key; -1 without one.
    [[nodiscard]] int selectedSortKey() const;

    // Whether reset would change anything a user chose: an enabled filter, a sorter other
    // than the first, or descending order.
    [[nodiscard]] virtual bool resetAvailable() const;
    // Resets every filter, selects the first sorter and ascending order.
    Q_INVOKABLE virtual void reset();

signals:
    void filtersCountChanged();
    void sortersCountChanged();
    void selectedSorterIndexChanged();
    void sortOrderChanged();
    void filtersChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

    // Row test after the filters; true by default.
    [[nodiscard]] virtual bool acceptsObject(QObject *object) const;
    // Order without a selected sorter; the source order by default.
    [[nodiscard]] virtual bool fallbackLessThan(const QModelIndex &left,
                                                const QModelIndex &right) const;
    virtual void connectFilter(Filter *filter);
    virtual void disconnectFilter(Filter *filter);
    virtual void onSelectedSorterChanged() {}
    virtual void onSortOrderChanged() {}

protected slots:
    virtual void filtersHaveChanged();

private:
    [[nodiscard]] Filter *filterAt(int index) const;
    [[nodiscard]] Sorter *selectedSorter() const;

    // Built in this order and destroyed in the reverse one.
    std::unique_ptr<Base::NotifyList> mFilterList;
    std::unique_ptr<Base::NotifyListModel> mFilterListModel;
    std::unique_ptr<Base::NotifyList> mSorterList;
    std::unique_ptr<Base::NotifyListModel> mSorterListModel;
    std::unique_ptr<BasicFilters> mBasicFilters;
    std::unique_ptr<AdvancedFilters> mAdvancedFilters;
    int mSelectedSorterIndex = -1;
};

} // namespace Gui

Q_DECLARE_METATYPE(Gui::SortFilterModel *)
