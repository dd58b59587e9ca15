/*
 * Wraps a predicate as an on/off filter that starts off. setEnabled emits filterChanged only when
 * the state really flips, reset goes through that same path, and parameters report the state under
 * the optional parameter name.
 */
#include "gui/switchfilter.h"

#include <utility>

namespace Gui {

SwitchFilter::SwitchFilter(const QString &name, Predicate predicate,
                           const QString &parameterName, QObject *parent)
    : Filter(name, parameterName, parent)
    , mPredicate(std::move(predicate))
{
    Q_ASSERT(mPredicate);
}

QString SwitchFilter::type() const
{
    return QString::fromLatin1(kType);
}

void SwitchFilter::setEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    mEnabled = enabled;
    emit filterChanged();
}

bool SwitchFilter::accepts(QObject *row) const
{
    return mPredicate(row);
}

void SwitchFilter::reset()
{
    setEnabled(false);
}

Filter::Parameters SwitchFilter::parameters() const
{
    // Without a parameter name the filter adds no entry at all, not even "false".
    if (!parameterName())
        return {};
    return {{parameterName()->toUtf8(), mEnabled ? "true" : "false"}};
}

} // namespace Gui
