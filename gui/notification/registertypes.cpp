/*
 * Registers the notification types with Qt's meta-type system and with QML exactly once per
 * process, and loads the module's compiled resources. Both the enum and the centre are exposed to
 * QML only through the engine, never as types QML can construct.
 */
#include "gui/notification/registertypes.h"

#include "base/notifylistmodel.h"
#include "gui/notification/notificationtype.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationaction.h"
#include "gui/notification/usernotificationcenter.h"

#include <QQmlEngine>

#include <mutex>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this file-level helper.
static void initNotificationResources()
{
    Q_INIT_RESOURCE(notification_views);
}

namespace Notification {

void registerTypes()
{
    static std::once_flag once;
    // std::call_once runs the body at most once, even if calls are repeated or made at the same
    // time.
    std::call_once(once, [] {
        initNotificationResources();
        // The centre's list property; the base library leaves the pointer type to its users.
        qRegisterMetaType<Base::NotifyListModel *>();
        // The explicit names let QVariant and queued connections resolve these types by the
        // qualified spelling used in signatures.
        qRegisterMetaType<NotificationType::Type>("Notification::Type");
        qRegisterMetaType<ViewModel::UserNotificationAction *>(
            "Notification::ViewModel::UserNotificationAction *");
        qRegisterMetaType<ViewModel::UserNotification *>(
            "Notification::ViewModel::UserNotification *");
        qRegisterMetaType<ViewModel::UserNotificationCenter *>(
            "Notification::ViewModel::UserNotificationCenter *");

        // QML can read NotificationType values but cannot create the enum's namespace; trying to
        // do so reports the given message.
        qmlRegisterUncreatableMetaObject(NotificationType::staticMetaObject,
                                         "vantel.notification", 1, 0, "NotificationType",
                                         QStringLiteral("Cant'create NotificationType enum!"));
        qmlRegisterSingletonType<ViewModel::UserNotificationCenter>(
            "vantel.notification", 1, 0, "UserNotificationCenterViewModel",
            [](QQmlEngine *, QJSEngine *) -> QObject * {
                ViewModel::UserNotificationCenter *center =
                    ViewModel::UserNotificationCenter::instance();
                // Without CppOwnership, the QML engine could delete the centre when it collects it
                // or when the engine itself is destroyed.
                if (center)
                    QQmlEngine::setObjectOwnership(center, QQmlEngine::CppOwnership);
                return center;
            });
    });
}

} // namespace Notification
