#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QTcpServer>
#include <QVariantMap>

#include <memory>

namespace Base {
class ManualClock;
}
namespace Notification::ViewModel {
class UserNotificationCenter;
}

// What the QML test cases need from C++: the real notification centre on a manual clock and
// a local peer that counts the connections it is offered.
class NotificationTestHelper : public QObject
{
    Q_OBJECT
public:
    NotificationTestHelper();
    ~NotificationTestHelper() override;

    // A pinned or unpinned notification of type Done, with up to two buttons.
    Q_INVOKABLE void show(const QString &title, const QString &description, bool pin,
                          int buttons);
    // A remote message (type Web, pinned) with one button when `url` is not empty.
    Q_INVOKABLE void showMessage(const QString &id, const QString &title, const QString &content,
                                 const QString &url);
    // The same, read from a messages feed that holds it (Feedback::parseMessages) as the
    // application reads one, with a button labelled `label` when it is not empty; returns
    // the title, content and label read, or nothing when the feed gives no message.
    Q_INVOKABLE QVariantMap showFeedMessage(const QString &id, const QString &title,
                                            const QString &content,
                                            const QString &label = QString());
    // Moves the centre's clock on and lets due close delays end.
    Q_INVOKABLE void advance(int milliseconds);
    // Takes every notification out of the centre at once, as if each view had closed it.
    Q_INVOKABLE void removeAll();
    Q_INVOKABLE int peerPort() const;
    Q_INVOKABLE int peerConnections() const { return mConnections; }

private:
    std::shared_ptr<Base::ManualClock> mClock;
    QSharedPointer<Notification::ViewModel::UserNotificationCenter> mCenter;
    QTcpServer mPeer;
    int mConnections = 0;
};
