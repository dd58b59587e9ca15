/*
 * Drives an application update from the feed to the install command. check sends the feed request
 * through the pool, parseAppcast reads the answer on a feed job, and offer either reports the
 * patch or downloads it at once. A finished download leads to decompress, and a finished
 * extraction leads to ReadyState and install, which prepares a shell command that runs at quit or
 * in the destructor. Every failure passes through fail, which logs, records an analytics event,
 * resets all state and removes the data folder before emitting updateFailed. Stale answers are
 * filtered by mCheckGeneration, and jobs are let go through dropJob so their late signals go
 * unheard.
 */
#include "softwareupdate/manager.h"

#include "base/application.h"
#include "base/boundedxml.h"
#include "base/dispatch.h"
#include "base/filesystem.h"
#include "base/platform.h"
#include "base/shell.h"
#include "feedback/analytics.h"
#include "feedback/feedjob.h"
#include "http/http_application_context.h"
#include "http/http_records.h"
#include "http/http_requests_pool.h"
#include "softwareupdate/appcast.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/handoff.h"
#include "softwareupdate/parameters.h"
#include "softwareupdate/updatedownload.h"
#include "softwareupdate/updateextraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/verb.hpp>

#include <utility>

namespace SoftwareUpdate {

namespace {

// Read in the constructor, false when absent, and written by setAutoUpdateEnabled in the default
// QSettings.
const QString autoUpdateKey = QStringLiteral("SoftwareUpdate/autoUpdate");
// Written by skip with the offered version and emptied by later; only silent checks read it.
const QString skipVersionKey = QStringLiteral("SoftwareUpdate/skipVersion");

// Stops a running download or extraction and lets it go. It may be the sender of the signal
// being handled: deleted on a later turn, silent from now on.
template <class Job>
void dropJob(Job *&job, QObject *receiver)
{
    // A null job makes the call a no-op, so dropping twice, as reset and the destructor may do,
    // does nothing more.
    if (!job)
        return;
    // Disconnecting before cancel keeps the job's finished signal, if the cancel raises one, from
    // reaching the Manager's handlers.
    job->disconnect(receiver);
    job->cancel();
    // deleteLater rather than delete, because the job may still be inside its own emit when this
    // runs.
    job->deleteLater();
    // Nulling the caller's pointer is what tells the rest of the Manager that no job runs.
    job = nullptr;
}

} // namespace

// The HTTP context is copied into an owned object that the downloads use. The platform starts from
// Base::Platform::platform() and may be replaced by setPlatform before a check.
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
    mLogger.info("appId=" + appId + ", appName=" + appName + ", appVersion=" + appVersion
                 + ", appCast=" + appCast);
    mAutoUpdateEnabled = QSettings().value(autoUpdateKey, false).toBool();
    // This connection is what starts a prepared install command under CallOnQuit; the destructor
    // removes it again.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &Manager::applicationAboutToQuit);
    // The network stops there too: nothing of the update's work is of use once the user leaves.
    if (Base::Application *application = Base::Application::instance())
        connect(application, &Base::Application::quitDecided, this, &Manager::stopForQuit);
    // The state is already NoUpdateState, so reset emits nothing here; its effect is to clear the
    // fields and remove a data folder left by an earlier run.
    reset();
}

Manager::~Manager()
{
    if (mDownload || mExtraction)
        mLogger.info("the Manager goes: the update's work stops");
    // The jobs are cancelled first; then dropDownload disconnects the download and schedules its
    // deletion, while the extraction is only cancelled here.
    stopJobs();
    dropDownload();
    disconnect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
               &Manager::applicationAboutToQuit);
    // Nothing is signalled from here: the listeners may be half gone themselves.
    if (mShellBehavior == CallOnDestructor)
        runShellCommand(false);
    // Only an install handed over needs the archive, the unpacked copy and the record.
    if (mState != InstallingState)
        removeDataDirectory();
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

// Read only by offer, which needs it together with autoUpdateEnabled before it downloads without
// asking.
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
    // Stored before the signal, so a slot that reads QSettings already sees the new choice.
    QSettings().setValue(autoUpdateKey, enabled);
    emit autoUpdateEnabledChanged();
}

bool Manager::betaAccessEnabled() const
{
    return mBetaAccessEnabled;
}

// Takes effect at the next parseAppcast, which copies it into the rules; an offer already held
// stays as it is.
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

// Copied into the rules only when a feed is read, so a change during a reading counts from the
// next check.
void Manager::setPlatform(const QString &platform)
{
    mPlatform = platform;
}

const Patch &Manager::patch() const
{
    return mPatch;
}

bool Manager::hasOffer() const
{
    // The patch is compared with a default Patch: in CheckingState after skip cleared it, this is
    // false although the state has not changed.
    return (mState == UpdateAvailableState || mState == CheckingState) && mPatch != Patch();
}

Manager::ShellBehavior Manager::shellBehavior() const
{
    return mShellBehavior;
}

void Manager::setShellBehavior(ShellBehavior behavior)
{
    mShellBehavior = behavior;
}

bool Manager::isOffline() const
{
    return mAppCast.isEmpty();
}

QString Manager::archivePath() const
{
    return mArchivePath;
}

// Not checked here; decompress refuses an empty path or one that is not a regular file.
void Manager::setArchivePath(const QString &path)
{
    mArchivePath = path;
}

QString Manager::updateDirectory() const
{
    return mUpdateDirectory;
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
    // A null pool breaks the precondition; only debug builds catch it, through the assertion.
    Q_ASSERT(mRequestsPool);
    if (!beginCheck(silent))
        return;
    // Tested after beginCheck, so even an offline check passes through CheckingState and, when not
    // silent, emits checkStarted before it fails.
    if (isOffline()) {
        mLogger.info("offline: no feed to check");
        // A silent offline check goes back to NoUpdateState through reset, dropping any offer
        // held, with no report beyond stateChanged.
        if (silent)
            reset();
        else
            fail(NetworkError, QStringLiteral("offline"));
        return;
    }
    vantel::http::HttpSimpleRequest request;
    request.url = mAppCast.toStdString();
    request.method = static_cast<int>(boost::beast::http::verb::get);
    // A larger feed would be refused anyway: the download stops there.
    request.maxBodySize = std::uint64_t(Base::XmlBounds().maxBytes);
    // The deadline covers the whole transfer: 60000 ms unless a test shortens mCheckDeadline.
    request.transferTimeout = mCheckDeadline.count();
    // Captured now; any dropCheck before the answer arrives makes it stale. For example, the check
    // captures 4, cancel raises the generation to 5, and the answer is ignored.
    const quint64 generation = mCheckGeneration;
    // The response comes on the pool's thread; a Manager destroyed by then never sees it.
    mRequestsPool->performRequest(
        request, true,
        Base::Dispatch::executableInContextThread(
            this, [this, silent, generation](const vantel::http::HttpSimpleResponse &response) {
                // A check let go meanwhile (cancel, a download of the offer) is not heard.
                if (generation == mCheckGeneration)
                    onCheckFinished(silent, response);
            }));
}

void Manager::check()
{
    check(false);
}

// Only from NoUpdateState or UpdateAvailableState: a second check while one runs, or a check
// during a download, an extraction, ReadyState or an install, returns false and changes nothing.
bool Manager::beginCheck(bool silent)
{
    if (mState != NoUpdateState && mState != UpdateAvailableState)
        return false;
    mLogger.info("checking");
    setState(CheckingState);
    if (!silent)
        emit checkStarted();
    return true;
}

void Manager::onCheckFinished(bool silent, const vantel::http::HttpSimpleResponse &response)
{
    // A second guard besides the generation: an answer that arrives after the state left
    // CheckingState does nothing.
    if (mState != CheckingState)
        return;
    // A feed over the XmlBounds limit is not parsed: it goes to onAppcastRead as a refused outcome
    // with an empty body.
    if (response.error == boost::beast::http::error::body_limit) {
        mLogger.info("the feed is larger than it may be");
        onAppcastRead(AppcastOutcome::refused(), QByteArray(), silent);
        return;
    }
    if (!vantel::http::isRequestSuccessful(response)) {
        // The pool reports the open's end in openStatus. A transfer that failed after a good
        // open (the deadline, a cut body) would read there as "code 0": its own error says
        // what happened.
        const boost::system::error_code status =
            response.openStatus && response.openStatus->failed() ? *response.openStatus
                                                                  : response.error;
        mLogger.error("check failed, error code: " + QString::fromStdString(status.message()));
        // For example, a user's check that timed out fails with NetworkError and "code N" taken
        // from the transfer's own error; a silent one ends quietly.
        if (!silent) {
            fail(NetworkError, QStringLiteral("code %1").arg(status.value()));
        } else if (hasOffer()) {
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
    mLogger.info("parsing");
    AppcastRules rules;
    rules.appVersion = mAppVersion;
    rules.platform = mPlatform;
    rules.betaAccessEnabled = mBetaAccessEnabled;
    // A check the user asked for leaves skipVersion empty in the rules, so a skipped version is
    // offered again.
    if (silent)
        rules.skipVersion = QSettings().value(skipVersionKey).toString();
    // Asked here: the folder is the GUI thread's to look at.
    const bool byHand = isWriteProtected() && !Base::Shell::hasAdministratorRights();
    // The answer is computed once here and captured by value, so the feed job only ever sees a
    // constant.
    rules.mustInstallByHand = [byHand] { return byHand; };
    // readAppcast, unless a test installed its own reader.
    const auto read = mAppcastReaderForTesting ? mAppcastReaderForTesting : &readAppcast;

    // Moves the generation on, so this check has a generation of its own; mReading then marks the
    // feed reading as the check under way.
    dropCheck();
    mReading = true;
    const quint64 generation = mCheckGeneration;
    // The job gets copies of the body, the rules and the reader, and nothing of the Manager; only
    // the completion lambda touches members, and it first tests the generation.
    Feedback::runFeedJob(
        this, [body, rules, read] { return read(body, rules); }, AppcastOutcome::threw(),
        [this, generation, body, silent](const AppcastOutcome &outcome) {
            // A reading dropped meanwhile (cancel, a download of the offer, a reset) is not
            // heard.
            if (generation != mCheckGeneration)
                return;
            // A second dropCheck clears mReading and moves the generation on, so this outcome is
            // the only one heard for this check.
            dropCheck();
            onAppcastRead(outcome, body, silent);
        });
}

void Manager::onAppcastRead(const AppcastOutcome &outcome, const QByteArray &body, bool silent)
{
    switch (outcome.kind) {
    case AppcastOutcome::Unreadable: {
        // An "invalid xml data" feed is logged at info level; other unreadable feeds only at trace
        // level.
        const bool noChannel = outcome.error == QLatin1String("invalid xml data");
        mLogger.write(noChannel ? Base::Log::InfoLevel : Base::Log::TraceLevel,
                      "xml data:\n" + feedBodyForLog(body));
        fail(ParseError, outcome.error);
        return;
    }
    case AppcastOutcome::Offer:
        offer(outcome.patch, silent);
        return;
    case AppcastOutcome::NoUpdate:
        mLogger.info("no update available");
        // The feed no longer offers what may still be held from an earlier check.
        mPatch = Patch();
        setState(NoUpdateState);
        // A silent check that ends without an update emits only stateChanged.
        if (!silent)
            emit updateNotAvailable();
        return;
    }
}

void Manager::dropCheck()
{
    mReading = false;
    ++mCheckGeneration;
}

void Manager::offer(const Patch &patch, bool silent)
{
    mLogger.info("update available");
    mPatch = patch;
    setState(UpdateAvailableState);
    // All four conditions must hold for an unattended download; otherwise updateAvailable is
    // emitted even for a silent check, so a manual patch always reaches the listeners.
    if (silent && mAutoUpdateAvailable && mAutoUpdateEnabled && !patch.manual)
        download(true);
    else
        emit updateAvailable(patch);
}

void Manager::skip()
{
    if (!hasOffer() || mPatch.version.isEmpty())
        return;
    mLogger.info("skipping");
    QSettings().setValue(skipVersionKey, mPatch.version);
    if (mState == CheckingState) {
        // The running check goes on and, when silent, already passes the skipped version.
        mPatch = Patch();
        return;
    }
    // Outside a check, reset drops the offer, returns to NoUpdateState and removes the data
    // folder.
    reset();
}

void Manager::later()
{
    if (!hasOffer())
        return;
    mLogger.info("later selected");
    // An empty string is written rather than the key removed; a silent check then compares against
    // an empty skipVersion.
    QSettings().setValue(skipVersionKey, QString());
}

void Manager::download()
{
    download(false);
}

void Manager::download(bool automatic)
{
    // A manual patch, or one without an archive address, is never downloaded here, and nothing is
    // reported.
    if (!hasOffer() || mPatch.manual || mPatch.archiveUrl.isEmpty())
        return;
    if (mState == CheckingState) {
        // The user's press on the offer comes after the check was asked for: the check's
        // answer would only replace what the user has just taken.
        mLogger.info("the running check is let go for the download");
        dropCheck();
        setState(UpdateAvailableState);
    }
    mLogger.info("downloading " + mPatch.archiveUrl);
    // A previous download is let go silently before the new one starts.
    dropDownload();
    const QString directory = dataDirectory();
    // mkpath also succeeds when the folder already exists, so a data folder from an earlier step
    // is reused.
    if (directory.isEmpty() || !QDir().mkpath(directory)) {
        fail(FileSystemError, QStringLiteral("download failed: no data folder"));
        return;
    }
    setState(DownloadingState);

    UpdateDownload::Request request;
    request.url = mPatch.archiveUrl;
    // ".7z" for LzmaArchiveKind and ".zip" for any other kind; the file is always named update
    // inside the data folder, so each download uses the same path.
    const QString suffix = mPatch.archiveKind == LzmaArchiveKind ? QStringLiteral(".7z")
                                                                 : QStringLiteral(".zip");
    request.targetPath = QDir(directory).absoluteFilePath("update" + suffix);
    request.slowRate = mSlowRate;
    request.slowWindow = mSlowWindow;
    mDownload = new UpdateDownload(request, *mHttpContext, this);
    // Reset so that the first progress report is always logged.
    mLoggedProgress = -1;
    connect(mDownload, &UpdateDownload::progress, this, &Manager::onDownloadProgress);
    connect(mDownload, &UpdateDownload::finished, this,
            [this, automatic](UpdateDownload::Outcome outcome, const QString &description) {
                // The automatic flag travels through the lambda to decompress and from there to
                // install.
                onDownloadFinished(outcome, description, automatic);
            });
    mDownload->start();
}

void Manager::onDownloadProgress(qlonglong received, qlonglong total)
{
    // A line for each tenth of the way is enough to follow a download in the log.
    const int percent = total > 0 ? int(qBound<qint64>(0, received * 100 / total, 100)) : 0;
    // Example: last logged 35, now 39, and 3 equals 3, so nothing is logged; now 41, and 4
    // differs, so 41 is logged and becomes the new mark. With a total of 0 the percent stays 0.
    if (mLoggedProgress < 0 || percent / 10 != mLoggedProgress / 10) {
        mLoggedProgress = percent;
        mLogger.info(QStringLiteral("download progress: %1%").arg(percent));
    }
    emit downloadProgress(received, total);
}

void Manager::onDownloadFinished(int outcome, const QString &description, bool automatic)
{
    // Read before dropDownload, which nulls mDownload and schedules its deletion.
    const QString archive = mDownload->request().targetPath;
    dropDownload();
    switch (outcome) {
    case UpdateDownload::Downloaded:
        break;
    case UpdateDownload::Cancelled:
        fail(CancelError, QString());
        return;
    case UpdateDownload::WriteFailed:
        fail(FileSystemError, description);
        return;
    // Every other outcome counts as NetworkError with the download's own description.
    default:
        fail(NetworkError, description);
        return;
    }
    mLogger.info("download completed");
    // Set only on success, so decompress opens exactly this file.
    mArchivePath = archive;
    emit downloadCompleted();
    // Called directly: the extraction starts in the same turn as downloadCompleted.
    decompress(automatic);
}

void Manager::dropDownload()
{
    dropJob(mDownload, this);
}

void Manager::decompress(bool automatic)
{
    mLogger.info("extracting");
    dropExtraction();
    // Tested before ExtractingState is set; fail then resets from whatever state the caller was
    // in.
    if (isWriteProtected() && !Base::Shell::hasAdministratorRights()) {
        fail(NoAdminRightsError, QString());
        return;
    }
    setState(ExtractingState);

    const QFileInfo archive(mArchivePath);
    // Without an archive there would be an empty folder to make and remove again.
    if (mArchivePath.isEmpty() || !archive.isFile()) {
        fail(DecompressError, QStringLiteral("can't read the archive"));
        return;
    }
    // A new, unused name in the archive's folder, so each extraction gets its own output folder
    // and never mixes with an earlier one.
    const QString output = Base::FileSystem::generateUniqueFilePath(archive.absolutePath(),
                                                                    QString(), QString());
    mLogger.info("decompressDirectory: " + output);
    // mkdir rather than mkpath: the name must be new, and a failure here means nothing was created
    // that would need removing.
    if (output.isEmpty() || !QDir().mkdir(output)) {
        fail(FileSystemError, QStringLiteral("can't create output directory"));
        return;
    }

    UpdateExtraction::Request request;
    request.archivePath = archive.absoluteFilePath();
    request.outputDirectory = output;
    request.kind = mPatch.archiveKind;
    request.expectedSha256 = mPatch.sha256;
    request.silent = automatic;
    // A test extractor, when one is set, replaces the archive front ends inside the same
    // UpdateExtraction.
    mExtraction = mExtractorForTesting ? new UpdateExtraction(request, mExtractorForTesting, this)
                                       : new UpdateExtraction(request, this);
    connect(mExtraction, &UpdateExtraction::progress, this, &Manager::extractProgress);
    connect(mExtraction, &UpdateExtraction::finished, this,
            [this, automatic](UpdateExtraction::Outcome outcome, const QString &description) {
                onExtractionFinished(outcome, description, automatic);
            });
    mExtraction->start();
}

void Manager::onExtractionFinished(int outcome, const QString &description, bool automatic)
{
    // Read before dropExtraction nulls the pointer.
    const QString output = mExtraction->request().outputDirectory;
    dropExtraction();
    if (outcome != UpdateExtraction::Extracted) {
        // Half an update is of no use to anyone.
        QDir(output).removeRecursively();
        // A cancel is reported as CancelError; any other failure as DecompressError with the job's
        // description.
        if (outcome == UpdateExtraction::Cancelled)
            fail(CancelError, QString());
        else
            fail(DecompressError, description);
        return;
    }
    mLogger.info("extract completed");
    // Kept for install, which works only from ReadyState and with this folder.
    mUpdateDirectory = output;
    setState(ReadyState);
    // An automatic update goes straight on to install(true): the command is prepared, but nothing
    // asks the application to quit.
    if (automatic)
        install(true);
    else
        emit extractCompleted();
}

void Manager::dropExtraction()
{
    dropJob(mExtraction, this);
}

void Manager::install()
{
    install(false);
}

void Manager::install(bool noLaunch)
{
    // Anything but ReadyState is ignored, so a second install, after the first moved to
    // InstallingState, does nothing.
    if (mState != ReadyState)
        return;
    installUpdate(mUpdateDirectory, noLaunch);
}

void Manager::installUpdate(const QString &directory, bool noLaunch)
{
    mLogger.info("installing");
    mLogger.info("directory: " + directory);
    if (Feedback::Analytics::instance()) {
        Feedback::Analytics::addEvent(
            QStringLiteral("Update"), QStringLiteral("Requested"),
            QStringLiteral("From %1 to %2")
                .arg(QCoreApplication::applicationVersion(), mPatch.version),
            boost::none, true);
    }
    // Set before the command is built; a failure below still goes through fail and back to
    // NoUpdateState.
    setState(InstallingState);

    // Clears an earlier command, so a missing script leaves no command behind.
    mShellProgram.clear();
    mShellArguments.clear();
    // The update is expected in a subfolder named by the app id, with a script of the same name
    // plus ".sh" inside it.
    const QDir update(QDir(directory).absoluteFilePath(mAppId));
    const QString script = update.absoluteFilePath(mAppId + QStringLiteral(".sh"));
    const QString installDirectory = QDir(ApplicationFolder::path()).absolutePath();
    // The new copy is started by its own script; without one there is nothing to hand over.
    if (QFileInfo(script).isFile()) {
        mShellProgram = QStringLiteral("sh");
        // The arguments: the script path, then --<install option>=<application folder>, then
        // --<no-launch option>=true with noLaunch; the option names come from Parameters.
        mShellArguments << script
                        << "--" + Parameters::installOptionName() + "=" + installDirectory;
        if (noLaunch)
            mShellArguments << "--" + Parameters::noLaunchOptionName() + "=true";
    }
    mLogger.info("shell commands: " + mShellProgram + " " + mShellArguments.join(' '));
    if (mShellProgram.isEmpty()) {
        fail(PatchFormatError, QString());
        return;
    }
    // The record names the unpacked folder and the application folder; it is written before
    // quitRequested, so the quit never comes ahead of it.
    if (!HandOff::write(update.absolutePath(), installDirectory)) {
        fail(FileSystemError, QStringLiteral("can't write the install hand-off record"));
        return;
    }
    // With noLaunch nothing is emitted; the command waits for aboutToQuit or the destructor.
    if (!noLaunch)
        emit quitRequested();
}

void Manager::stopForQuit()
{
    // The job's end would report a cancel to a user who has left: it goes unheard. The folder
    // goes with the Manager.
    if (mDownload) {
        mLogger.info("the quit is decided: the download stops");
        // dropJob disconnects before it cancels, which is why no CancelError is reported here,
        // unlike with cancel.
        dropDownload();
    }
    if (mExtraction) {
        mLogger.info("the quit is decided: the archive's check and extraction stop");
        dropExtraction();
    }
    // Also cuts off a feed being read, so a late outcome cannot change the state once the quit is
    // decided.
    dropCheck();
}

void Manager::applicationAboutToQuit()
{
    // Called again in case quitDecided never came; with no jobs left, a second run only moves the
    // generation on.
    stopForQuit();
    if (mShellBehavior == CallOnQuit)
        runShellCommand(true);
}

bool Manager::runShellCommand(bool report)
{
    // No prepared command counts as success.
    if (mShellProgram.isEmpty())
        return true;
    // std::exchange empties the members before the launch, so a later call, such as the
    // destructor's after aboutToQuit, finds no command: it runs at most once.
    const QString program = std::exchange(mShellProgram, QString());
    const QStringList arguments = std::exchange(mShellArguments, QStringList());
    // Elevated mode when the application folder cannot be written, user mode otherwise; the folder
    // is asked about again at this moment.
    const int mode = isWriteProtected() ? Base::Shell::ElevatedMode : Base::Shell::UserMode;
    if (Base::Shell::executeQuiet(program, arguments, mode, false))
        return true;
    // From aboutToQuit the failure goes through fail with sendAtOnce; from the destructor it is
    // only logged.
    if (report)
        fail(ShellError, QString(), true);
    else
        mLogger.error("failed, error: " + QString::number(int(ShellError))
                      + ", description: the install command did not start");
    return false;
}

void Manager::cancel()
{
    // The jobs are cancelled but stay connected, so their finished signals still arrive and each
    // ends in CancelError through the usual handlers.
    stopJobs();
    if (mState != CheckingState)
        return;
    // The user is not kept waiting for a server that may take a minute to answer.
    dropCheck();
    mLogger.error("check cancelled");
    // A check on top of an offer just returns to UpdateAvailableState and keeps the offer;
    // otherwise the cancel is reported as a failure.
    if (hasOffer())
        setState(UpdateAvailableState);
    else
        fail(CancelError, QString());
}

void Manager::stopJobs()
{
    if (mDownload)
        mDownload->cancel();
    if (mExtraction)
        mExtraction->cancel();
}

void Manager::fail(Error error, const QString &description, bool sendAtOnce)
{
    // Example: a download with no data folder logs "failed, error: 4, description: download
    // failed: no data folder".
    const QString text = "failed, error: " + QString::number(static_cast<int>(error))
        + ", description: " + description;
    mLogger.error(text);
    if (Feedback::Analytics::instance()) {
        // sendAtOnce is passed inverted as addEvent's last argument; in this code only
        // runShellCommand passes true.
        Feedback::Analytics::addEvent(QStringLiteral("Update"), QStringLiteral("Failed"),
                                      "SoftwareUpdate::Manager: " + text, boost::none, !sendAtOnce);
    }
    // Reset comes before the signal, so a slot that reacts to updateFailed already sees
    // NoUpdateState with no patch, archive or command.
    reset();
    emit updateFailed(error, description);
}

void Manager::reset()
{
    // The jobs are cancelled and then let go; the check's generation moves on, so an answer still
    // in flight is ignored.
    stopJobs();
    dropCheck();
    dropDownload();
    dropExtraction();
    mPatch = Patch();
    mArchivePath.clear();
    mUpdateDirectory.clear();
    // A failed update never runs its command.
    mShellProgram.clear();
    mShellArguments.clear();
    setState(NoUpdateState);
    // The archive and each unpacked folder live inside the data folder, so removing it clears them
    // all.
    removeDataDirectory();
}

void Manager::removeDataDirectory()
{
    const QString directory = dataDirectory();
    // An empty path would make QDir point at the working folder; the guard keeps removeRecursively
    // away from it.
    if (!directory.isEmpty())
        QDir(directory).removeRecursively();
}

void Manager::setState(State state)
{
    // Only a real change emits stateChanged; for example, a reset from NoUpdateState emits
    // nothing.
    if (mState == state)
        return;
    mState = state;
    emit stateChanged();
}

} // namespace SoftwareUpdate
