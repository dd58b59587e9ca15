#pragma once

#include <QObject>

namespace Notification {

// Kinds of user notification; QML sees them as "NotificationType".
namespace NotificationType {
Q_NAMESPACE
enum Type {
    Web = 0,         // a remote message
    Information = 1,
    Done = 2,        // a conversion batch has ended
    Error = 3
};
Q_ENUM_NS(Type)
} // namespace NotificationType

using Type = NotificationType::Type;

} // namespace Notification
