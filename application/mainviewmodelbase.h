#pragma once

#include "feedback/message.h"
#include "feedback/messagecenter.h"
#include "gui/about.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace SoftwareUpdate {
class Manager;
}

namespace AppUtils::Qml {

// What every main window of the family offers besides its own list: the About record, the
// update check and whether one may start now, bringing the window forward when the
// application is started a second time, and remote messages handed to the product.
//
// GUI thread only. Takes the message centre over and deletes it at destruction; keeps a
// reference to the update manager. Either may be null: there is then nothing to check and no
// message arrives.
class MainViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Gui::About about READ about CONSTANT)
    Q_PROPERTY(bool checkUpdatesAvailable READ checkUpdatesAvailable NOTIFY
                   checkUpdatesAvailableChanged)
public:
    MainViewModel(QSharedPointer<SoftwareUpdate::Manager> updateManager,
                  std::unique_ptr<Feedback::MessageCenter> messageCenter, const Gui::About &about,
                  QObject *parent = nullptr);
    ~MainViewModel() override;

    [[nodiscard]] Gui::About about() const { return mAbout; }
    // True while no check, download or installation runs, so a new check may start.
    [[nodiscard]] bool checkUpdatesAvailable() const;

    // A check the user asked for: its outcome is shown by the update views.
    Q_INVOKABLE void checkUpdates();

    [[nodiscard]] SoftwareUpdate::Manager *updateManager() const { return mUpdateManager.data(); }
    [[nodiscard]] Feedback::MessageCenter *messageCenter() const { return mMessageCenter.get(); }

signals:
    void checkUpdatesAvailableChanged();
    // The window asks the desktop for attention.
    void alertTriggered();

public slots:
    // Another start of the application handed over its command line: the product sees it,
    // then every main window is shown and raised and alertTriggered emitted once.
    void receiveAlert(const QString &message);
    // Both empty here.
    virtual void processAlert(const QString &message);
    virtual void onMessageReceived(const Feedback::Message &message);

private:
    const QSharedPointer<SoftwareUpdate::Manager> mUpdateManager;
    const std::unique_ptr<Feedback::MessageCenter> mMessageCenter;
    const Gui::About mAbout;
};

} // namespace AppUtils::Qml
