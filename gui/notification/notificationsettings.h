#pragma once

#include <QString>

namespace Notification::Settings {

// Keys of the application's QSettings that the notification centre reads and writes.
inline const QString systemNotificationsEnabledKey = QStringLiteral("Settings/systemNotificationsEnabled");
inline const QString notificationSoundEnabledKey = QStringLiteral("Settings/notificationSoundEnabled");

} // namespace Notification::Settings
