/*
 * Drives a notification centre for tests without real timers or sound. The helper owns a manual
 * clock and a centre built on that clock with a silent player, and offers calls that show plain
 * notifications, remote messages and messages parsed from a generated feed, advance time, and
 * close every card. It also runs a local TCP listener that counts incoming connections; tests can
 * pass its port to code that is meant to reach a peer. Time moves only through advance, which
 * fires whatever timers have become due.
 */
#include "notificationtesthelper.h"

#include "base/action.h"
#include "base/clock.h"
#include "base/notifylist.h"
#include "feedback/message.h"
#include "gui/notification/alertplayer.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationaction.h"
#include "gui/notification/usernotificationcenter.h"

#include <QDateTime>
#include <QTcpSocket>

using Notification::ViewModel::UserNotificationAction;
using Notification::ViewModel::UserNotificationCenter;

namespace {

class SilentPlayer : public Notification::AlertPlayer
{
public:
    void play(const QString &) override {}
};

} // namespace

// The centre is created with the same clock the helper advances, so advance drives the centre's
// timers.
NotificationTestHelper::NotificationTestHelper()
    : mClock(std::make_shared<Base::ManualClock>())
    , mCenter(UserNotificationCenter::create(mClock, std::make_shared<SilentPlayer>()))
{
    connect(&mPeer, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection on each signal, counting it and scheduling the socket's
        // deletion, so each connection is accepted and then dropped.
        while (QTcpSocket *socket = mPeer.nextPendingConnection()) {
            ++mConnections;
            socket->deleteLater();
        }
    });
    // Port 0 lets the system choose a free port, which peerPort reports; if listening fails, the
    // port reads 0.
    mPeer.listen(QHostAddress::LocalHost, 0);
}

NotificationTestHelper::~NotificationTestHelper() = default;

void NotificationTestHelper::show(const QString &title, const QString &description, bool pin,
                                  int buttons)
{
    Notification::ViewModel::UserNotificationInfo info;
    info.type = Notification::NotificationType::Done;
    info.title = title;
    info.description = description;
    info.pin = pin;
    // With 0 buttons there is no action, with 1 there is "Open", and with 2 or more "Later" is
    // added as well; each action's callback returns true.
    if (buttons > 0)
        info.firstAction = std::make_unique<UserNotificationAction>(
            QStringLiteral("Open"), new Base::Action, [] { return true; });
    if (buttons > 1)
        info.secondAction = std::make_unique<UserNotificationAction>(
            QStringLiteral("Later"), new Base::Action, [] { return true; });
    mCenter->showNotification(std::move(info));
}

void NotificationTestHelper::showMessage(const QString &id, const QString &title,
                                         const QString &content, const QString &url)
{
    Notification::RemoteMessage message;
    message.id = id;
    message.title = title;
    message.content = content;
    // An empty url gives a message without any action.
    if (!url.isEmpty())
        message.actions << Notification::RemoteMessageAction{QStringLiteral("Read"), url};
    mCenter->showMessage(message);
}

QVariantMap NotificationTestHelper::showFeedMessage(const QString &id, const QString &title,
                                                    const QString &content, const QString &label)
{
    // Line breaks as references: the reader would take a literal one in an attribute as a
    // blank.
    const auto xmlText = [](const QString &text) {
        // For example, "a\nb & c" becomes "a&#10;b &amp; c".
        return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    };
    // Without a label the feed has no actions element; the action's address is fixed.
    const QString action = label.isEmpty()
        ? QString()
        : "<actions><action title=\"" + xmlText(label) + "\" url=\"https://127.0.0.1/news\"/></actions>";
    const QString feed = "<messages><message><id>" + xmlText(id) + "</id><title>" + xmlText(title)
        + "</title><content>" + xmlText(content) + "</content>" + action
        + "</message></messages>";
    const QList<Feedback::Message> messages = Feedback::parseMessages(
        feed.toUtf8(), {"1.0.0.0", "ubuntu-64", 1, QDateTime::currentDateTimeUtc()});
    // Anything other than exactly one parsed message shows nothing and returns an empty map.
    if (messages.size() != 1)
        return {};
    const Feedback::Message &message = messages.first();
    Notification::RemoteMessage remote;
    remote.id = message.id;
    remote.title = message.title;
    remote.content = message.content;
    for (const Feedback::MessageAction &action : message.actions)
        remote.actions << Notification::RemoteMessageAction{action.title, action.url};
    mCenter->showMessage(remote);
    // Returns what the parser produced, so tests can compare the round trip; the label is empty
    // when there is no action, because value(0) then gives a default action.
    return {{QStringLiteral("title"), message.title},
            {QStringLiteral("content"), message.content},
            {QStringLiteral("label"), message.actions.value(0).title}};
}

void NotificationTestHelper::advance(int milliseconds)
{
    mClock->advance(milliseconds);
    mCenter->fireDueTimers();
}

int NotificationTestHelper::peerPort() const
{
    return mPeer.serverPort();
}

void NotificationTestHelper::removeAll()
{
    // Each pass closes the card at the front, so the loop ends only once closing takes that card
    // out of the list.
    while (!mCenter->notificationList()->isEmpty()) {
        auto *notification = qobject_cast<Notification::ViewModel::UserNotification *>(
            mCenter->notificationList()->at(0).data());
        emit notification->closeTriggered();
    }
}
