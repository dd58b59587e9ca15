#pragma once

#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>

namespace Gui {

// What the operating system's notification service is handed. The user notification centre
// fills only the title and the description; the rest is for back ends that want it.
struct SystemNotification
{
    QString identifier;
    QString title;
    QString subtitle;
    QString informativeText;
    QPixmap contentImage;
    bool soundEnabled = false;
    double deliveryDelay = -1.0;
    double expiration = -1.0;
};

// Bridge to the desktop's notification pop-ups. This platform has no back end: every query
// answers false and deliver does nothing, so notifications stay inside the main window.
// GUI thread only.
class SystemNotificationCenter : public QObject
{
    Q_OBJECT
public:
    ~SystemNotificationCenter() override;

    // A new centre that instance() names from now on (an earlier one lives on only through
    // its own strong pointers). The caller holds the only strong reference.
    [[nodiscard]] static QSharedPointer<SystemNotificationCenter> create();
    // The centre made last by create while a strong reference keeps it, else null.
    [[nodiscard]] static SystemNotificationCenter *instance();

    Q_INVOKABLE virtual bool isAvailable() const;
    Q_INVOKABLE virtual bool isSoundSupported() const;
    Q_INVOKABLE virtual bool isDelaySupported() const;
    Q_INVOKABLE virtual bool isAuthorized() const;
    Q_INVOKABLE virtual void authorize();
    Q_INVOKABLE virtual void deliver(const Gui::SystemNotification &notification);

signals:
    // The user activated a delivered notification; never on this platform.
    void notificationActivated();

protected:
    SystemNotificationCenter() = default;

    // For back ends and tests that derive: makes `center` the one instance() names.
    static void install(const QSharedPointer<SystemNotificationCenter> &center);
};

} // namespace Gui

Q_DECLARE_METATYPE(Gui::SystemNotification)
