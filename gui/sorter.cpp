/*
 * Wraps a comparison function with a name, an optional key and a description, and signals when it
 * is switched on or off.
 */
#include "gui/sorter.h"

#include <utility>

namespace Gui {

Sorter::Sorter(const QString &name, Comparison comparison, std::optional<int> sortKey,
               QObject *parent)
    : QObject(parent)
    , mName(name)
    , mComparison(std::move(comparison))
    , mSortKey(sortKey)
{
    Q_ASSERT(mComparison);
}

bool Sorter::compare(QObject *left, QObject *right) const
{
    return mComparison(left, right);
}

SorterDescription Sorter::description() const
{
    return mDescription.value_or(SorterDescription());
}

void Sorter::setDescription(const QString &title, const QString &text)
{
    mDescription = SorterDescription{title, text};
}

void Sorter::setEnabled(bool enabled)
{
    // Setting the state it already has emits nothing.
    if (enabled == mEnabled)
        return;
    mEnabled = enabled;
    emit sorterChanged();
}

} // namespace Gui
