#pragma once

#include "gui/notification/notificationtype.h"

#include <QString>

#include <memory>

namespace Notification::ViewModel {

class UserNotificationAction;

// What a producer fills to show a notification; moved into the notification, which takes
// the buttons over. Buttons still owned here are deleted with the record.
struct UserNotificationInfo
{
    UserNotificationInfo();
    UserNotificationInfo(UserNotificationInfo &&) noexcept;
    UserNotificationInfo &operator=(UserNotificationInfo &&) noexcept;
    ~UserNotificationInfo();

    NotificationType::Type type = NotificationType::Information;
    QString title;
    // Rich text unless the notification is of type Web (text from the network).
    QString description;
    // A pinned notification never closes by itself.
    bool pin = false;
    std::unique_ptr<UserNotificationAction> firstAction;
    std::unique_ptr<UserNotificationAction> secondAction;
};

} // namespace Notification::ViewModel
