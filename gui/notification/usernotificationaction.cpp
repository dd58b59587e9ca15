/*
 * Wraps one Base::Action as a notification button: it takes the action as its child, forwards its
 * triggered signal as actionTriggered, and answers closesNotification from its predicate.
 */
#include "gui/notification/usernotificationaction.h"

namespace Notification::ViewModel {

UserNotificationAction::UserNotificationAction(const QString &title, Base::Action *action,
                                               ClosePredicate closesNotification,
                                               QObject *parent)
    : QObject(parent)
    , mTitle(title)
    , mAction(action)
    , mClosesNotification(std::move(closesNotification))
{
    Q_ASSERT(mAction);
    mAction->setParent(this);
    connect(mAction, &Base::Action::triggered, this, &UserNotificationAction::actionTriggered);
}

UserNotificationAction::~UserNotificationAction() = default;

bool UserNotificationAction::closesNotification() const
{
    // An empty std::function tests false, so it is never called.
    return mClosesNotification && mClosesNotification();
}

} // namespace Notification::ViewModel
