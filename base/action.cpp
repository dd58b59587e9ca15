/*
 * Runs a command on trigger only while enabled, calling the handler first and then emitting
 * triggered; setEnabled emits enabledChanged only on a real change.
 */
#include "base/action.h"

namespace Base {

Action::Action(QObject *parent)
    : QObject(parent)
{
}

void Action::setEnabled(bool enabled)
{
    if (mEnabled == enabled)
        return;
    mEnabled = enabled;
    emit enabledChanged();
}

void Action::setHandler(Handler handler)
{
    mHandler = std::move(handler);
}

void Action::trigger()
{
    if (!mEnabled)
        return;
    if (mHandler)
        mHandler();
    emit triggered();
}

} // namespace Base
