#pragma once

#include <QString>

#include <functional>

namespace Notification {

// What the user notification centre reports to the application and asks of it; the
// application sets it once at start-up (UserNotificationCenter::setEventSink). Either member
// may be empty: the centre then reports nothing, or opens a button's address as the message
// gives it. Both are called on the GUI thread.
struct EventSink
{
    // One showing ("Show", "MessageShow"), closing ("Close") or button press ("Triggered"),
    // with the label that names the notification.
    std::function<void(const QString &action, const QString &label)> event;
    // The address a remote message's button opens, made from the one the message gives. The
    // centre still opens nothing but a web page.
    std::function<QString(const QString &url)> pageAddress;
};

} // namespace Notification
