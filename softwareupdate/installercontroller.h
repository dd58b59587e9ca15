#pragma once

#include "softwareupdate/installer.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <functional>

namespace SoftwareUpdate {

class DownloadView;

// Shows installer mode on screen: the "Installing..." dialog while the copy runs, and the
// failure notice when it fails, or a notice naming the folders a completed install set aside;
// passes the Installer's quitRequested on, once the notice is
// answered when one is open; a start without the updater's
// hand-off shows nothing. The dialog is top-level, owned
// here and retired with deleteLater. Keeps the Installer alive. GUI thread only.
class InstallerController : public QObject
{
    Q_OBJECT
public:
    InstallerController(QSharedPointer<Installer> installer, const QString &siteUrl,
                        const QString &supportUrl, QObject *parent = nullptr);
    ~InstallerController() override;

signals:
    // The Installer asked to quit, and no failure notice waits for the user.
    void quitRequested();

public slots:
    void installerStarted();
    // With folders set aside (Installer::completed), a notice names them.
    void installerCompleted(const QString &setAside = QString());
    // The failure notice names `description`, the cause, after the code.
    void installerFailed(SoftwareUpdate::Installer::Error error,
                         const QString &description = QString());

private:
    void releaseDownloadView();
    void installerQuitRequested();
    // What runs once an open notice is closed: the quit asked for meanwhile goes on.
    [[nodiscard]] std::function<void()> noticeClosed();

    // Immutable after construction.
    const QSharedPointer<Installer> mInstaller;
    const QString mSiteUrl;
    const QString mSupportUrl;

    DownloadView *mDownloadView = nullptr;
    // The failure notice is open; the Installer asked to quit meanwhile.
    bool mNoticeOpen = false;
    bool mQuitWaiting = false;
    // Waits for its deleteLater, or for the destructor when no event loop runs again.
    QList<QPointer<DownloadView>> mRetired;
};

} // namespace SoftwareUpdate
