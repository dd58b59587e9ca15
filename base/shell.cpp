#include "base/shell.h"

#include "base/launcher.h"

#include <QProcess>

namespace Base {

namespace {

enum class Output { Forwarded, Discarded };

bool run(const QString &program, const QStringList &arguments, bool elevated, bool wait,
         Output output)
{
    if (elevated)
        return false;
    if (!wait)
        return Launcher::startDetached(program, arguments, output == Output::Discarded);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (output == Output::Discarded) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool Shell::hasAdministratorRights()
{
    return false;
}

bool Shell::execute(const QString &program, const QStringList &arguments, bool elevated, bool wait)
{
    return run(program, arguments, elevated, wait, Output::Forwarded);
}

bool Shell::executeCommand(const QString &program, const QStringList &arguments, int mode,
                           bool wait)
{
    return execute(program, arguments, mode == ElevatedMode, wait);
}

bool Shell::executeQuiet(const QString &program, const QStringList &arguments, int mode, bool wait)
{
    return run(program, arguments, mode == ElevatedMode, wait, Output::Discarded);
}

bool Shell::executeInShell(const QString &command, int mode, bool wait)
{
    return execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}, mode == ElevatedMode,
                   wait);
}

} // namespace Base
