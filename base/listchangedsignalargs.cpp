/*
 * Builds the argument of a NotifyList change signal, keeping the action, both starting indices and
 * both item lists exactly as given.
 */
#include "base/listchangedsignalargs.h"

namespace Base {

ListChangedSignalArgs::ListChangedSignalArgs(QObject *sender, Action action, int newStartingIndex,
                                             const ObjectList &newItems, int oldStartingIndex,
                                             const ObjectList &oldItems)
    : SignalArgs(sender)
    , mAction(action)
    , mNewStartingIndex(newStartingIndex)
    , mOldStartingIndex(oldStartingIndex)
    , mNewItems(newItems)
    , mOldItems(oldItems)
{
}

} // namespace Base
