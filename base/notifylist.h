#pragma once

#include "base/listchangedsignalargs.h"

#include <QObject>

namespace Base {

// An ordered list of shared objects that announces every change twice: listAboutToBeChanged
// while receivers still see the old list, listChanged once the change is made. Both carry
// the same record. Operations given an index outside the list change nothing and emit
// nothing. GUI thread only.
class NotifyList : public QObject
{
    Q_OBJECT
public:
    using Item = QSharedPointer<QObject>;
    using const_iterator = ObjectList::const_iterator;

    explicit NotifyList(QObject *parent = nullptr);

    [[nodiscard]] int count() const { return mItems.count(); }
    [[nodiscard]] bool isEmpty() const { return mItems.isEmpty(); }
    // Null when index is outside the list.
    [[nodiscard]] Item at(int index) const;
    // No range test: index must be within the list.
    [[nodiscard]] const Item &itemAt(int index) const;
    // No range test and no signal: index must be within the list.
    Item &operator[](int index);
    // First position >= from holding the object (by address), or -1.
    [[nodiscard]] int indexOf(const QObject *object, int from = 0) const;
    [[nodiscard]] int indexOf(const Item &item, int from = 0) const;

    [[nodiscard]] const_iterator begin() const { return mItems.cbegin(); }
    [[nodiscard]] const_iterator end() const { return mItems.cend(); }

    // 0 <= index <= count.
    void insert(int index, const Item &item);
    void append(const Item &item);
    void append(const ObjectList &items);
    void prepend(const Item &item);
    void prepend(const ObjectList &items);
    void replace(int index, const Item &item);
    void swap(int first, int second);
    // Takes the item out at from and inserts it so that it ends at to.
    void move(int from, int to);
    void removeAt(int index);
    // Returns the iterator after the removed item; at the end it removes nothing.
    const_iterator erase(const_iterator position);
    void clear();

signals:
    void listChanged(const Base::ListChangedSignalArgs &args);
    void listAboutToBeChanged(const Base::ListChangedSignalArgs &args);

private:
    [[nodiscard]] bool contains(int index) const { return index >= 0 && index < mItems.count(); }
    template <typename Change>
    void change(ListChangedSignalArgs::Action action, int newStartingIndex,
                const ObjectList &newItems, int oldStartingIndex, const ObjectList &oldItems,
                Change &&apply);

    ObjectList mItems;
};

} // namespace Base
