#include "gui/arrivalhold.h"

#include "gui/arrivalguard.h"

#include <QQuickItem>

namespace Gui {

ArrivalHold::ArrivalHold(QObject *attachee)
    : QObject(attachee)
    , mItem(qobject_cast<QQuickItem *>(attachee))
{
    connect(ArrivalGuard::install(), &ArrivalGuard::holdsChanged, this, &ArrivalHold::follow);
    mHeld = mItem && ArrivalGuard::isHeld(mItem);
}

void ArrivalHold::hold()
{
    if (!mItem)
        return;
    ArrivalGuard::hold(mItem);
}

void ArrivalHold::movesOthers()
{
    ArrivalGuard::movesOthers(mItem);
}

void ArrivalHold::follow()
{
    const bool held = mItem && ArrivalGuard::isHeld(mItem);
    if (held == mHeld)
        return;
    mHeld = held;
    // What the item's look binds to the hold (its buttons enabled again at the end) is the
    // guard's own doing, not a change that came by itself.
    ArrivalGuard *guard = ArrivalGuard::install();
    ++guard->mOwnChanges;
    emit heldChanged();
    --guard->mOwnChanges;
}

} // namespace Gui
