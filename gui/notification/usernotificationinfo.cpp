/*
 * Defines the record's special members here, where UserNotificationAction is complete, as
 * std::unique_ptr needs to delete the buttons.
 */
#include "gui/notification/usernotificationinfo.h"

#include "gui/notification/usernotificationaction.h"

namespace Notification::ViewModel {

UserNotificationInfo::UserNotificationInfo() = default;
UserNotificationInfo::UserNotificationInfo(UserNotificationInfo &&) noexcept = default;
UserNotificationInfo &UserNotificationInfo::operator=(UserNotificationInfo &&) noexcept = default;
UserNotificationInfo::~UserNotificationInfo() = default;

} // namespace Notification::ViewModel
