// Installer mode as the application runs it, without the dialog: started by the updater's
// install command with "suinstall", it installs its own folder and ends. Exit status 0
// after a completed install, 10 + the error code after a failure (also one that follows a
// completed install), 2 when it installs nothing and reports nothing (another installer holds
// the installation). A failure's description goes to stderr, and so do the folders a completed
// install set aside.
// Without "suinstall" it is a normal start of the application in its folder
// (SONVEX_TEST_APPLICATION_FOLDER when set): it finishes an install of it that was cut off,
// as the application does first, and ends: 0 when nothing is left unfinished, else 1.
// SONVEX_TEST_COPY_DELAY_MS sets the copy's wait for the updater's process to end (2 s);
// SONVEX_TEST_MEMORY_FILE names a file that gets the most memory the process held, in KiB.
// SONVEX_TEST_SIGNAL_BEFORE_MOVE="<n> <signal>" sends the thread that moves that signal before
// the n-th move that changes the installation (1 for the first);
// SONVEX_TEST_SIGNAL_WHEN_COMPLETED="<signal>" sends it once the install has completed, before
// the relaunch.
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/installer.h"
#include "softwareupdate/parameters.h"

#include <QCoreApplication>
#include <QFile>
#include <QSharedPointer>

#include <memory>

#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The updater's data folder, where the hand-off record waits, is named by these.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateInstaller"));

    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(
        QCoreApplication::arguments());
    const QString folder = qEnvironmentVariable("SONVEX_TEST_APPLICATION_FOLDER");
    if (!folder.isEmpty())
        SoftwareUpdate::ApplicationFolder::setPath(folder);
    if (!parameters->isInstall()) {
        return SoftwareUpdate::Installer::finishInterruptedInstall(
                   SoftwareUpdate::ApplicationFolder::path())
            ? 0
            : 1;
    }
    SoftwareUpdate::Installer installer(parameters, QStringLiteral("harness"));
    if (qEnvironmentVariableIsSet("SONVEX_TEST_COPY_DELAY_MS"))
        installer.setCopyDelay(
            std::chrono::milliseconds(qEnvironmentVariableIntValue("SONVEX_TEST_COPY_DELAY_MS")));
    const QList<QByteArray> signalAt = qgetenv("SONVEX_TEST_SIGNAL_BEFORE_MOVE").split(' ');
    if (signalAt.size() == 2) {
        installer.setMoveObserver([move = signalAt.at(0).toInt(), signal = signalAt.at(1).toInt(),
                                   count = std::make_shared<std::atomic<int>>(0)] {
            if (++*count == move)
                ::raise(signal);
        });
    }
    int status = 2;
    const int signalWhenCompleted =
        qEnvironmentVariableIntValue("SONVEX_TEST_SIGNAL_WHEN_COMPLETED");
    QObject::connect(&installer, &SoftwareUpdate::Installer::completed,
                     [&status, signalWhenCompleted](const QString &setAside) {
                         status = 0;
                         if (!setAside.isEmpty())
                             std::fprintf(stderr, "%s\n", setAside.toUtf8().constData());
                         if (signalWhenCompleted != 0)
                             ::raise(signalWhenCompleted);
                     });
    QObject::connect(&installer, &SoftwareUpdate::Installer::failed,
                     [&status](SoftwareUpdate::Installer::Error error, const QString &why) {
                         status = 10 + int(error);
                         std::fprintf(stderr, "%s\n", qPrintable(why));
                     });
    // Queued: install may ask to quit before the loop runs.
    QObject::connect(&installer, &SoftwareUpdate::Installer::quitRequested, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    installer.install();
    QCoreApplication::exec();
    const QString memoryFile = qEnvironmentVariable("SONVEX_TEST_MEMORY_FILE");
    QFile procStatus(QStringLiteral("/proc/self/status"));
    if (!memoryFile.isEmpty() && procStatus.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : procStatus.readAll().split('\n')) {
            if (!line.startsWith("VmHWM:"))
                continue;
            QFile memory(memoryFile);
            if (memory.open(QIODevice::WriteOnly))
                memory.write(line.mid(6).simplified().split(' ').constFirst());
        }
    }
    return status;
}
