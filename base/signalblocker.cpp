/*
 * Blocks signals on construction and unblocks them on destruction, skipping an object that is null
 * or destroyed.
 */
#include "base/signalblocker.h"

namespace Base {

SignalBlocker::SignalBlocker(QObject *object)
    : mObject(object)
{
    if (mObject)
        mObject->blockSignals(true);
}

SignalBlocker::~SignalBlocker()
{
    if (mObject)
        mObject->blockSignals(false);
}

} // namespace Base
