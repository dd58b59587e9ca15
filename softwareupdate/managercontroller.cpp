#include "softwareupdate/managercontroller.h"

#include "base/propertybinding.h"
#include "base/webaddress.h"
#include "gui/arrivalguard.h"
#include "gui/widgetplacement.h"
#include "softwareupdate/downloadview.h"
#include "softwareupdate/failurenotice.h"
#include "softwareupdate/messagebox.h"
#include "softwareupdate/unaskedwindow.h"
#include "softwareupdate/updateview.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLayout>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace SoftwareUpdate {

namespace {

constexpr int checkInterval = 3 * 60 * 60 * 1000;
constexpr int firstCheckDelay = 10000;

} // namespace

ManagerController::ManagerController(QSharedPointer<Manager> manager, const QString &siteUrl,
                                     const QString &supportUrl, QObject *parent)
    : QObject(parent)
    , mManager(std::move(manager))
    , mSiteUrl(siteUrl)
    , mSupportUrl(supportUrl)
    , mTimer(new QTimer(this))
    , mFirstCheckTimer(new QTimer(this))
    , mLastState(mManager->state())
{
    qRegisterMetaType<Patch>("SoftwareUpdate::Patch");
    qRegisterMetaType<Manager::Error>("SoftwareUpdate::Manager::Error");

    Manager *m = mManager.data();
    connect(m, &Manager::stateChanged, this, &ManagerController::followState);
    connect(m, &Manager::stateChanged, this, &ManagerController::managerStateChanged);
    connect(m, &Manager::checkStarted, this, &ManagerController::managerCheckStarted,
            Qt::QueuedConnection);
    connect(m, &Manager::updateNotAvailable, this, &ManagerController::managerUpdateNotAvailable,
            Qt::QueuedConnection);
    connect(m, &Manager::updateAvailable, this, &ManagerController::managerUpdateAvailable,
            Qt::QueuedConnection);
    // Whether the failure ends a silent check is known only while the Manager emits it; the
    // notice itself comes on a later turn, as the other reports do.
    connect(m, &Manager::updateFailed, this,
            [this](Manager::Error error, const QString &description) {
                const bool silentCheck = std::exchange(mCheckEndedSilently, false);
                QMetaObject::invokeMethod(
                    this,
                    [this, error, description, silentCheck] {
                        updateFailed(error, description, silentCheck);
                    },
                    Qt::QueuedConnection);
            });
    connect(m, &Manager::downloadProgress, this, &ManagerController::managerDownloadProgress);
    connect(m, &Manager::downloadCompleted, this, &ManagerController::managerDownloadCompleted,
            Qt::QueuedConnection);
    connect(m, &Manager::extractProgress, this, &ManagerController::managerExtractProgress);
    connect(m, &Manager::extractCompleted, this, &ManagerController::managerExtractCompleted,
            Qt::QueuedConnection);

    mTimer->setObjectName(QStringLiteral("checkTimer"));
    connect(mTimer, &QTimer::timeout, this, &ManagerController::timerTimeout);
    mTimer->start(checkInterval);

    // A child of this controller: it never fires once the controller is gone.
    mFirstCheckTimer->setObjectName(QStringLiteral("firstCheckTimer"));
    mFirstCheckTimer->setSingleShot(true);
    mFirstCheckTimer->setTimerType(Qt::CoarseTimer);
    connect(mFirstCheckTimer, &QTimer::timeout, this, &ManagerController::timerTimeout);
    mFirstCheckTimer->start(firstCheckDelay);
}

ManagerController::~ManagerController()
{
    mManager->disconnect(this);
    delete mFirstCheckTimer;
    delete mTimer;
    delete std::exchange(mDownloadView, nullptr);
    delete std::exchange(mUpdateView, nullptr);
    for (const QPointer<QDialog> &dialog : std::as_const(mRetired))
        delete dialog.data();
}

void ManagerController::managerStateChanged() { }

void ManagerController::managerCheckStarted()
{
    auto *view = new DownloadView(true);
    setDownloadView(view);
    view->showChecking();
    placeOverMainWindow(view);
    Gui::keepAboveMainWindow(view);
    view->show();
}

void ManagerController::managerUpdateNotAvailable()
{
    releaseDownloadView();
    releaseUpdateView();
    showMessageBox(tr("You're up-to-date!"),
                   tr("%1 %2 is currently the newest version available.")
                       .arg(mManager->appName(), mManager->appVersion()),
                   QString());
}

void ManagerController::managerUpdateAvailable(const Patch &patch)
{
    releaseDownloadView();
    releaseUpdateView();
    auto *view = new UpdateView(mManager->appName(), mManager->appVersion(), patch);
    mUpdateView = view;
    if (!patch.manual && mManager->autoUpdateAvailable()) {
        new Base::PropertyBinding(view->autoUpdateBox(), QStringLiteral("checked"), mManager.data(),
                                  QStringLiteral("autoUpdateEnabled"),
                                  Base::PropertyBinding::TwoWay, nullptr, view);
    } else {
        view->autoUpdateBox()->hide();
        view->autoUpdateSpacer()->changeSize(5, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // Its size now, which the placement reads.
        view->layout()->invalidate();
        view->layout()->activate();
    }
    connect(view, &UpdateView::skipSelected, this, &ManagerController::viewSkipSelected);
    connect(view, &UpdateView::laterSelected, this, &ManagerController::viewLaterSelected);
    connect(view, &UpdateView::installSelected, this, &ManagerController::viewDownloadSelected);
    placeOverMainWindow(view);
    // The feed answers whenever it does, under whatever the user is pressing or typing.
    Gui::ArrivalGuard::hold(view);
    UnaskedWindow::show(view);
}

void ManagerController::managerUpdateFailed(Manager::Error error, const QString &description)
{
    updateFailed(error, description, false);
}

void ManagerController::updateFailed(Manager::Error error, const QString &description,
                                     bool silentCheck)
{
    if (silentCheck)
        return; // the Manager has logged it; nobody asked
    releaseDownloadView();
    releaseUpdateView();
    if (error == Manager::CancelError)
        return;
    if (error == Manager::NetworkError && mManager->isOffline()) {
        showMessageBox(tr("You're offline"),
                       tr("%1 runs offline and doesn't connect to the network, so it can't "
                          "check for updates.")
                           .arg(mManager->appName()),
                       QString());
        return;
    }
    QString errorLine = QStringLiteral("error %1").arg(static_cast<int>(error));
    if (!description.isEmpty())
        errorLine += QLatin1String(", ") + description;
    showFailureNotice(mSiteUrl, mSupportUrl, errorLine);
}

void ManagerController::managerDownloadProgress(qlonglong received, qlonglong total)
{
    if (mDownloadView)
        mDownloadView->showDownloadProgress(received, total);
}

void ManagerController::managerDownloadCompleted()
{
    if (mDownloadView)
        mDownloadView->showDownloadCompleted();
}

void ManagerController::managerExtractProgress(int completeness)
{
    if (mDownloadView)
        mDownloadView->showExtracting(completeness);
}

void ManagerController::managerExtractCompleted()
{
    if (mDownloadView) {
        mDownloadView->showReadyToInstall();
        // The question comes with the extraction's end, not with the user's input.
        Gui::ArrivalGuard::hold(mDownloadView);
        UnaskedWindow::cameAnew(mDownloadView);
    }
}

void ManagerController::viewSkipSelected()
{
    mManager->skip();
    releaseUpdateView();
}

void ManagerController::viewLaterSelected()
{
    mManager->later();
    releaseUpdateView();
}

void ManagerController::viewDownloadSelected(bool manual, const QString &manualUrl)
{
    if (manual) {
        if (mUpdateView)
            mUpdateView->hide();
        releaseDownloadView();
        // The address comes from the feed: only a web page is handed to the desktop.
        const QUrl url = Base::webAddressFromNetwork(manualUrl);
        if (!url.isEmpty())
            QDesktopServices::openUrl(url);
        else
            mLogger.warning("download page not opened, not a web address: " + manualUrl);
        releaseUpdateView();
        return;
    }
    if (!mManager->hasOffer()) {
        // A check in the background found the offer withdrawn, or failed and dropped it.
        mLogger.warning("download not started: the offer is no longer held");
        if (mUpdateView)
            mUpdateView->showNoLongerOffered();
        return;
    }
    // A check running on top of the offer is let go for it.
    mManager->download();
    // Otherwise it failed at once: the failure notice says why and releases the offer.
    if (mManager->state() != Manager::DownloadingState)
        return;
    if (mUpdateView)
        mUpdateView->hide();
    auto *view = new DownloadView(true);
    setDownloadView(view);
    view->showDownloadProgress(0, 0);
    placeOverMainWindow(view);
    // It turns into the ready-to-install question by itself.
    Gui::keepAboveMainWindow(view);
    view->show();
    releaseUpdateView();
}

void ManagerController::viewInstallSelected()
{
    releaseDownloadView();
    releaseUpdateView();
    mManager->install();
}

void ManagerController::viewCancelSelected()
{
    // A check ends at once, and its window with it.
    const bool checking = mManager->state() == Manager::CheckingState;
    mManager->cancel();
    if (checking)
        releaseDownloadView();
}

void ManagerController::timerTimeout()
{
    mStartingSilentCheck = true;
    mManager->check(true);
    mStartingSilentCheck = false;
}

void ManagerController::followState()
{
    const Manager::State state = mManager->state();
    if (state == Manager::CheckingState) {
        mSilentCheck = mStartingSilentCheck;
    } else if (mLastState == Manager::CheckingState && state == Manager::NoUpdateState
               && mSilentCheck) {
        // A failure ending this check is emitted right after, in the same call; anything
        // reported on a later turn is not this check's, nor is the failure of a download that
        // took the offer from under the check.
        mCheckEndedSilently = true;
        QMetaObject::invokeMethod(
            this, [this] { mCheckEndedSilently = false; }, Qt::QueuedConnection);
    }
    mLastState = state;
}

void ManagerController::setDownloadView(DownloadView *view)
{
    releaseDownloadView();
    mDownloadView = view;
    // Whatever it shows, Cancel and, once it asks, "Install and Relaunch" are heard.
    connect(view, &DownloadView::installSelected, this, &ManagerController::viewInstallSelected);
    connect(view, &DownloadView::cancelSelected, this, &ManagerController::viewCancelSelected);
}

void ManagerController::releaseDownloadView()
{
    if (DownloadView *view = std::exchange(mDownloadView, nullptr))
        retire(view);
}

void ManagerController::releaseUpdateView()
{
    if (UpdateView *view = std::exchange(mUpdateView, nullptr))
        retire(view);
}

void ManagerController::retire(QDialog *dialog)
{
    // The dialog may be in the middle of emitting the signal that brought us here.
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
    mRetired.removeAll(QPointer<QDialog>());
    mRetired.append(dialog);
}

} // namespace SoftwareUpdate
