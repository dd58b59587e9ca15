/*
 * Holds what every main window shares: the About record, the update manager's state read as an
 * availability flag, and the remote message centre. The constructor connects the centre's messages
 * to the overridable onMessageReceived, and the manager's state changes and quit requests to this
 * object and the application. receiveAlert runs the product's processAlert hook before raising the
 * window and signalling.
 */
#include "application/mainviewmodelbase.h"

#include "base/application.h"
#include "feedback/messagecenter.h"
#include "gui/dialog.h"
#include "softwareupdate/manager.h"

namespace AppUtils::Qml {

MainViewModel::MainViewModel(QSharedPointer<SoftwareUpdate::Manager> updateManager,
                             std::unique_ptr<Feedback::MessageCenter> messageCenter,
                             const Gui::About &about, QObject *parent)
    : QObject(parent)
    , mUpdateManager(std::move(updateManager))
    , mMessageCenter(std::move(messageCenter))
    , mAbout(about)
{
    // Registers the type under its name so the about property can pass through the meta-type
    // system.
    qRegisterMetaType<Gui::About>("Gui::About");
    if (mMessageCenter) {
        connect(mMessageCenter.get(), &Feedback::MessageCenter::messageReceived, this,
                &MainViewModel::onMessageReceived);
    }
    if (mUpdateManager) {
        connect(mUpdateManager.data(), &SoftwareUpdate::Manager::stateChanged, this,
                &MainViewModel::checkUpdatesAvailableChanged);
        connect(mUpdateManager.data(), &SoftwareUpdate::Manager::quitRequested, this,
                &Base::Application::quit);
    }
}

MainViewModel::~MainViewModel() = default;

bool MainViewModel::checkUpdatesAvailable() const
{
    // With no manager there is nothing to check, so the flag stays false.
    if (!mUpdateManager)
        return false;
    const auto state = mUpdateManager->state();
    // Any other state means a check, download or installation is under way.
    return state == SoftwareUpdate::Manager::NoUpdateState
           || state == SoftwareUpdate::Manager::UpdateAvailableState;
}

void MainViewModel::checkUpdates()
{
    if (mUpdateManager)
        mUpdateManager->check(false);
}

void MainViewModel::receiveAlert(const QString &message)
{
    processAlert(message);
    Mvvm::Qml::Dialog::activateMainWindow();
    emit alertTriggered();
}

void MainViewModel::processAlert(const QString &message)
{
    Q_UNUSED(message)
}

void MainViewModel::onMessageReceived(const Feedback::Message &message)
{
    Q_UNUSED(message)
}

} // namespace AppUtils::Qml
