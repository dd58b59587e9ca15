#include "softwareupdate/manager.h"

#include "base/dispatch.h"
#include "base/filesystem.h"
#include "base/platform.h"
#include "base/shell.h"
#include "feedback/analytics.h"
#include "http/http_application_context.h"
#include "http/http_records.h"
#include "http/http_requests_pool.h"
#include "softwareupdate/appcast.h"
#include "softwareupdate/applicationfolder.h"

#include <QDir>
#include <QSettings>

namespace SoftwareUpdate {

namespace {

const QString autoUpdateKey = QStringLiteral("SoftwareUpdate/autoUpdate");
const QString skipVersionKey = QStringLiteral("SoftwareUpdate/skipVersion");

// Base::Log levels.
enum LogLevel { LogTrace = 0, LogInfo = 2, LogError = 4 };

} // namespace

Manager::Manager(const QString &appId, const QString &appName, const QString &appVersion,
                 const QString &appCast, const vantel::http::HttpApplicationContext &httpContext,
                 QSharedPointer<vantel::http::HttpRequestsPool> requestsPool, QObject *parent)
    : QObject(parent)
    , mAppId(appId)
    , mAppName(appName)
    , mAppVersion(appVersion)
    , mAppCast(appCast)
    , mHttpContext(std::make_unique<vantel::http::HttpApplicationContext>(httpContext))
    , mRequestsPool(std::move(requestsPool))
    , mPlatform(Base::Platform::platform())
{
    mLogger.write(LogInfo, "appId=" + appId + ", appName=" + appName + ", appVersion=" + appVersion
                            + ", appCast=" + appCast);
    mAutoUpdateEnabled = QSettings().value(autoUpdateKey, false).toBool();
    reset();
}

Manager::~Manager()
{
    cancel();
}

QString Manager::appId() const
{
    return mAppId;
}

QString Manager::appName() const
{
    return mAppName;
}

QString Manager::appVersion() const
{
    return mAppVersion;
}

bool Manager::autoUpdateAvailable() const
{
    return mAutoUpdateAvailable;
}

void Manager::setAutoUpdateAvailable(bool available)
{
    if (mAutoUpdateAvailable == available)
        return;
    mAutoUpdateAvailable = available;
    emit autoUpdateAvailableChanged();
}

bool Manager::autoUpdateEnabled() const
{
    return mAutoUpdateEnabled;
}

void Manager::setAutoUpdateEnabled(bool enabled)
{
    if (mAutoUpdateEnabled == enabled)
        return;
    mAutoUpdateEnabled = enabled;
    QSettings().setValue(autoUpdateKey, enabled);
    emit autoUpdateEnabledChanged();
}

bool Manager::betaAccessEnabled() const
{
    return mBetaAccessEnabled;
}

void Manager::setBetaAccessEnabled(bool enabled)
{
    if (mBetaAccessEnabled == enabled)
        return;
    mBetaAccessEnabled = enabled;
    emit betaAccessEnabledChanged();
}

Manager::State Manager::state() const
{
    return mState;
}

QString Manager::platform() const
{
    return mPlatform;
}

void Manager::setPlatform(const QString &platform)
{
    mPlatform = platform;
}

const Patch &Manager::patch() const
{
    return mPatch;
}

Manager::ShellBehavior Manager::shellBehavior() const
{
    return mShellBehavior;
}

void Manager::setShellBehavior(ShellBehavior behavior)
{
    mShellBehavior = behavior;
}

bool Manager::isWriteProtected()
{
    return ApplicationFolder::isWriteProtected();
}

QString Manager::dataDirectory()
{
    const QString location = Base::FileSystem::location(QStandardPaths::AppDataLocation, true);
    // An empty location would make a relative path that reaches into the working folder.
    if (location.isEmpty())
        return QString();
    return QDir(location).absoluteFilePath(QStringLiteral("SoftwareUpdate"));
}

void Manager::check(bool silent)
{
    Q_ASSERT(mRequestsPool);
    if (!beginCheck(silent))
        return;
    vantel::http::HttpSimpleRequest request;
    request.url = mAppCast.toStdString();
    request.method = 2; // GET
    // The response comes on the pool's thread; a Manager destroyed by then never sees it.
    mRequestsPool->performRequest(
        request, true,
        Base::Dispatch::executableInContextThread(
            this, [this, silent](const vantel::http::HttpSimpleResponse &response) {
                onCheckFinished(silent, response);
            }));
}

void Manager::check()
{
    check(false);
}

bool Manager::beginCheck(bool silent)
{
    if (mState != NoUpdateState && mState != UpdateAvailableState)
        return false;
    mLogger.write(LogInfo, "checking");
    mCancelRequested.store(false);
    setState(CheckingState);
    if (!silent)
        emit checkStarted();
    return true;
}

void Manager::onCheckFinished(bool silent, const vantel::http::HttpSimpleResponse &response)
{
    if (mState != CheckingState)
        return;
    if (mCancelRequested.load()) {
        mLogger.write(LogError, "check cancelled");
        fail(CancelError, QString());
        return;
    }
    if (!vantel::http::isRequestSuccessful(response)) {
        // The pool reports what the request ended with in openStatus; without it the
        // transfer's own error stands in.
        const boost::system::error_code status = response.openStatus.value_or(response.error);
        mLogger.write(LogError, "check failed, error code: " + QString::fromStdString(status.message()));
        if (!silent) {
            fail(NetworkError, QStringLiteral("code %1").arg(status.value()));
        } else if (hasPendingOffer()) {
            // A failed background check says nothing about the offer the user still has.
            setState(UpdateAvailableState);
        } else {
            reset();
        }
        return;
    }
    parseAppcast(QByteArray::fromStdString(response.body), silent);
}

void Manager::parseAppcast(const QByteArray &body, bool silent)
{
    mLogger.write(LogInfo, "parsing");
    AppcastRules rules;
    rules.appVersion = mAppVersion;
    rules.platform = mPlatform;
    rules.betaAccessEnabled = mBetaAccessEnabled;
    if (silent)
        rules.skipVersion = QSettings().value(skipVersionKey).toString();
    rules.mustInstallByHand = [] {
        return isWriteProtected() && !Base::Shell::hasAdministratorRights();
    };
    const AppcastOutcome outcome = readAppcast(body, rules);

    switch (outcome.kind) {
    case AppcastOutcome::Unreadable: {
        const bool noChannel = outcome.error == QLatin1String("invalid xml data");
        mLogger.write(noChannel ? LogInfo : LogTrace, "xml data:\n" + feedBodyForLog(body));
        fail(ParseError, outcome.error);
        return;
    }
    case AppcastOutcome::Offer:
        offer(outcome.patch, silent);
        return;
    case AppcastOutcome::NoUpdate:
        mLogger.write(LogInfo, "no update available");
        // The feed no longer offers what may still be held from an earlier check.
        mPatch = Patch();
        setState(NoUpdateState);
        if (!silent)
            emit updateNotAvailable();
        return;
    }
}

void Manager::offer(const Patch &patch, bool silent)
{
    mLogger.write(LogInfo, "update available");
    mPatch = patch;
    setState(UpdateAvailableState);
    if (silent && mAutoUpdateAvailable && mAutoUpdateEnabled && !patch.manual)
        download(true);
    else
        emit updateAvailable(patch);
}

bool Manager::hasPendingOffer() const
{
    return (mState == UpdateAvailableState || mState == CheckingState) && mPatch != Patch();
}

void Manager::skip()
{
    if (!hasPendingOffer() || mPatch.version.isEmpty())
        return;
    mLogger.write(LogInfo, "skipping");
    QSettings().setValue(skipVersionKey, mPatch.version);
    if (mState == CheckingState) {
        // The running check goes on and, when silent, already passes the skipped version.
        mPatch = Patch();
        return;
    }
    reset();
}

void Manager::later()
{
    if (!hasPendingOffer())
        return;
    mLogger.write(LogInfo, "later selected");
    QSettings().setValue(skipVersionKey, QString());
}

void Manager::download()
{
    download(false);
}

void Manager::download(bool /*automatic*/)
{
    // Updates are fetched by hand on this platform.
}

void Manager::cancel()
{
    mCancelRequested.store(true);
}

void Manager::fail(Error error, const QString &description)
{
    const QString text = "failed, error: " + QString::number(static_cast<int>(error))
                         + ", description: " + description;
    mLogger.write(LogError, text);
    if (Feedback::Analytics::instance()) {
        Feedback::Analytics::addEvent(QStringLiteral("Update"), QStringLiteral("Failed"),
                                      "SoftwareUpdate::Manager: " + text, boost::none, true);
    }
    reset();
    emit updateFailed(error, description);
}

void Manager::reset()
{
    cancel();
    mPatch = Patch();
    setState(NoUpdateState);
    const QString directory = dataDirectory();
    if (!directory.isEmpty())
        QDir(directory).removeRecursively();
}

void Manager::setState(State state)
{
    if (mState == state)
        return;
    mState = state;
    emit stateChanged();
}

} // namespace SoftwareUpdate
