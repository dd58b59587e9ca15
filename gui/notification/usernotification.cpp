/*
 * Builds one notification from a producer's record and turns close requests and button presses
 * into its aboutToClose and actionTriggered signals. The constructor takes over up to two buttons
 * and wires each one's actionTriggered to actionHasTriggered; the destructor cuts those
 * connections and deletes the buttons. close, forceClose and a closing button all end in
 * aboutToClose, each with its own reason.
 */
#include "gui/notification/usernotification.h"

#include "util/make_shared_helper.h"
#include "gui/notification/usernotificationaction.h"

namespace Notification::ViewModel {

const QString UserNotification::closeClicked = QStringLiteral("CloseClicked");
const QString UserNotification::forceClosed = QStringLiteral("ForceClosed");
const QString UserNotification::timerEnd = QStringLiteral("TimerEnd");
const QString UserNotification::actionTriggeredReason = QStringLiteral("ActionTriggered");

QSharedPointer<UserNotification> UserNotification::create(UserNotificationInfo &&info)
{
    // The constructor is protected, so the object is made through vantel::MakeSharedHelper.
    return QSharedPointer<vantel::MakeSharedHelper<UserNotification>>::create(std::move(info));
}

UserNotification::UserNotification(UserNotificationInfo &&info)
    : mType(info.type)
    , mTitle(std::exchange(info.title, {}))
    , mDescription(std::exchange(info.description, {}))
    , mPin(info.pin)
    , mFirstAction(info.firstAction.release())
    , mSecondAction(info.secondAction.release())
{
    // An absent button is null and gets no connection.
    for (UserNotificationAction *button : {mFirstAction, mSecondAction}) {
        if (button)
            connect(button, &UserNotificationAction::actionTriggered, this,
                    &UserNotification::actionHasTriggered);
    }
}

UserNotification::~UserNotification()
{
    for (UserNotificationAction *button : {mSecondAction, mFirstAction}) {
        if (button) {
            disconnect(button, nullptr, this, nullptr);
            delete button;
        }
    }
}

void UserNotification::close()
{
    emit aboutToClose(closeClicked);
}

void UserNotification::forceClose()
{
    emit aboutToClose(forceClosed);
}

void UserNotification::actionHasTriggered()
{
    auto *button = qobject_cast<UserNotificationAction *>(sender());
    // A call with no sender, or from a button not held here, is ignored.
    if (!button || (button != mFirstAction && button != mSecondAction))
        return;
    // The first button reports 1: the collector's labels count the buttons that way.
    emit actionTriggered(button == mFirstAction ? 1 : 0);
    // actionTriggered goes out before aboutToClose, so the centre records the press before the
    // close.
    if (button->closesNotification())
        emit aboutToClose(actionTriggeredReason);
}

} // namespace Notification::ViewModel
