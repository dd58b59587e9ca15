#pragma once

#include "base/signalargs.h"

#include <QList>
#include <QSharedPointer>

namespace Base {

using ObjectList = QList<QSharedPointer<QObject>>;

// What a change of a NotifyList does: which items enter positions (new) and which leave
// them (old). Move and Swap name the items that take and give up positions.
class ListChangedSignalArgs : public SignalArgs
{
    Q_GADGET
public:
    enum Action : qint32 { Add = 1, Replace = 2, Remove = 3, Move = 4, Swap = 5, Reset = 6 };
    Q_ENUM(Action)

    ListChangedSignalArgs() = default;
    ListChangedSignalArgs(QObject *sender, Action action, int newStartingIndex,
                          const ObjectList &newItems, int oldStartingIndex,
                          const ObjectList &oldItems);

    [[nodiscard]] Action action() const { return mAction; }
    [[nodiscard]] int newStartingIndex() const { return mNewStartingIndex; }
    [[nodiscard]] int oldStartingIndex() const { return mOldStartingIndex; }
    [[nodiscard]] ObjectList newItems() const { return mNewItems; }
    [[nodiscard]] ObjectList oldItems() const { return mOldItems; }

private:
    Action mAction = static_cast<Action>(0);
    int mNewStartingIndex = -1;
    int mOldStartingIndex = -1;
    ObjectList mNewItems;
    ObjectList mOldItems;
};

} // namespace Base

Q_DECLARE_METATYPE(Base::ListChangedSignalArgs)
