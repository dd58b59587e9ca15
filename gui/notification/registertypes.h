#pragma once

namespace Notification {

// Registers the meta-types of the notification classes, the module "vantel.notification"
// 1.0 (the uncreatable "NotificationType" and the singleton "UserNotificationCenterViewModel",
// which answers the live centre or null) and the module's QML bundle
// ("qrc:/notification/View"). Call once at start-up before the first QML engine; later calls
// do nothing. GUI thread.
void registerTypes();

} // namespace Notification
