#pragma once

#include "base/classlogger.h"
#include "softwareupdate/handoff.h"
#include "softwareupdate/installcopy.h"
#include "softwareupdate/installlock.h"
#include "softwareupdate/softwareupdatechannel.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace SoftwareUpdate {

class Parameters;

// Installer mode: the unpacked update, started by the updater's install command, puts its
// own folder (ApplicationFolder::path) in place of the installation named by "suinstall",
// then starts the installed copy again unless "sunolaunch" says not to.
//
// It installs only what the updater's hand-off record names (HandOff): without a valid
// record nothing is copied or run. It holds the installation (InstallLock) for its whole run:
// a second installer that finds it held leaves the install to the first and ends without a
// word. First it finishes or undoes an install that was cut off half way and removes what
// interrupted installs left; then the copy goes to a staging folder closed to other
// accounts, with no permission the process's umask excludes, and is swapped in by renames
// (installCopy), so a failed install leaves the old copy as it was. Entries of the
// installation that the update lacks stay in it. Whatever refuses or fails a handed-off
// install starts the installed version again, with the cause in `failed`. The relaunch
// command starts by shellBehavior, when the application emits aboutToQuit unless told
// otherwise.
//
// GUI thread: calls, signals and the completion; the copy runs on the global thread pool.
// quitRequested may come from inside install(): when install runs before the event loop,
// connect it queued, or the quit is lost.
class Installer : public QObject
{
    Q_OBJECT
public:
    enum Error {
        // Not a failure: the error half of a successful copy, or a copy that found the
        // Installer gone.
        CancelError = 0,
        // Installed, but the old copy could not be removed: it stays beside the new one.
        RemoveDirectoryError = 1,
        // The copy or the swap failed; the old installation is back in place.
        CopyDirectoryError = 2,
        // The relaunch command did not start.
        ShellError = 3,
        // No valid hand-off record names this install; nothing was touched.
        HandOffError = 4,
        // The hand-off was valid, but the install was refused before the copy: an install
        // cut off earlier could not be finished, or the update or the installation is not one
        // this installer can install. The installation is as it was, or as its repair left it.
        RefusedError = 5
    };
    Q_ENUM(Error)
    // When the relaunch command starts.
    enum ShellBehavior { CallOnDestructor = 0, CallOnQuit = 1 };
    Q_ENUM(ShellBehavior)

    // The Parameters are shared with the application shell and must not be null.
    Installer(QSharedPointer<Parameters> parameters, const QString &applicationUuid,
              QObject *parent = nullptr);
    ~Installer() override;

    // How long the copy waits before it starts, for the updater's process to end; 2 s at
    // first. Set before install.
    void setCopyDelay(std::chrono::milliseconds delay);
    // Called on the copying thread for each file copied (tests). Set before install.
    void setCopyObserver(CopyObserver observer);
    // Called on the copying thread before each move that changes the installation (tests).
    // Set before install.
    void setMoveObserver(InstallMoves::MoveObserver observer);

    // The start script of this application: the executable's name up to its first dot,
    // with ".sh". The relaunch runs it from the installation.
    [[nodiscard]] static QString startScriptName();

    // For a normal start, before anything else: finishes what an install of `installation`
    // cut off half way left, as the next hand-off would, unless another process (an
    // installer) holds the installation. False when something is left unfinished, by that
    // or by a failure; what happened goes to the log. Blocking; any thread.
    [[nodiscard]] static bool finishInterruptedInstall(const QString &installation);

    // CallOnQuit at first: the relaunch starts at aboutToQuit. CallOnDestructor starts it
    // from the destructor instead, where a command that cannot start is only logged.
    [[nodiscard]] ShellBehavior shellBehavior() const;
    void setShellBehavior(ShellBehavior behavior);

signals:
    void started();
    // `setAside`: each folder whose entries were kept beside it, the update holding a file or
    // a link in its place, as its name, an arrow and the new folder's name (relative to the
    // installation), one a line; or empty.
    void completed(const QString &setAside);
    // `description`: the cause in the system's words, or empty.
    void failed(SoftwareUpdate::Installer::Error error, const QString &description);
    // The Installer's work is over (also after a failure).
    void quitRequested();

public slots:
    // Checks the hand-off and starts the copy: started, then completed or failed, then
    // quitRequested; completed and failed(RemoveDirectoryError) when the old copy stays.
    // Without "suinstall", and when another installer holds the installation, only
    // quitRequested follows.
    void install();

protected slots:
    // Under CallOnQuit, starts the relaunch command, once; failed(ShellError) when it does
    // not start.
    void applicationAboutToQuit();

private:
    // The hand-off record when it allows installing `source` over `target`; consumed either
    // way.
    [[nodiscard]] std::optional<HandOff> handOffFor(const QString &source, const QString &target);
    // Why the handed-off install of `source` over `target` cannot go on, or empty: an install
    // of `target` cut off half way that could not be finished (it is finished first), folders
    // that overlap, an update holding what would be read as a working folder, or a start
    // script missing from either. Holds the installation.
    [[nodiscard]] QString refusalOf(const QString &source, const QString &target);
    void onCopyFinished(const InstallOutcome &outcome, const QString &target, bool noLaunch);
    // The installation's start script, with the "updated" option when `updated`.
    void prepareRelaunch(const QString &target, bool updated);
    // `report`: failed(ShellError) when the command does not start; else only the log.
    void runShellCommand(bool report);
    // The hook for registering the installed copy with the system; nothing on this
    // platform.
    void updateSystemRegistration();
    void fail(Error error, const QString &description, bool quit);

    // Immutable after construction.
    const QSharedPointer<Parameters> mParameters;
    const QString mApplicationUuid;

    // GUI thread only.
    std::chrono::milliseconds mCopyDelay{2000};
    CopyObserver mCopyObserver;
    InstallMoves::MoveObserver mMoveObserver;
    ShellBehavior mShellBehavior = CallOnQuit;
    QString mShellProgram;
    QStringList mShellArguments;
    // Held from the hand-off to the end of the run.
    std::unique_ptr<InstallLock> mLock;
    Base::Logger<SoftwareUpdateChannel, Installer, false, true> mLogger;
};

} // namespace SoftwareUpdate

Q_DECLARE_METATYPE(SoftwareUpdate::Installer::Error)
