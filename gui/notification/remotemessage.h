#pragma once

#include <QList>
#include <QString>

namespace Notification {

// A button of a remote message: its text and the web page it opens.
struct RemoteMessageAction
{
    QString title;
    QString url;
};

// A message from the maker's message feed as the notification centre shows it. The texts
// come from the network.
struct RemoteMessage
{
    QString id;
    QString title;
    QString content;
    bool permanent = false;
    QList<RemoteMessageAction> actions;
};

} // namespace Notification
