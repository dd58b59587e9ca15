/*
 * Runs installer mode. install checks the install option, takes and matches the hand-off record,
 * takes the install lock and asks refusalOf before emitting started. The copy then runs on a pool
 * thread through installCopy, and its outcome comes back as a queued call to onCopyFinished on the
 * Installer's thread, which reports it and prepares a relaunch. The relaunch command waits in
 * mShellProgram and mShellArguments and is run once, at aboutToQuit or in the destructor as
 * mShellBehavior selects. fail logs, sends an analytics event, emits failed and optionally
 * quitRequested.
 */
#include "softwareupdate/installer.h"

#include "base/dispatch.h"
#include "base/shell.h"
#include "feedback/analytics.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/handoff.h"
#include "softwareupdate/installcopy.h"
#include "softwareupdate/installlock.h"
#include "softwareupdate/installmoves.h"
#include "softwareupdate/parameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <utility>

namespace SoftwareUpdate {

namespace {

using InstallerLogger = Base::Logger<SoftwareUpdateChannel, Installer, false, true>;

// Events are dropped when there is no Analytics instance.
void sendEvent(const QString &action, const QString &label, bool async)
{
    if (Feedback::Analytics::instance())
        Feedback::Analytics::addEvent(QStringLiteral("Update"), action, label, boost::none, async);
}

// The appended slash keeps sibling prefixes apart: "/a/b" is inside "/a", "/ab" is not, and equal
// paths count as inside.
bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

Installer::Installer(QSharedPointer<Parameters> parameters, const QString &applicationUuid,
                     QObject *parent)
    : QObject(parent)
    , mParameters(std::move(parameters))
    , mApplicationUuid(applicationUuid)
{
    Q_ASSERT(mParameters);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &Installer::applicationAboutToQuit);
}

Installer::~Installer()
{
    // Disconnected first, so a quit arriving during destruction cannot run the command a second
    // time through the slot.
    disconnect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
               &Installer::applicationAboutToQuit);
    // Nothing is signalled from here: the listeners may be half gone themselves.
    if (mShellBehavior == CallOnDestructor)
        runShellCommand(false);
}

Installer::ShellBehavior Installer::shellBehavior() const
{
    return mShellBehavior;
}

void Installer::setShellBehavior(ShellBehavior behavior)
{
    mShellBehavior = behavior;
}

void Installer::setCopyDelay(std::chrono::milliseconds delay)
{
    mCopyDelay = delay;
}

void Installer::setCopyObserver(CopyObserver observer)
{
    mCopyObserver = std::move(observer);
}

void Installer::setMoveObserver(InstallMoves::MoveObserver observer)
{
    mMoveObserver = std::move(observer);
}

QString Installer::startScriptName()
{
    // baseName stops at the first dot: an executable "my.app" gives "my.sh".
    return QFileInfo(QCoreApplication::applicationFilePath()).baseName() + QStringLiteral(".sh");
}

void Installer::install()
{
    mLogger.info("install update requested");
    sendEvent(QStringLiteral("Started"), QString(), true);
    // Without the option it quits at once; failed is never emitted, only the analytics event and
    // quitRequested.
    if (!mParameters->isInstall()) {
        mLogger.error("no install parameter, quiting");
        sendEvent(QStringLiteral("Failed"),
                  QStringLiteral("SoftwareUpdate::Installer: no install parameter, quiting"),
                  false);
        emit quitRequested();
        return;
    }
    // Absolute but not yet canonical paths are passed; allows canonicalises them before comparing
    // with the record.
    const auto handOff = handOffFor(QDir(ApplicationFolder::path()).absolutePath(),
                                    QDir(mParameters->installDirectory()).absolutePath());
    if (!handOff) {
        fail(HandOffError, QString(), true);
        return;
    }
    // Canonical: a link to the installation is not what gets swapped out.
    const QString source = handOff->sourceDirectory();
    const QString target = handOff->installDirectory();
    const bool noLaunch = mParameters->isNoLaunch();
    QString lockError;
    // mLock keeps the lock for the Installer's lifetime, across the pool job.
    mLock = InstallLock::take(QFile::encodeName(target), lockError);
    if (!mLock && lockError.isEmpty()) {
        // Its outcome, and its relaunch, are the user's answer.
        mLogger.info("another installer holds " + target + ": the install is left to it");
        emit quitRequested();
        return;
    }
    // A lock that failed with an error makes that error the refusal. The old version is relaunched
    // only when its start script is still present.
    const QString refusal = mLock ? refusalOf(source, target) : lockError;
    if (!refusal.isEmpty()) {
        // The user goes on with the version that is there.
        if (!noLaunch && QFileInfo(QDir(target).filePath(startScriptName())).isFile())
            prepareRelaunch(target, false);
        fail(RefusedError, refusal, true);
        return;
    }
    emit started();

    // The job tests this guard, never the Installer itself.
    auto guard = Base::Dispatch::Detail::ContextGuard::of(this);
    // Copied on this thread so the job never reads the Installer's members.
    const auto delay = mCopyDelay;
    const CopyObserver observer = mCopyObserver;
    const InstallMoves::MoveObserver beforeMove = mMoveObserver;
    // The result comes back as a queued call, which ThreadSanitizer sees ordered after the job.
    auto finished = Base::Dispatch::executableInContextThread(
        this, [this, target, noLaunch](const InstallOutcome &outcome) {
            onCopyFinished(outcome, target, noLaunch);
        });
    Base::Dispatch::runInPool([guard, delay, source, target, observer, beforeMove, finished] {
        // The delay passes before the liveness check, so an Installer destroyed during it makes
        // the job end without copying.
        QThread::msleep(static_cast<unsigned long>(delay.count()));
        bool alive = false;
        guard->withContext([&alive](QObject *) { alive = true; });
        if (!alive)
            return;
        InstallerLogger log;
        log.info("starting");
        // What interrupted installs left beside the installation or in it, once finished.
        QStringList setAside;
        // Problems with leftovers are only logged; the copy still goes ahead.
        for (const QString &problem :
             InstallMoves::removeSettledLeftovers(QFile::encodeName(target), setAside))
            log.error("can't remove what an earlier install left: " + problem);
        for (const QString &line : std::as_const(setAside))
            log.info(line);
        log.info("copying from " + source + " to " + target);
        // finished posts the outcome to the Installer's thread; if the Installer is gone by then,
        // onCopyFinished is presumably not reached.
        finished(installCopy(source, target, observer, beforeMove));
    });
}

bool Installer::finishInterruptedInstall(const QString &installation)
{
    // canonicalFilePath is empty for a missing installation, which counts as nothing to finish.
    const QByteArray target = QFile::encodeName(QFileInfo(installation).canonicalFilePath());
    if (target.isEmpty() || !InstallMoves::leftBehind(target))
        return true;
    InstallerLogger log;
    QString lockError;
    const auto lock = InstallLock::take(target, lockError);
    // False whether another process holds the lock or taking it failed; only the log line differs.
    if (!lock) {
        log.info("an install of " + QFile::decodeName(target) + " was cut off"
                 + (lockError.isEmpty() ? ": another process holds it" : ", " + lockError));
        return false;
    }
    log.info("finishing what an install of " + QFile::decodeName(target) + " left");
    QStringList setAside;
    const QStringList problems = InstallMoves::removeSettledLeftovers(target, setAside);
    for (const QString &line : std::as_const(setAside))
        log.info(line);
    for (const QString &problem : problems)
        log.error("can't finish what an earlier install left: " + problem);
    // True only when every leftover was dealt with.
    return problems.isEmpty();
}

std::optional<HandOff> Installer::handOffFor(const QString &source, const QString &target)
{
    // take has already removed the record, so one that names another install is used up as well.
    auto record = HandOff::take();
    if (!record) {
        mLogger.info("no hand-off from the updater");
        return std::nullopt;
    }
    if (!record->allows(source, target)) {
        mLogger.info("the hand-off names another install: " + record->sourceDirectory() + " over "
                     + record->installDirectory());
        return std::nullopt;
    }
    return record;
}

QString Installer::refusalOf(const QString &source, const QString &target)
{
    if (isInside(source, target) || isInside(target, source))
        return "the update " + source + " and the installation " + target + " overlap";
    // An install cut off half way is finished or undone first: until then the installation
    // may lack its start script, or hold the only copy of its old entries in a leftover.
    QStringList setAside;
    // Repair runs before the other checks, which would otherwise look at a half-replaced
    // installation.
    const QStringList unrepaired =
        InstallMoves::repairInterrupted(QFile::encodeName(target), setAside);
    for (const QString &line : std::as_const(setAside))
        mLogger.info(line);
    if (!unrepaired.isEmpty())
        return "can't finish what an earlier install left: " + unrepaired.join("; ");
    // Installed, they would be taken for an install cut off.
    const InstallTree::Names shipped = InstallMoves::shippedWorkFolders(
        QFile::encodeName(source), QFile::encodeName(QFileInfo(target).fileName()));
    if (!shipped.empty()) {
        QStringList names;
        for (const QByteArray &name : shipped)
            names << QFile::decodeName(name);
        return "the update holds " + names.join(", ")
            + ", named and laid out as the installer's working folder";
    }
    // Only a folder holding this application's start script is an installation of it, and
    // only an update holding one can be started again.
    const QString script = startScriptName();
    // The target is checked first, so when both lack the script the target is the one reported.
    for (const QString &folder : {target, source}) {
        if (!QFileInfo(QDir(folder).filePath(script)).isFile())
            return folder + " holds no " + script;
    }
    return QString();
}

void Installer::onCopyFinished(const InstallOutcome &outcome, const QString &target,
                               bool noLaunch)
{
    // Not installed: the old version is relaunched without the updated option.
    if (!outcome.installed) {
        // The installation is as it was: the user goes on with the version they had.
        if (!noLaunch)
            prepareRelaunch(target, false);
        fail(CopyDirectoryError, outcome.problem, true);
        return;
    }
    mLogger.info("completed");
    QStringList setAside;
    for (const SetAsideFolder &folder : outcome.setAside) {
        mLogger.info("kept what " + folder.folder + " held in " + folder.aside
                     + ": the update has a file or link there");
        // One "folder → aside" line per set-aside folder, joined by newlines into completed's
        // text.
        setAside << folder.folder + QStringLiteral(" \u2192 ") + folder.aside;
    }
    updateSystemRegistration();
    sendEvent(QStringLiteral("Completed"), QString(), false);
    emit completed(setAside.join(QLatin1Char('\n')));
    if (!noLaunch)
        prepareRelaunch(target, true);
    // Installed, but the old copy takes its room beside the new one until the next install.
    if (!outcome.problem.isEmpty())
        fail(RemoveDirectoryError, outcome.problem, false);
    emit quitRequested();
}

void Installer::prepareRelaunch(const QString &target, bool updated)
{
    mShellProgram = QStringLiteral("sh");
    // The script is run through "sh", so it needs no execute bit.
    mShellArguments = QStringList{QDir(target).absoluteFilePath(startScriptName())};
    // Only a finished install adds "--<updated option>=true".
    if (updated)
        mShellArguments << "--" + Parameters::updatedOptionName() + "=true";
    mLogger.info("shell command: " + mShellProgram + " " + mShellArguments.join(' '));
}

void Installer::applicationAboutToQuit()
{
    if (mShellBehavior == CallOnQuit)
        runShellCommand(true);
}

void Installer::runShellCommand(bool report)
{
    if (mShellProgram.isEmpty())
        return;
    // Both fields are cleared before running, so the command runs at most once even if both quit
    // and destructor reach here.
    const QString program = std::exchange(mShellProgram, QString());
    const QStringList arguments = std::exchange(mShellArguments, QStringList());
    if (Base::Shell::executeQuiet(program, arguments, Base::Shell::UserMode, false))
        return;
    // From the destructor, report is false: the failure is only logged, with no signal to
    // listeners that may be gone.
    if (report)
        fail(ShellError, QString(), false);
    else
        mLogger.error("failed, code: " + QString::number(int(ShellError)));
}

// Deliberately empty here; onCopyFinished calls it after every completed install.
void Installer::updateSystemRegistration() { }

void Installer::fail(Error error, const QString &description, bool quit)
{
    // Gives "failed, code: 3" or "failed, code: 3, <description>" in the log; the analytics label
    // below leaves the description out.
    const QString text = "failed, code: " + QString::number(static_cast<int>(error));
    mLogger.error(description.isEmpty() ? text : text + ", " + description);
    sendEvent(QStringLiteral("Failed"), "SoftwareUpdate::Installer: " + text, false);
    emit failed(error, description);
    if (quit)
        emit quitRequested();
}

} // namespace SoftwareUpdate
