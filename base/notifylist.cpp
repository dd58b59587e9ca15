/*
 * Wraps a QList of shared QObject pointers so that each change is announced twice, through
 * listAboutToBeChanged before the edit and listChanged after, with the same arguments. Mutators
 * return without any signal when their indices are out of range or there is nothing to change.
 */
#include "base/notifylist.h"

namespace Base {

NotifyList::NotifyList(QObject *parent)
    : QObject(parent)
{
}

NotifyList::Item NotifyList::at(int index) const
{
    // Out of range gives a null Item; itemAt and operator[] assert instead.
    return contains(index) ? mItems.at(index) : Item();
}

const NotifyList::Item &NotifyList::itemAt(int index) const
{
    Q_ASSERT(contains(index));
    return mItems.at(index);
}

NotifyList::Item &NotifyList::operator[](int index)
{
    Q_ASSERT(contains(index));
    return mItems[index];
}

int NotifyList::indexOf(const QObject *object, int from) const
{
    // A negative from starts at 0; items match by pointer identity, and the first match wins.
    for (int i = qMax(from, 0); i < mItems.count(); ++i) {
        if (mItems.at(i).data() == object)
            return i;
    }
    return -1;
}

int NotifyList::indexOf(const Item &item, int from) const
{
    return indexOf(item.data(), from);
}

template <typename Change>
void NotifyList::change(ListChangedSignalArgs::Action action, int newStartingIndex,
                        const ObjectList &newItems, int oldStartingIndex,
                        const ObjectList &oldItems, Change &&apply)
{
    // Both signals carry identical arguments, which callers compute from the list before apply
    // runs.
    emit listAboutToBeChanged(ListChangedSignalArgs(this, action, newStartingIndex, newItems,
                                                    oldStartingIndex, oldItems));
    apply();
    emit listChanged(ListChangedSignalArgs(this, action, newStartingIndex, newItems,
                                           oldStartingIndex, oldItems));
}

void NotifyList::insert(int index, const Item &item)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > mItems.count())
        return;
    change(ListChangedSignalArgs::Add, index, {item}, -1, {}, [&] { mItems.insert(index, item); });
}

void NotifyList::append(const Item &item)
{
    insert(mItems.count(), item);
}

void NotifyList::append(const ObjectList &items)
{
    if (items.isEmpty())
        return;
    // With three items, appending two reports Add at index 3 with both new items.
    change(ListChangedSignalArgs::Add, mItems.count(), items, -1, {}, [&] { mItems.append(items); });
}

void NotifyList::prepend(const Item &item)
{
    insert(0, item);
}

void NotifyList::prepend(const ObjectList &items)
{
    if (items.isEmpty())
        return;
    change(ListChangedSignalArgs::Add, 0, items, -1, {}, [&] { mItems = items + mItems; });
}

void NotifyList::replace(int index, const Item &item)
{
    if (!contains(index))
        return;
    change(ListChangedSignalArgs::Replace, index, {item}, index, {mItems.at(index)},
           [&] { mItems[index] = item; });
}

void NotifyList::swap(int first, int second)
{
    if (first == second || !contains(first) || !contains(second))
        return;
    // Traced for swap(1, 4): new index 4 with the former item 1, and old index 1 with the former
    // item 4.
    change(ListChangedSignalArgs::Swap, second, {mItems.at(first)}, first, {mItems.at(second)},
           [&] { mItems.swapItemsAt(first, second); });
}

void NotifyList::move(int from, int to)
{
    // to must name an existing position, so a move past the last item is ignored.
    if (from == to || !contains(from) || !contains(to))
        return;
    const Item item = mItems.at(from);
    change(ListChangedSignalArgs::Move, to, {item}, from, {item}, [&] { mItems.move(from, to); });
}

void NotifyList::removeAt(int index)
{
    if (!contains(index))
        return;
    change(ListChangedSignalArgs::Remove, -1, {}, index, {mItems.at(index)},
           [&] { mItems.removeAt(index); });
}

NotifyList::const_iterator NotifyList::erase(const_iterator position)
{
    const int index = static_cast<int>(position - mItems.cbegin());
    if (!contains(index))
        return mItems.cend();
    removeAt(index);
    // Recomputed from the changed list: the same index now holds the item that followed, or is
    // cend.
    return mItems.cbegin() + index;
}

void NotifyList::clear()
{
    if (mItems.isEmpty())
        return;
    const ObjectList former = mItems;
    // Reported as a Reset with no new start and the former items as the old ones; an empty list
    // emits nothing.
    change(ListChangedSignalArgs::Reset, -1, {}, -1, former, [&] { mItems.clear(); });
}

} // namespace Base
