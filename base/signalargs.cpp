/*
 * Stores the sender in a guarded pointer that sender() reads back.
 */
#include "base/signalargs.h"

namespace Base {

SignalArgs::SignalArgs(QObject *sender)
    : mSender(sender)
{
}

QObject *SignalArgs::sender() const
{
    return mSender.data();
}

} // namespace Base
