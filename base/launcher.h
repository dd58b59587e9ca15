#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Base {

// Starts every program this process runs. Each gets this process's environment less what
// setForThisRun set, which it gets as the user gave it, or not at all.
namespace Launcher {

// Sets the environment variable `name` to `value` for this process alone. The programs it
// starts from now on get the value `name` had before the first such call, or go without it,
// however it changes later. Before other threads read the environment (in main, first).
void setForThisRun(const char *name, const QByteArray &value);

// Starts `program` (looked up in PATH unless it names a path) with `arguments` in a session of
// its own and lets it run; true when it started. The child runs nothing of this process between
// its fork and its exec (posix_spawn): QProcess::startDetached allocates there, and in a process
// with other threads an allocation can wait for ever on a lock one of them held at the fork (a
// sanitizer's allocator does). A thread of its own reaps it when it ends. `discardOutput` sends
// its output and errors to /dev/null. Any thread.
bool startDetached(const QString &program, const QStringList &arguments, bool discardOutput);

// Runs `program` as startDetached does, but in this process's session, with /dev/null as its
// input, and waits for it to end: true when it ended with status 0. Blocks the calling thread.
bool run(const QString &program, const QStringList &arguments, bool discardOutput);

// From now on QDesktopServices::openUrl hands web, mail and file addresses to the desktop's
// opener, "xdg-open", through startDetached: the page the first start opens, links, folders.
// GUI thread, once the application object exists.
void openUrlsWithDesktopOpener();

} // namespace Launcher

} // namespace Base
