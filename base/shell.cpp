/*
 * Runs programs through Launcher. Each public entry point turns its mode into an elevation flag
 * and an output choice. The shared run refuses elevation, then either waits for the program or
 * starts it detached.
 */
#include "base/shell.h"

#include "base/launcher.h"

namespace Base {

namespace {

enum class Output { Forwarded, Discarded };

bool run(const QString &program, const QStringList &arguments, bool elevated, bool wait,
         Output output)
{
    if (elevated)
        return false;
    // Forwarded output is passed as false here, so only executeQuiet discards it.
    const bool discard = output == Output::Discarded;
    return wait ? Launcher::run(program, arguments, discard)
                : Launcher::startDetached(program, arguments, discard);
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
    // For example, mode 2 (UserMode) and mode 0 both run with the user's rights; only 1 asks for
    // elevation and so gives false.
    return execute(program, arguments, mode == ElevatedMode, wait);
}

bool Shell::executeQuiet(const QString &program, const QStringList &arguments, int mode, bool wait)
{
    return run(program, arguments, mode == ElevatedMode, wait, Output::Discarded);
}

bool Shell::executeInShell(const QString &command, int mode, bool wait)
{
    // The command is the single argument after -c, so sh, not this code, splits and expands it.
    return execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}, mode == ElevatedMode,
                   wait);
}

} // namespace Base
