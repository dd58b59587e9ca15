#pragma once

#include <QString>
#include <QStringList>

namespace Base {

// Runs programs for the software updater. A program gets its arguments as a list, passed to
// it unchanged: no shell reads them, so quotes, ';' or "$(...)" in a path stay part of the
// path. Results are only true (started, and with `wait` ended with status 0) or false;
// nothing is logged. With `wait` the calling thread blocks until the program ends.
class Shell
{
public:
    Shell() = delete;

    // The `mode` of the runs below.
    enum Mode : int { ElevatedMode = 1, UserMode = 2 };

    // There is no elevation here: always false.
    [[nodiscard]] static bool hasAdministratorRights();
    // `elevated` gives false without running anything. Without `wait` the program is
    // started detached and the result tells whether it started.
    static bool execute(const QString &program, const QStringList &arguments, bool elevated,
                        bool wait);
    // `mode` ElevatedMode asks for elevated rights; any other value runs with the user's
    // rights.
    static bool executeCommand(const QString &program, const QStringList &arguments, int mode,
                               bool wait);
    // As executeCommand, with the program's standard output and error discarded.
    static bool executeQuiet(const QString &program, const QStringList &arguments, int mode,
                             bool wait);
    // Runs `command` as a script of "sh -c". The text is shell code by intent: callers must
    // never build it from file names or other outside text.
    static bool executeInShell(const QString &command, int mode, bool wait);
};

} // namespace Base
