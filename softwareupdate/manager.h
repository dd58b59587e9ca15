#pragma once

#include "base/classlogger.h"
#include "softwareupdate/patch.h"
#include "softwareupdate/softwareupdatechannel.h"
#include "softwareupdate/updatedownload.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantel::http {
class HttpApplicationContext;
class HttpRequestsPool;
struct HttpSimpleResponse;
} // namespace vantel::http

namespace vantel::archive {
class ExtractDelegate;
}


namespace SoftwareUpdate {

struct AppcastOutcome;
struct AppcastRules;
class ManagerTesting;
class UpdateExtraction;

// The updater: checks the appcast, holds the offer and the user's choices about it, unpacks
// an update and hands it to installer mode, and reports every failure once (log,
// "Update"/"Failed" analytics event, reset, updateFailed). Lives in the GUI thread; every
// call and signal is on that thread. Responses from the network and from extractions come
// back through queued calls and events that a destroyed Manager never sees.
//
// An update's road: an offer (UpdateAvailableState); download (DownloadingState,
// downloadProgress..., downloadCompleted) of its archive into the data folder; decompress
// (ExtractingState, extractProgress...), which checks the archive's SHA-256 and unpacks it,
// ReadyState and extractCompleted; install (InstallingState): the hand-off record is written,
// the install command prepared and quitRequested emitted; the shell quits and the command
// starts by shellBehavior, at aboutToQuit unless told otherwise. A failure on the way ends in
// NoUpdateState with updateFailed, and the data folder (archive, unpacked copy) is removed.
class Manager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appId READ appId CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(bool autoUpdateAvailable READ autoUpdateAvailable WRITE setAutoUpdateAvailable NOTIFY
                   autoUpdateAvailableChanged)
    Q_PROPERTY(bool autoUpdateEnabled READ autoUpdateEnabled WRITE setAutoUpdateEnabled NOTIFY
                   autoUpdateEnabledChanged)
    Q_PROPERTY(bool betaAccessEnabled READ betaAccessEnabled WRITE setBetaAccessEnabled NOTIFY
                   betaAccessEnabledChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum State {
        NoUpdateState = 0,
        CheckingState = 1,
        UpdateAvailableState = 2,
        DownloadingState = 3,
        ExtractingState = 4,
        ReadyState = 5,
        InstallingState = 6
    };
    Q_ENUM(State)
    enum Error {
        CancelError = 0,
        NetworkError = 1,
        ParseError = 2,
        AutoUrlError = 3,
        FileSystemError = 4,
        DecompressError = 5,
        NoAdminRightsError = 6,
        CorrectPermissionsError = 7,
        ShellError = 8,
        PatchFormatError = 9
    };
    Q_ENUM(Error)
    // When a prepared install command starts.
    enum ShellBehavior { CallOnDestructor = 0, CallOnQuit = 1 };
    Q_ENUM(ShellBehavior)

    // Reads "SoftwareUpdate/autoUpdate" and removes the data folder an earlier run left;
    // emits nothing. `appCast` is the feed's address. The context is copied; the pool is
    // kept for the Manager's life and must not be null for check.
    Manager(const QString &appId, const QString &appName, const QString &appVersion,
            const QString &appCast, const vantel::http::HttpApplicationContext &httpContext,
            QSharedPointer<vantel::http::HttpRequestsPool> requestsPool, QObject *parent = nullptr);
    ~Manager() override;

    [[nodiscard]] QString appId() const;
    [[nodiscard]] QString appName() const;
    [[nodiscard]] QString appVersion() const;

    // Whether an automatic update may be offered at all; not stored.
    [[nodiscard]] bool autoUpdateAvailable() const;
    void setAutoUpdateAvailable(bool available);
    // The user's choice, stored in "SoftwareUpdate/autoUpdate".
    [[nodiscard]] bool autoUpdateEnabled() const;
    void setAutoUpdateEnabled(bool enabled);
    // Whether beta versions of the feed count; not stored here.
    [[nodiscard]] bool betaAccessEnabled() const;
    void setBetaAccessEnabled(bool enabled);
    [[nodiscard]] State state() const;

    // The platform string compared with the feed's; Base::Platform::platform() at first.
    [[nodiscard]] QString platform() const;
    void setPlatform(const QString &platform);
    // The current offer; a default Patch when there is none. Kept while a re-check runs.
    [[nodiscard]] const Patch &patch() const;
    // Whether an offer is held: in UpdateAvailableState, or in CheckingState on top of one.
    [[nodiscard]] bool hasOffer() const;

    // CallOnQuit at first: the command starts when the application emits aboutToQuit.
    // CallOnDestructor starts it from the destructor instead, where a command that cannot
    // start is only logged (nothing is signalled from a half-destroyed object).
    [[nodiscard]] ShellBehavior shellBehavior() const;
    void setShellBehavior(ShellBehavior behavior);

    // True when there is no feed to check: the application runs offline. A check the user
    // asked for then fails with NetworkError and the description "offline".
    [[nodiscard]] bool isOffline() const;

    // The downloaded archive of the current offer, which decompress unpacks: set by a
    // finished download, or by whoever fetched the archive otherwise. Cleared by every
    // reset.
    [[nodiscard]] QString archivePath() const;
    void setArchivePath(const QString &path);
    // The folder the last extraction made; empty until one succeeded, and after a reset.
    [[nodiscard]] QString updateDirectory() const;

    // Unpacks archivePath into a new folder beside it, after checking that its SHA-256 is
    // the offer's. ExtractingState, extractProgress (not with `automatic`), then ReadyState
    // and extractCompleted; with `automatic` it goes straight on to install(true) instead.
    // Failures, each reported once through updateFailed: NoAdminRightsError (the
    // application folder is write-protected), FileSystemError (no output folder),
    // DecompressError (the offer names no digest or another one, or the archive is broken;
    // the description says which), CancelError (cancel). A failed extraction's folder is
    // removed. Any state; an extraction still running is dropped without a report.
    void decompress(bool automatic);
    // Prepares the install command for updateDirectory (only in ReadyState, else nothing):
    // InstallingState, the "Update"/"Requested" event, the hand-off record for installer
    // mode, then quitRequested unless `noLaunch`. The update must hold "<appId>/<appId>.sh"
    // (else PatchFormatError). With `noLaunch` the installed copy is not started afterwards
    // and nothing is emitted: the command waits for the application's own end.
    void install(bool noLaunch);

    // Whether this process may not write the application folder (ApplicationFolder).
    [[nodiscard]] static bool isWriteProtected();
    // "SoftwareUpdate" in the writable application data location; empty when there is
    // no such location. Not created here.
    [[nodiscard]] static QString dataDirectory();

signals:
    void autoUpdateAvailableChanged();
    void autoUpdateEnabledChanged();
    void betaAccessEnabledChanged();
    void stateChanged();
    void checkStarted();
    void updateNotAvailable();
    void updateAvailable(const SoftwareUpdate::Patch &patch);
    void updateFailed(SoftwareUpdate::Manager::Error error, const QString &description);
    void downloadProgress(qlonglong received, qlonglong total);
    void downloadCompleted();
    void extractProgress(int completeness);
    void extractCompleted();
    void quitRequested();

public slots:
    // Fetches the appcast through the request pool; only in NoUpdateState and
    // UpdateAvailableState. A silent check (not asked for by the user) honours the skipped
    // version and reports network failures and "no update" only in the log.
    void check(bool silent);
    void check();
    // The user will not take the offered version: it is stored as skipped and the offer
    // dropped; a check running on top of it goes on. Needs an offer with a version.
    void skip();
    // The user decides later: a version skipped earlier is forgotten; the offer, and a check
    // running on top of it, stay.
    void later();
    // Downloads the offered archive (only while an offer is held, hasOffer, and is not manual;
    // else nothing), then unpacks it (decompress(false)). A check running on top of the offer
    // is let go: its answer is never heard. Failures: NetworkError (refused, time-out, an
    // error status, a cut body), FileSystemError (no data folder, the archive cannot be
    // written), CancelError (cancel); the partial file is removed.
    void download();
    // The user's install choice: install(false).
    void install();
    // A running check ends now and its answer is never heard: back in UpdateAvailableState
    // when it ran on top of an offer, which stays, else with CancelError. A running download
    // stops at once and a running extraction within its current entry, each ending with
    // CancelError.
    void cancel();

protected slots:
    // The quit is decided (Base::Application::quitDecided, at the latest aboutToQuit): a
    // download, digest check or extraction under way stops now, without a report, and a feed
    // being read is not heard; a prepared install command still starts at aboutToQuit.
    void stopForQuit();
    // Under CallOnQuit, starts the prepared install command, once. A command that cannot
    // start (the application folder is write-protected: no elevation here) fails with
    // ShellError; its "Failed" event is sent synchronously, as the process is about to end.
    void applicationAboutToQuit();

private:
    friend class ManagerTesting;

    // False when no check may start now; otherwise the Manager is in CheckingState.
    bool beginCheck(bool silent);
    void onCheckFinished(bool silent, const vantel::http::HttpSimpleResponse &response);
    // Reads the feed on a worker of the global thread pool; onAppcastRead takes the outcome.
    void parseAppcast(const QByteArray &body, bool silent);
    void onAppcastRead(const AppcastOutcome &outcome, const QByteArray &body, bool silent);
    // The check under way, its request or its feed's reading, is not heard from now on.
    void dropCheck();
    void offer(const Patch &patch, bool silent);
    void download(bool automatic);
    void onDownloadProgress(qlonglong received, qlonglong total);
    void onDownloadFinished(int outcome, const QString &description, bool automatic);
    void dropDownload();
    void onExtractionFinished(int outcome, const QString &description, bool automatic);
    void dropExtraction();
    void installUpdate(const QString &directory, bool noLaunch);
    // False when the command did not start; `report` sends a failure through fail.
    bool runShellCommand(bool report);
    void fail(Error error, const QString &description, bool sendAtOnce = false);
    // Stops the download and the extraction under way; the state stays.
    void stopJobs();
    void reset();
    static void removeDataDirectory();
    void setState(State state);

    // Immutable after construction.
    const QString mAppId;
    const QString mAppName;
    const QString mAppVersion;
    const QString mAppCast;
    // The downloads' network context.
    const std::unique_ptr<vantel::http::HttpApplicationContext> mHttpContext;
    const QSharedPointer<vantel::http::HttpRequestsPool> mRequestsPool;

    // GUI thread only.
    QString mPlatform;
    bool mAutoUpdateAvailable = true;
    bool mAutoUpdateEnabled = false;
    bool mBetaAccessEnabled = false;
    State mState = NoUpdateState;
    ShellBehavior mShellBehavior = CallOnQuit;
    Patch mPatch;
    QString mArchivePath;
    QString mUpdateDirectory;
    // The install command: a program and its arguments, no shell between them.
    QString mShellProgram;
    QStringList mShellArguments;
    // The running download, a child of the Manager; null when none runs.
    UpdateDownload *mDownload = nullptr;
    // The last download progress written to the log, in percent; -1 for none yet.
    int mLoggedProgress = -1;
    // The running extraction, a child of the Manager; null when none runs.
    UpdateExtraction *mExtraction = nullptr;
    // Whether a feed is being read on the pool. A check's answer and its reading are heard only
    // while the generation they started in is still the current one (dropCheck).
    bool mReading = false;
    quint64 mCheckGeneration = 0;
    // How long the network may keep a check or a download; shorter in tests. The feed is
    // at most 1 MiB: a server that trickles it ends the check at the deadline. A download
    // fails below the rate over a whole window.
    std::chrono::milliseconds mCheckDeadline{60000};
    std::uint64_t mSlowRate = UpdateDownload::defaultSlowRate;
    std::chrono::milliseconds mSlowWindow = UpdateDownload::defaultSlowWindow;
    // Stands in for readAppcast (tests).
    std::function<AppcastOutcome(const QByteArray &, const AppcastRules &)> mAppcastReaderForTesting;
    // Stands in for the archive front ends (tests).
    std::function<int(vantel::archive::ExtractDelegate &, const std::string &, const std::string &)>
        mExtractorForTesting;
    Base::Logger<SoftwareUpdateChannel, Manager, false, true> mLogger;
};

} // namespace SoftwareUpdate

Q_DECLARE_METATYPE(SoftwareUpdate::Manager::Error)
