#pragma once

#include "softwareupdate/installer.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>

namespace SoftwareUpdate {

class DownloadView;

// Shows installer mode on screen: the "Installing..." dialog while the copy runs, and the
// failure notice (modal, a nested event loop) when it fails; a start without the updater's
// hand-off shows nothing. The dialog is top-level, owned
// here and retired with deleteLater. Keeps the Installer alive. GUI thread only.
class InstallerController : public QObject
{
    Q_OBJECT
public:
    InstallerController(QSharedPointer<Installer> installer, const QString &siteUrl,
                        const QString &supportUrl, QObject *parent = nullptr);
    ~InstallerController() override;

public slots:
    void installerStarted();
    void installerCompleted();
    // The failure notice names `description`, the cause, after the code.
    void installerFailed(SoftwareUpdate::Installer::Error error,
                         const QString &description = QString());

private:
    void releaseDownloadView();

    // Immutable after construction.
    const QSharedPointer<Installer> mInstaller;
    const QString mSiteUrl;
    const QString mSupportUrl;

    DownloadView *mDownloadView = nullptr;
    // Waits for its deleteLater, or for the destructor when no event loop runs again.
    QList<QPointer<DownloadView>> mRetired;
};

} // namespace SoftwareUpdate
