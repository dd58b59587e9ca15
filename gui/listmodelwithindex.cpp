/*
 * Holds a list of choices and a current index. Index changes outside the list are rejected, and
 * the index is moved back to the start whenever the list is replaced.
 */
#include "gui/listmodelwithindex.h"

#include <utility>

namespace Gui {

ListModelWithIndex::ListModelWithIndex(QVariantList list, QObject *parent)
    : QObject(parent)
    , mList(std::move(list))
{
}

int ListModelWithIndex::index() const
{
    return mIndex;
}

void ListModelWithIndex::setIndex(int index)
{
    // Accepts -1 (no choice) up to size - 1. For a list of 3 elements, setIndex(3) and
    // setIndex(-2) both do nothing.
    if (index < -1 || index == mIndex || index >= mList.size())
        return;
    const int previous = mIndex;
    mIndex = index;
    emit indexChanged(previous);
    emit valueChanged();
}

QVariant ListModelWithIndex::value() const
{
    // This guard still matters after setVariantList shrinks the list, because mIndex can then
    // point past the new end until setIndex runs.
    if (mIndex < 0 || mIndex >= mList.size())
        return {};
    return mList.at(mIndex);
}

QStringList ListModelWithIndex::list() const
{
    QStringList texts;
    texts.reserve(mList.size());
    for (const QVariant &element : mList)
        texts << element.toString();
    return texts;
}

QVariantList ListModelWithIndex::variantList() const
{
    return mList;
}

void ListModelWithIndex::setVariantList(const QVariantList &list)
{
    if (list == mList)
        return;
    mList = list;
    emit listChanged();
    emit variantListChanged();
    // setIndex emits only if the index actually moves. An index that is already 0 stays silent,
    // even though the value at 0 may now be a different element.
    setIndex(mList.isEmpty() ? -1 : 0);
}

} // namespace Gui
