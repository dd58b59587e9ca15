/*
 * Keeps the main window's notifications in a NotifyList shown through a model, and takes each one
 * from showing to removal. showNotification wraps the record, may also hand it to the system
 * notification centre, connects the notification's three signals, inserts it first and, unless
 * pinned, queues a deadline that fireDueTimers turns into a TimerEnd close. Remote messages arrive
 * through showMessage, pinned and tracked by id with weak references; the id leaves the map on
 * aboutToClose and the card leaves the list on closeTriggered. The one-shot timer is re-armed for
 * the earliest deadline after each change to the queue.
 */
#include "gui/notification/usernotificationcenter.h"

#include "base/action.h"
#include "base/classlogger.h"
#include "base/clock.h"
#include "util/make_shared_helper.h"
#include "base/notifylist.h"
#include "base/notifylistmodel.h"
#include "base/webaddress.h"
#include "gui/guichannel.h"
#include "gui/notification/alertplayer.h"
#include "gui/notification/notificationsettings.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationaction.h"
#include "gui/systemnotificationcenter.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace Notification::ViewModel {

namespace {

// Weak, so this static never keeps a centre alive; instance() reads null once the caller's last
// strong pointer is gone.
QWeakPointer<UserNotificationCenter> &current()
{
    static QWeakPointer<UserNotificationCenter> center;
    return center;
}

bool systemNotificationsAvailable()
{
    const Gui::SystemNotificationCenter *system = Gui::SystemNotificationCenter::instance();
    // With no system centre at all, notifications count as unavailable.
    return system && system->isAvailable();
}

} // namespace

QSharedPointer<UserNotificationCenter> UserNotificationCenter::create()
{
    return create(Base::Clock::steady(), std::make_shared<SoundAlertPlayer>());
}

QSharedPointer<UserNotificationCenter>
UserNotificationCenter::create(std::shared_ptr<const Base::Clock> clock,
                               std::shared_ptr<AlertPlayer> player)
{
    QSharedPointer<UserNotificationCenter> center =
        QSharedPointer<vantel::MakeSharedHelper<UserNotificationCenter>>::create(std::move(clock),
                                                                                 std::move(player));
    // Each create replaces the remembered centre, even while an earlier one still lives.
    current() = center;
    return center;
}

UserNotificationCenter *UserNotificationCenter::instance()
{
    // The temporary strong reference ends with this statement; the raw pointer stays valid only
    // while the caller's QSharedPointer holds the centre.
    return current().toStrongRef().data();
}

UserNotificationCenter::UserNotificationCenter(std::shared_ptr<const Base::Clock> clock,
                                               std::shared_ptr<AlertPlayer> player)
    : mList(new Base::NotifyList)
    , mModel(new Base::NotifyListModel(mList, {}))
    , mClock(std::move(clock))
    , mPlayer(std::move(player))
{
    const QSettings settings;
    // The availability of system notifications is only the default; a stored value wins even if
    // the service later disappears.
    mSystemNotificationsEnabled =
        settings.value(Settings::systemNotificationsEnabledKey, systemNotificationsAvailable())
            .toBool();
    mNotificationSoundEnabled =
        settings.value(Settings::notificationSoundEnabledKey, false).toBool();

    // Single-shot: scheduleNextTimer starts it again for each next deadline.
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &UserNotificationCenter::fireDueTimers);
}

UserNotificationCenter::~UserNotificationCenter()
{
    delete mModel;
    delete mList;
}

void UserNotificationCenter::setAlertSound(const QString &path)
{
    mAlertSound = path;
}

void UserNotificationCenter::setEventSink(EventSink sink)
{
    mSink = std::move(sink);
}

void UserNotificationCenter::sendEvent(const QString &action, const QString &label) const
{
    // Without an event handler in the sink, events are dropped.
    if (mSink.event)
        mSink.event(action, label);
}

void UserNotificationCenter::showNotification(UserNotificationInfo &&info,
                                              const QString &messageId,
                                              const QPointer<QObject> &owner)
{
    const QSharedPointer<UserNotification> notification = UserNotification::create(std::move(info));

    // The system gets a copy only while no application window has focus; the in-window list gets
    // the notification either way.
    const bool toSystem = !QGuiApplication::focusWindow() && mSystemNotificationsEnabled;
    if (toSystem)
        deliverToSystem(*notification);

    // Example: a pinned message titled "News" with id "m1", sound on and a window focused, gives
    // the label "News|pinned|sound|m1".
    QStringList label{notification->title()};
    if (notification->pin())
        label << QStringLiteral("pinned");
    if (mNotificationSoundEnabled)
        label << QStringLiteral("sound");
    if (toSystem)
        label << QStringLiteral("system");
    if (!messageId.isEmpty())
        label << messageId;

    UserNotification *raw = notification.data();
    connect(raw, &UserNotification::aboutToClose, this,
            &UserNotificationCenter::notificationAboutToClose);
    connect(raw, &UserNotification::closeTriggered, this,
            &UserNotificationCenter::notificationCloseTriggered);
    connect(raw, &UserNotification::actionTriggered, this,
            &UserNotificationCenter::notificationActionTriggered);

    // Index 0 keeps the list newest first.
    mList->insert(0, notification);

    if (!notification->pin()) {
        // Example: shown at clock time 5000 ms, the close falls due at 15000 ms.
        mPendingCloses.push_back({mClock->now() + closeDelayMs, notification});
        scheduleNextTimer();
    }
    if (!messageId.isEmpty())
        mMessages.insert(messageId, notification);
    // A null player, which the two-argument create accepts, leaves the sound off.
    if (mNotificationSoundEnabled && mPlayer)
        mPlayer->play(mAlertSound);
    // An owner already destroyed is null here and gets no connection; the connection ends with
    // either object.
    if (owner)
        connect(owner.data(), &QObject::destroyed, raw, &UserNotification::forceClose);

    sendEvent(QStringLiteral("Show"), label.join(QLatin1Char('|')));
}

bool UserNotificationCenter::showMessage(const RemoteMessage &message)
{
    // A message already shown counts as success without a second card.
    if (hasMessage(message.id))
        return true;
    // With maxMessages others shown, the new message is refused and the caller gets false.
    if (!hasRoomForMessage(message.id))
        return false;

    UserNotificationInfo info;
    info.type = NotificationType::Web;
    info.title = message.title;
    info.description = message.content;
    // Pinned, so a remote message gets no close deadline.
    info.pin = true;
    // Only the first action becomes a button; the rest are ignored.
    if (!message.actions.isEmpty()) {
        const RemoteMessageAction &first = message.actions.first();
        // The predicate always answers true, so pressing the button also closes the message.
        info.firstAction = std::make_unique<UserNotificationAction>(
            first.title, makeOpenPageAction(first.url), [] { return true; });
    }

    // Sent before showNotification, so the sink sees MessageShow before Show.
    sendEvent(QStringLiteral("MessageShow"), message.title + QLatin1Char('|') + message.id);
    // No owner, so nothing force-closes a remote message.
    showNotification(std::move(info), message.id, {});
    return true;
}

int UserNotificationCenter::shownMessageCount() const
{
    // A closing message has left mMessages already.
    return int(std::count_if(mMessages.cbegin(), mMessages.cend(),
                             [](const QWeakPointer<UserNotification> &shown) {
                                 return !shown.isNull();
                             }));
}

Base::Action *UserNotificationCenter::makeOpenPageAction(const QString &url) const
{
    auto *action = new Base::Action;
    action->setHandler([url, pageAddress = mSink.pageAddress] {
        // The address comes from the network: nothing but a web page may open from it. The
        // rule judges the feed's text; the items added to it are ours.
        if (Base::webAddressFromNetwork(url).isEmpty()) {
            Base::Logger<Gui::GuiChannel, UserNotificationCenter>().warning(
                QStringLiteral("Notification button address refused: %1").arg(url));
            return;
        }
        // TolerantMode lets QUrl accept addresses with small errors such as unescaped spaces.
        QDesktopServices::openUrl(QUrl(pageAddress ? pageAddress(url) : url, QUrl::TolerantMode));
    });
    return action;
}

bool UserNotificationCenter::hasMessage(const QString &id) const
{
    const auto found = mMessages.constFind(id);
    // An id can stay in the map after its card is gone; such an entry counts as absent.
    return found != mMessages.cend() && !found.value().isNull();
}

bool UserNotificationCenter::hasRoomForMessage(const QString &id) const
{
    // Example: with 30 messages shown, a new id is refused, while an id among the 30 is still
    // taken.
    return hasMessage(id) || shownMessageCount() < maxMessages;
}

void UserNotificationCenter::closeMessage(const QString &id)
{
    // A missing or expired entry closes nothing; close only asks the view, so the card stays until
    // closeTriggered.
    if (const QSharedPointer<UserNotification> notification = mMessages.value(id).toStrongRef())
        notification->close();
}

void UserNotificationCenter::setSystemNotificationsEnabled(bool enabled)
{
    if (enabled == mSystemNotificationsEnabled || !systemNotificationsAvailable())
        return;
    mSystemNotificationsEnabled = enabled;
    QSettings().setValue(Settings::systemNotificationsEnabledKey, enabled);
}

void UserNotificationCenter::setNotificationSoundEnabled(bool enabled)
{
    if (enabled == mNotificationSoundEnabled)
        return;
    mNotificationSoundEnabled = enabled;
    emit notificationSoundEnabledChanged();
    QSettings().setValue(Settings::notificationSoundEnabledKey, enabled);
}

void UserNotificationCenter::fireDueTimers()
{
    const qint64 now = mClock->now();
    std::vector<QSharedPointer<UserNotification>> due;
    // stable_partition moves the due entries to the front and keeps their order, so they close in
    // the order they were queued.
    const auto firstLater =
        std::stable_partition(mPendingCloses.begin(), mPendingCloses.end(),
                              [now](const PendingClose &p) { return p.deadline <= now; });
    for (auto it = mPendingCloses.begin(); it != firstLater; ++it)
        due.push_back(it->notification);
    mPendingCloses.erase(mPendingCloses.begin(), firstLater);
    // Re-armed before any signal goes out, so while slots run the queue holds only later
    // deadlines.
    scheduleNextTimer();

    // A removed notification gets its "TimerEnd" too; no slot hears it any more.
    for (const QSharedPointer<UserNotification> &notification : due)
        emit notification->aboutToClose(UserNotification::timerEnd);
}

void UserNotificationCenter::scheduleNextTimer()
{
    if (mPendingCloses.empty()) {
        mTimer.stop();
        return;
    }
    const auto next = std::min_element(
        mPendingCloses.cbegin(), mPendingCloses.cend(),
        [](const PendingClose &a, const PendingClose &b) { return a.deadline < b.deadline; });
    // Example: deadline 15000 at now 12500 gives 2500 ms; a deadline already passed gives 0,
    // firing on the next event loop pass. The upper bound keeps the int cast in range.
    mTimer.start(int(std::clamp<qint64>(next->deadline - mClock->now(), 0, closeDelayMs)));
}

void UserNotificationCenter::deliverToSystem(const UserNotification &notification)
{
    Gui::SystemNotificationCenter *system = Gui::SystemNotificationCenter::instance();
    if (!system)
        return;
    // Only the title and text reach the system; the buttons stay in the window.
    Gui::SystemNotification record;
    record.title = notification.title();
    record.informativeText = notification.description();
    system->deliver(record);
}

UserNotification *UserNotificationCenter::senderInList() const
{
    auto *notification = qobject_cast<UserNotification *>(sender());
    // Signals from a notification no longer in the list, and calls without a notification sender,
    // give null, and the three slots ignore them.
    return notification && mList->indexOf(notification) >= 0 ? notification : nullptr;
}

QString UserNotificationCenter::messageIdOf(const UserNotification *notification) const
{
    for (auto it = mMessages.cbegin(); it != mMessages.cend(); ++it) {
        // Linear search; entries whose notification is gone never match a live one.
        if (it.value().toStrongRef().data() == notification)
            return it.key();
    }
    return {};
}

void UserNotificationCenter::notificationAboutToClose(const QString &reason)
{
    UserNotification *notification = senderInList();
    if (!notification)
        return;
    // Dropping the id now lets the same id be shown again and frees its place under maxMessages
    // while the card is still fading.
    const QString messageId = messageIdOf(notification);
    if (!messageId.isEmpty())
        mMessages.remove(messageId);
    // Example: "News" closed by its timer with no message id gives "News|TimerEnd|".
    sendEvent(QStringLiteral("Close"),
              QStringList{notification->title(), reason, messageId}.join(QLatin1Char('|')));
}

void UserNotificationCenter::notificationCloseTriggered()
{
    UserNotification *notification = senderInList();
    if (!notification)
        return;
    // Disconnected first, so nothing more from it reaches the centre; removal from the list may
    // drop its last strong reference.
    disconnect(notification, nullptr, this, nullptr);
    mList->removeAt(mList->indexOf(notification));
}

void UserNotificationCenter::notificationActionTriggered(int actionIndex)
{
    UserNotification *notification = senderInList();
    if (!notification)
        return;
    // Example: pressing the only button of message "m1" titled "News" gives "News|1|m1".
    sendEvent(QStringLiteral("Triggered"),
              QStringList{notification->title(), QString::number(actionIndex),
                          messageIdOf(notification)}
                  .join(QLatin1Char('|')));
}

} // namespace Notification::ViewModel
