#include "softwareupdate/installercontroller.h"

#include "softwareupdate/downloadview.h"
#include "softwareupdate/failurenotice.h"
#include "softwareupdate/setasidenotice.h"

#include <utility>

namespace SoftwareUpdate {

InstallerController::InstallerController(QSharedPointer<Installer> installer,
                                         const QString &siteUrl, const QString &supportUrl,
                                         QObject *parent)
    : QObject(parent)
    , mInstaller(std::move(installer))
    , mSiteUrl(siteUrl)
    , mSupportUrl(supportUrl)
{
    connect(mInstaller.data(), &Installer::started, this, &InstallerController::installerStarted);
    connect(mInstaller.data(), &Installer::completed, this,
            &InstallerController::installerCompleted);
    connect(mInstaller.data(), &Installer::failed, this, &InstallerController::installerFailed);
    connect(mInstaller.data(), &Installer::quitRequested, this,
            &InstallerController::installerQuitRequested);
}

InstallerController::~InstallerController()
{
    mInstaller->disconnect(this);
    delete std::exchange(mDownloadView, nullptr);
    for (const QPointer<DownloadView> &view : std::as_const(mRetired))
        delete view.data();
}

void InstallerController::installerStarted()
{
    releaseDownloadView();
    // Nothing listens to its Cancel: an install cannot be stopped half way.
    mDownloadView = new DownloadView(true);
    mDownloadView->showInstalling();
    mDownloadView->show();
}

void InstallerController::installerCompleted(const QString &setAside)
{
    releaseDownloadView();
    if (setAside.isEmpty())
        return;
    mNoticeOpen = true;
    showSetAsideNotice(setAside, noticeClosed());
}

void InstallerController::installerFailed(Installer::Error error, const QString &description)
{
    releaseDownloadView();
    // Without a hand-off from our own updater nobody here asked for an install, and an old
    // copy left behind comes after a completed install: the Installer's log is the report.
    if (error == Installer::CancelError || error == Installer::HandOffError
        || error == Installer::RemoveDirectoryError)
        return;
    QString errorLine = QStringLiteral("Error %1").arg(int(error));
    if (!description.isEmpty())
        errorLine += QLatin1String(", ") + description;
    mNoticeOpen = true;
    showFailureNotice(mSiteUrl, mSupportUrl, errorLine, noticeClosed());
}

std::function<void()> InstallerController::noticeClosed()
{
    // The notice returns at once; the process ends once the user has read it.
    return [self = QPointer<InstallerController>(this)] {
        if (!self)
            return;
        self->mNoticeOpen = false;
        if (std::exchange(self->mQuitWaiting, false))
            emit self->quitRequested();
    };
}

void InstallerController::installerQuitRequested()
{
    if (mNoticeOpen)
        mQuitWaiting = true;
    else
        emit quitRequested();
}

void InstallerController::releaseDownloadView()
{
    DownloadView *view = std::exchange(mDownloadView, nullptr);
    if (!view)
        return;
    view->hide();
    view->deleteLater();
    mRetired.removeAll(QPointer<DownloadView>());
    mRetired.append(view);
}

} // namespace SoftwareUpdate
