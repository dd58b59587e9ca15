#pragma once

#include "base/action.h"

#include <QObject>
#include <QString>

#include <functional>

namespace Notification::ViewModel {

// One button of a notification. Pressing it triggers `action`; afterwards the notification
// asks `closesNotification` whether to close. GUI thread only.
class UserNotificationAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(Base::Action *action READ action CONSTANT)
public:
    using ClosePredicate = std::function<bool()>;

    // Takes `action` over (it must not be null); an empty predicate never closes.
    UserNotificationAction(const QString &title, Base::Action *action,
                           ClosePredicate closesNotification, QObject *parent = nullptr);
    ~UserNotificationAction() override;

    [[nodiscard]] QString title() const { return mTitle; }
    [[nodiscard]] Base::Action *action() const { return mAction; }
    [[nodiscard]] bool closesNotification() const;

signals:
    void actionTriggered();

private:
    const QString mTitle;
    Base::Action *const mAction; // owned, a child of this object
    const ClosePredicate mClosesNotification;
};

} // namespace Notification::ViewModel
