#include "softwareupdate/installer.h"

#include "base/dispatch.h"
#include "base/filesystem.h"
#include "base/shell.h"
#include "feedback/analytics.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/extract/output_tree.h"
#include "softwareupdate/handoff.h"
#include "softwareupdate/parameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

bool exchangePaths(const QByteArray &a, const QByteArray &b)
{
    return ::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(),
                     RENAME_EXCHANGE)
        == 0;
}

// Puts `staging` where `target` is and the old copy where `staging` was. An atomic exchange
// where the file system has one; else two renames, the first undone when the second fails.
bool swapFolders(const QString &staging, const QString &target)
{
    const QByteArray stagingName = QFile::encodeName(staging);
    const QByteArray targetName = QFile::encodeName(target);
    if (exchangePaths(stagingName, targetName))
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    const QByteArray parked = QFile::encodeName(staging + QStringLiteral(".previous"));
    if (std::rename(targetName.constData(), parked.constData()) != 0)
        return false;
    if (std::rename(stagingName.constData(), targetName.constData()) != 0) {
        std::rename(parked.constData(), targetName.constData());
        return false;
    }
    return std::rename(parked.constData(), stagingName.constData()) == 0;
}

// The copy keeps each file's permissions: takes from everything below `folder`, links aside,
// what the process's umask excludes, so no copy is more open than a file made here.
bool maskPermissions(const QString &folder)
{
    const mode_t excluded = vantel::archive::process_umask();
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System
                                     | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QByteArray path = QFile::encodeName(entries.next());
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0)
            return false;
        if (!S_ISLNK(info.st_mode) && (info.st_mode & excluded)
            && ::chmod(path.constData(), info.st_mode & 07777 & ~excluded) != 0)
            return false;
    }
    return true;
}

// Copies `source` to a staging folder beside `target` and swaps it in. On failure `target`
// is as it was and the staging folder is gone. Worker thread.
bool installCopy(const QString &source, const QString &target, InstallerLogger &log)
{
    const QFileInfo targetInfo(target);
    const QString staging = targetInfo.absoluteDir().filePath(
        QLatin1Char('.') + targetInfo.fileName() + QStringLiteral(".update-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Closed to other accounts until its files are masked: none can open one for writing
    // meanwhile.
    if (::mkdir(QFile::encodeName(staging).constData(), 0700) != 0) {
        log.info("can't make " + staging);
        return false;
    }
    if (!Base::FileSystem::copy(source, staging, true, true) || !maskPermissions(staging)) {
        log.info("can't copy to " + staging);
        QDir(staging).removeRecursively();
        return false;
    }
    // The installation keeps its own folder's mode.
    QFile::setPermissions(staging, targetInfo.permissions());
    if (!swapFolders(staging, target)) {
        log.info("can't move " + staging + " to " + target);
        QDir(staging).removeRecursively();
        return false;
    }
    // Staging now holds the old copy.
    if (!QDir(staging).removeRecursively())
        log.error("can't remove the old copy " + staging);
    return true;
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
        fail(HandOffError, true);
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
    // The result comes back as a queued call, which ThreadSanitizer sees ordered after the job.
    auto finished = Base::Dispatch::executableInContextThread(
        this, [this, target, noLaunch](const JobResult &result) {
            onCopyFinished(result, target, noLaunch);
        });
    Base::Dispatch::runInPool([guard, delay, source, target, finished] {
        QThread::msleep(static_cast<unsigned long>(delay.count()));
        bool alive = false;
        guard->withContext([&alive](QObject *) { alive = true; });
        if (!alive)
            return;
        InstallerLogger log;
        log.info("starting");
        log.info("copying from " + source + " to " + target);
        const bool ok = installCopy(source, target, log);
        finished(JobResult(ok, ok ? CancelError : CopyDirectoryError));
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

void Installer::onCopyFinished(const JobResult &result, const QString &target, bool noLaunch)
{
    if (!result.first) {
        fail(result.second, true);
        return;
    }
    mLogger.info("completed");
    updateSystemRegistration();
    sendEvent(QStringLiteral("Completed"), QString(), false);
    emit completed();
    if (!noLaunch)
        prepareRelaunch(target);
    emit quitRequested();
}

void Installer::prepareRelaunch(const QString &target)
{
    mShellProgram = QStringLiteral("sh");
    mShellArguments = QStringList{QDir(target).absoluteFilePath(startScriptName()),
                                  "--" + Parameters::updatedOptionName() + "=true"};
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
        fail(ShellError, false);
    else
        mLogger.error("failed, code: " + QString::number(int(ShellError)));
}

void Installer::updateSystemRegistration() { }

void Installer::fail(Error error, bool quit)
{
    const QString text = "failed, code: " + QString::number(static_cast<int>(error));
    mLogger.error(text);
    sendEvent(QStringLiteral("Failed"), "SoftwareUpdate::Installer: " + text, false);
    emit failed(error);
    if (quit)
        emit quitRequested();
}

} // namespace SoftwareUpdate
