#pragma once

#include "base/classlogger.h"
#include "softwareupdate/patch.h"
#include "softwareupdate/softwareupdatechannel.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>

namespace vantel::http {
class HttpApplicationContext;
class HttpRequestsPool;
struct HttpSimpleResponse;
} // namespace vantel::http

namespace SoftwareUpdate {

class ManagerTesting;

// The updater: checks the appcast, holds the offer and the user's choices about it, and
// reports every failure once (log, "Update"/"Failed" analytics event, reset, updateFailed).
// Lives in the GUI thread; every call and signal is on that thread. Responses from the
// network come back through queued calls that a destroyed Manager never sees.
class Manager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appId READ appId CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(bool autoUpdateAvailable READ autoUpdateAvailable WRITE setAutoUpdateAvailable
                   NOTIFY autoUpdateAvailableChanged)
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
    enum ShellBehavior { CallOnDestructor = 0, CallOnQuit = 1 };
    Q_ENUM(ShellBehavior)

    // Reads "SoftwareUpdate/autoUpdate" and removes the data folder an earlier run left;
    // emits nothing. `appCast` is the feed's address. The context is copied; the pool is
    // kept for the Manager's life and must not be null for check.
    Manager(const QString &appId, const QString &appName, const QString &appVersion,
            const QString &appCast, const vantel::http::HttpApplicationContext &httpContext,
            QSharedPointer<vantel::http::HttpRequestsPool> requestsPool,
            QObject *parent = nullptr);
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
    [[nodiscard]] ShellBehavior shellBehavior() const;
    void setShellBehavior(ShellBehavior behavior);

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
    // dropped. Needs an offer with a version.
    void skip();
    // The user decides later: a version skipped earlier is forgotten; the offer stays.
    void later();
    // Nothing to download on this platform: changes nothing.
    void download();
    // A check in flight then ends with CancelError when its response arrives.
    void cancel();

private:
    friend class ManagerTesting;

    // False when no check may start now; otherwise the Manager is in CheckingState.
    bool beginCheck(bool silent);
    void onCheckFinished(bool silent, const vantel::http::HttpSimpleResponse &response);
    void parseAppcast(const QByteArray &body, bool silent);
    void offer(const Patch &patch, bool silent);
    [[nodiscard]] bool hasPendingOffer() const;
    void download(bool automatic);
    void fail(Error error, const QString &description);
    void reset();
    void setState(State state);

    // Immutable after construction.
    const QString mAppId;
    const QString mAppName;
    const QString mAppVersion;
    const QString mAppCast;
    // Kept for a download step; nothing reads it on this platform.
    const std::unique_ptr<vantel::http::HttpApplicationContext> mHttpContext;
    const QSharedPointer<vantel::http::HttpRequestsPool> mRequestsPool;

    // GUI thread only.
    QString mPlatform;
    bool mAutoUpdateAvailable = true;
    bool mAutoUpdateEnabled = false;
    bool mBetaAccessEnabled = false;
    State mState = NoUpdateState;
    ShellBehavior mShellBehavior = CallOnDestructor;
    Patch mPatch;
    Base::Logger<SoftwareUpdateChannel, Manager, false, true> mLogger;

    // Set by cancel, cleared by check; read by the check's response and by extractions on
    // their own threads.
    std::atomic<bool> mCancelRequested{false};
};

} // namespace SoftwareUpdate

Q_DECLARE_METATYPE(SoftwareUpdate::Manager::Error)
