#pragma once

#include "gui/notification/usernotificationinfo.h"

#include <QEnableSharedFromThis>
#include <QObject>
#include <QString>

namespace Notification::ViewModel {

class UserNotificationAction;

// One notification as its view shows it, always held by a QSharedPointer. Closing takes two
// steps: aboutToClose (the view starts fading the card out), then closeTriggered (the view
// is done; the centre drops the notification). GUI thread only.
class UserNotification : public QObject, public QEnableSharedFromThis<UserNotification>
{
    Q_OBJECT
    Q_PROPERTY(int type READ type CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    // False for Web notifications: their texts come from the network and are shown as
    // plain text, so no markup can pull remote resources into the window.
    Q_PROPERTY(bool richText READ isRichText CONSTANT)
    Q_PROPERTY(Notification::ViewModel::UserNotificationAction *firstAction READ firstAction CONSTANT)
    Q_PROPERTY(Notification::ViewModel::UserNotificationAction *secondAction READ secondAction CONSTANT)
    Q_PROPERTY(bool pin READ pin CONSTANT)
public:
    // Close reasons carried by aboutToClose.
    static const QString closeClicked;
    static const QString forceClosed;
    static const QString timerEnd;
    static const QString actionTriggeredReason;

    // Takes the texts and buttons out of `info`, leaving it empty.
    [[nodiscard]] static QSharedPointer<UserNotification> create(UserNotificationInfo &&info);
    ~UserNotification() override;

    [[nodiscard]] int type() const { return mType; }
    [[nodiscard]] QString title() const { return mTitle; }
    [[nodiscard]] QString description() const { return mDescription; }
    [[nodiscard]] bool isRichText() const { return mType != NotificationType::Web; }
    [[nodiscard]] UserNotificationAction *firstAction() const { return mFirstAction; }
    [[nodiscard]] UserNotificationAction *secondAction() const { return mSecondAction; }
    [[nodiscard]] bool pin() const { return mPin; }

    // Asks the view to close the card with the reason "CloseClicked".
    Q_INVOKABLE void close();

signals:
    // A button was pressed: 1 for the first button, 0 for the second.
    void actionTriggered(int index);
    void aboutToClose(const QString &reason);
    // Emitted by the view once the card has faded out.
    void closeTriggered();

public slots:
    // The owner of the notification is gone: "ForceClosed".
    void forceClose();
    void actionHasTriggered();

protected:
    explicit UserNotification(UserNotificationInfo &&info);

private:
    const int mType;
    const QString mTitle;
    const QString mDescription;
    const bool mPin;
    // Owned; deleted second button first.
    UserNotificationAction *const mFirstAction;
    UserNotificationAction *const mSecondAction;
};

} // namespace Notification::ViewModel
