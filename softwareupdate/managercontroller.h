#pragma once

#include "base/classlogger.h"
#include "softwareupdate/manager.h"
#include "softwareupdate/softwareupdatechannel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class QDialog;
class QTimer;

namespace SoftwareUpdate {

class DownloadView;
class UpdateView;

// Shows what the Manager reports: the progress dialog of a check the user asked for, the
// offer, the up-to-date notice and the failure notice; forwards skip, later, download,
// install and cancel. A download window shows only while the Manager downloads: Install Update
// on an offer the Manager no longer holds leaves the offer open, saying so. Cancel or Escape
// on a check's window closes it at once. Checks silently 10 s after construction and every
// 3 hours; a failure of such a check is left to the Manager's log. Owns its dialogs (top-level, no
// parent) and retires them with deleteLater, so a dialog may be released from inside its own
// signal. The offer, the notices and the ready-to-install question come by themselves, whenever the
// network or the extraction ends: each takes no input for its first moment (Gui::ArrivalGuard),
// and they take no keyboard until the user turns to them (UnaskedWindow). Its windows stay above
// the main window. A notice returns at once; its answer acts when the user gives it. Keeps the
// Manager alive. GUI thread only.
class ManagerController : public QObject
{
    Q_OBJECT
public:
    ManagerController(QSharedPointer<Manager> manager, const QString &siteUrl,
                      const QString &supportUrl, QObject *parent = nullptr);
    ~ManagerController() override;

public slots:
    void managerStateChanged();
    void managerCheckStarted();
    void managerUpdateNotAvailable();
    void managerUpdateAvailable(const SoftwareUpdate::Patch &patch);
    void managerUpdateFailed(SoftwareUpdate::Manager::Error error, const QString &description);
    void managerDownloadProgress(qlonglong received, qlonglong total);
    void managerDownloadCompleted();
    void managerExtractProgress(int completeness);
    void managerExtractCompleted();

    void viewSkipSelected();
    void viewLaterSelected();
    void viewDownloadSelected(bool manual, const QString &manualUrl);
    void viewInstallSelected();
    void viewCancelSelected();

    void timerTimeout();

private:
    void followState();
    void updateFailed(Manager::Error error, const QString &description, bool silentCheck);
    void setDownloadView(DownloadView *view);
    void releaseDownloadView();
    void releaseUpdateView();
    void retire(QDialog *dialog);

    // Immutable after construction.
    const QSharedPointer<Manager> mManager;
    const QString mSiteUrl;
    const QString mSupportUrl;
    // Children of this controller.
    QTimer *mTimer;
    QTimer *mFirstCheckTimer;

    // Top-level dialogs owned here; retired ones wait for their deleteLater, or for the
    // destructor when no event loop runs again.
    DownloadView *mDownloadView = nullptr;
    UpdateView *mUpdateView = nullptr;
    QList<QPointer<QDialog>> mRetired;

    // Whether the running or just finished check is one this controller started silently.
    bool mStartingSilentCheck = false;
    bool mSilentCheck = false;
    bool mCheckEndedSilently = false;
    Manager::State mLastState;

    Base::Logger<SoftwareUpdateChannel, ManagerController, false, true> mLogger;
};

} // namespace SoftwareUpdate
