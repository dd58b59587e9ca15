#include "softwareupdate/installer.h"

#include "base/dispatch.h"
#include "base/shell.h"
#include "feedback/analytics.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/handoff.h"
#include "softwareupdate/installcopy.h"
#include "softwareupdate/parameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <utility>

namespace SoftwareUpdate {

namespace {

using InstallerLogger = Base::Logger<SoftwareUpdateChannel, Installer, false, true>;

void sendEvent(const QString &action, const QString &label, bool async)
{
    if (Feedback::Analytics::instance())
        Feedback::Analytics::addEvent(QStringLiteral("Update"), action, label, boost::none, async);
}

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
    return QFileInfo(QCoreApplication::applicationFilePath()).baseName() + QStringLiteral(".sh");
}

void Installer::install()
{
    mLogger.info("install update requested");
    sendEvent(QStringLiteral("Started"), QString(), true);
    if (!mParameters->isInstall()) {
        mLogger.error("no install parameter, quiting");
        sendEvent(QStringLiteral("Failed"),
                  QStringLiteral("SoftwareUpdate::Installer: no install parameter, quiting"),
                  false);
        emit quitRequested();
        return;
    }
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
    emit started();

    // The job tests this guard, never the Installer itself.
    auto guard = Base::Dispatch::Detail::ContextGuard::of(this);
    const auto delay = mCopyDelay;
    const CopyObserver observer = mCopyObserver;
    const InstallMoves::MoveObserver beforeMove = mMoveObserver;
    // The result comes back as a queued call, which ThreadSanitizer sees ordered after the job.
    auto finished = Base::Dispatch::executableInContextThread(
        this, [this, target, noLaunch](const InstallOutcome &outcome) {
            onCopyFinished(outcome, target, noLaunch);
        });
    Base::Dispatch::runInPool([guard, delay, source, target, observer, beforeMove, finished] {
        QThread::msleep(static_cast<unsigned long>(delay.count()));
        bool alive = false;
        guard->withContext([&alive](QObject *) { alive = true; });
        if (!alive)
            return;
        InstallerLogger log;
        log.info("starting");
        // What interrupted installs left beside the installation or in it, once finished.
        for (const QString &problem : removeLeftovers(target))
            log.error("can't remove what an earlier install left: " + problem);
        log.info("copying from " + source + " to " + target);
        finished(installCopy(source, target, observer, beforeMove));
    });
}

std::optional<HandOff> Installer::handOffFor(const QString &source, const QString &target)
{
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
    // Canonical now: the record's folders exist and are these.
    const QString canonicalSource = record->sourceDirectory();
    const QString canonicalTarget = record->installDirectory();
    if (isInside(canonicalSource, canonicalTarget) || isInside(canonicalTarget, canonicalSource)) {
        mLogger.info("the update and the installation overlap");
        return std::nullopt;
    }
    // An install cut off half way is finished or undone first: until then the installation
    // may lack its start script, or hold the only copy of its old entries in a leftover.
    const QStringList unrepaired = repairInterruptedInstall(canonicalTarget);
    for (const QString &problem : unrepaired)
        mLogger.error("can't finish what an earlier install left: " + problem);
    if (!unrepaired.isEmpty())
        return std::nullopt;
    // Only a folder holding this application's start script is an installation of it, and
    // only an update holding one can be started again.
    const QString script = startScriptName();
    if (!QFileInfo(QDir(canonicalTarget).filePath(script)).isFile()
        || !QFileInfo(QDir(canonicalSource).filePath(script)).isFile()) {
        mLogger.info("no " + script + " in the update or the installation");
        return std::nullopt;
    }
    return record;
}

void Installer::onCopyFinished(const InstallOutcome &outcome, const QString &target,
                               bool noLaunch)
{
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
    mShellArguments = QStringList{QDir(target).absoluteFilePath(startScriptName())};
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
    const QString program = std::exchange(mShellProgram, QString());
    const QStringList arguments = std::exchange(mShellArguments, QStringList());
    if (Base::Shell::executeQuiet(program, arguments, Base::Shell::UserMode, false))
        return;
    if (report)
        fail(ShellError, QString(), false);
    else
        mLogger.error("failed, code: " + QString::number(int(ShellError)));
}

void Installer::updateSystemRegistration() { }

void Installer::fail(Error error, const QString &description, bool quit)
{
    const QString text = "failed, code: " + QString::number(static_cast<int>(error));
    mLogger.error(description.isEmpty() ? text : text + ", " + description);
    sendEvent(QStringLiteral("Failed"), "SoftwareUpdate::Installer: " + text, false);
    emit failed(error, description);
    if (quit)
        emit quitRequested();
}

} // namespace SoftwareUpdate
