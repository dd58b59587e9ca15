/*
 * Holds a filter's name, its parameter name (left unset when it is given empty) and an optional
 * description that a view can show.
 */
#include "gui/filter.h"

namespace Gui {

Filter::Filter(const QString &name, const QString &parameterName, QObject *parent)
    : QObject(parent)
    , mName(name)
{
    if (!parameterName.isEmpty())
        mParameterName = parameterName;
}

FilterDescription Filter::description() const
{
    // With no description set, a default FilterDescription is returned, so title and text are both
    // empty.
    return mDescription.value_or(FilterDescription());
}

void Filter::setDescription(const QString &title, const QString &text)
{
    mDescription = FilterDescription{title, text};
}

} // namespace Gui
