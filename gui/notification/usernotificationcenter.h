#pragma once

#include "gui/notification/eventsink.h"
#include "gui/notification/remotemessage.h"
#include "gui/notification/usernotificationinfo.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QWeakPointer>

#include <memory>
#include <vector>

namespace Base {
class Action;
class Clock;
class NotifyList;
class NotifyListModel;
} // namespace Base

namespace Notification {
class AlertPlayer;
}

namespace Notification::ViewModel {

class UserNotification;

// The notifications shown in the main window, newest first. Unpinned ones are asked to
// close 10 s after showing; a notification leaves the list only when its view calls
// closeTriggered. Every showing, closing and button press goes to the event sink. GUI thread
// only.
class UserNotificationCenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Base::NotifyListModel *userNotificationList READ userNotificationList CONSTANT)
    Q_PROPERTY(bool notificationSoundEnabled READ notificationSoundEnabled
                   WRITE setNotificationSoundEnabled NOTIFY notificationSoundEnabledChanged)
public:
    static constexpr qint64 closeDelayMs = 10000;
    // Remote messages shown at once. A download brings at most one new message, so an
    // ordinary feed stays far below it; a feed that changes its ids on every download would
    // otherwise pile up pinned cards for as long as the application runs (2,880 in a month
    // took 615 MB and 163 ms an arrival).
    static constexpr int maxMessages = 30;

    // A new centre that instance() names from now on; the caller holds the only strong
    // reference. Reads its settings now. The clock times the close delay (steady by
    // default); the player plays the alert sound (QSound by default).
    [[nodiscard]] static QSharedPointer<UserNotificationCenter> create();
    [[nodiscard]] static QSharedPointer<UserNotificationCenter>
    create(std::shared_ptr<const Base::Clock> clock, std::shared_ptr<AlertPlayer> player);
    // The centre made last by create while it lives, else null. No ownership.
    [[nodiscard]] static UserNotificationCenter *instance();

    ~UserNotificationCenter() override;

    void setAlertSound(const QString &path);
    // Replaces the sink; notifications shown earlier keep the button addresses they were
    // given.
    void setEventSink(EventSink sink);

    // Shows a notification made from `info`. `messageId` is the remote message's id or
    // empty; when `owner` is given, its destruction closes the notification ("ForceClosed").
    void showNotification(UserNotificationInfo &&info, const QString &messageId = {},
                          const QPointer<QObject> &owner = {});
    // Shows a remote message pinned, with its first action as the only button. A message
    // whose id is shown and not yet closing is dropped; so is a new one while maxMessages are
    // shown: no message the user has not seen is closed to make room. True when the message
    // is shown, now or before.
    bool showMessage(const RemoteMessage &message);
    [[nodiscard]] bool hasMessage(const QString &id) const;
    // Whether showMessage would take the message of this id now: it is shown already, or
    // fewer than maxMessages are.
    [[nodiscard]] bool hasRoomForMessage(const QString &id) const;
    void closeMessage(const QString &id);

    [[nodiscard]] bool systemNotificationsEnabled() const { return mSystemNotificationsEnabled; }
    // Stored only where the system has a notification service.
    void setSystemNotificationsEnabled(bool enabled);
    [[nodiscard]] bool notificationSoundEnabled() const { return mNotificationSoundEnabled; }
    void setNotificationSoundEnabled(bool enabled);

    [[nodiscard]] Base::NotifyListModel *userNotificationList() const { return mModel; }
    [[nodiscard]] Base::NotifyList *notificationList() const { return mList; }

    // Sends "TimerEnd" to every notification whose close delay has passed on the clock and
    // sets the timer for the next one. The timer calls it; tests driving a manual clock call
    // it after advancing.
    void fireDueTimers();

signals:
    void notificationSoundEnabledChanged();

public slots:
    void notificationAboutToClose(const QString &reason);
    void notificationCloseTriggered();
    void notificationActionTriggered(int actionIndex);

protected:
    UserNotificationCenter(std::shared_ptr<const Base::Clock> clock,
                           std::shared_ptr<AlertPlayer> player);

private:
    struct PendingClose
    {
        qint64 deadline;
        // Keeps a removed notification alive until its delay ends, like a timer would.
        QSharedPointer<UserNotification> notification;
    };

    void deliverToSystem(const UserNotification &notification);
    void sendEvent(const QString &action, const QString &label) const;
    void scheduleNextTimer();
    // Remote messages shown and not yet closing.
    [[nodiscard]] int shownMessageCount() const;
    [[nodiscard]] QString messageIdOf(const UserNotification *notification) const;
    [[nodiscard]] UserNotification *senderInList() const;
    [[nodiscard]] Base::Action *makeOpenPageAction(const QString &url) const;

    Base::NotifyList *mList;       // owned
    Base::NotifyListModel *mModel; // owned, deleted before the list
    QHash<QString, QWeakPointer<UserNotification>> mMessages;
    bool mSystemNotificationsEnabled = false;
    bool mNotificationSoundEnabled = false;
    QString mAlertSound;
    EventSink mSink;

    const std::shared_ptr<const Base::Clock> mClock;
    const std::shared_ptr<AlertPlayer> mPlayer;
    std::vector<PendingClose> mPendingCloses;
    QTimer mTimer;
};

} // namespace Notification::ViewModel
