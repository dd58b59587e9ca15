#include "base/launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace Base {

namespace {

// The attributes and file actions of one spawn, released however it ends.
struct SpawnSettings
{
    SpawnSettings() { ok = posix_spawnattr_init(&attributes) == 0; }
    ~SpawnSettings()
    {
        if (ok)
            posix_spawnattr_destroy(&attributes);
        if (hasActions)
            posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSettings(const SpawnSettings &) = delete;
    SpawnSettings &operator=(const SpawnSettings &) = delete;

    bool ok = false;
    bool hasActions = false;
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
};

class DesktopOpener : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void open(const QUrl &url)
    {
        if (Launcher::startDetached(QStringLiteral("xdg-open"),
                                    {QString::fromLatin1(url.toEncoded())}, false))
            return;
        // No opener of the desktop's: Qt's own search ($BROWSER, the desktop's tools) tries,
        // with this handler out of its way for the call.
        const QString scheme = url.scheme();
        QDesktopServices::unsetUrlHandler(scheme);
        QDesktopServices::openUrl(url);
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
};

// A variable this process set for its own run, and the value the user had given it.
struct OwnVariable
{
    QByteArray name;
    std::optional<QByteArray> usersValue;
};

std::mutex ownVariablesMutex;
std::vector<OwnVariable> ownVariables; // guarded by ownVariablesMutex

const OwnVariable *findOwn_locked(const QByteArray &name)
{
    for (const OwnVariable &variable : ownVariables) {
        if (variable.name == name)
            return &variable;
    }
    return nullptr;
}

// This process's environment as the programs it starts get it: "NAME=value" each.
std::vector<QByteArray> environmentForPrograms()
{
    std::lock_guard<std::mutex> lock(ownVariablesMutex);
    std::vector<QByteArray> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const QByteArray text(*entry);
        if (findOwn_locked(text.left(text.indexOf('='))) == nullptr)
            entries.push_back(text);
    }
    for (const OwnVariable &variable : ownVariables) {
        if (variable.usersValue)
            entries.push_back(variable.name + '=' + *variable.usersValue);
    }
    return entries;
}

enum class Session { OfItsOwn, This };

// Starts `program`; its process id, or 0 when it did not start. In a session of its own it
// keeps this process's input; in this one it reads /dev/null.
pid_t spawn(const QString &program, const QStringList &arguments, bool discardOutput,
            Session session)
{
    if (program.isEmpty())
        return 0;
    std::vector<QByteArray> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        texts.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    argv.reserve(texts.size() + 1);
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> entries = environmentForPrograms();
    std::vector<char *> envp;
    envp.reserve(entries.size() + 1);
    for (QByteArray &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    SpawnSettings settings;
    if (!settings.ok)
        return 0;
    // The default SIGPIPE and no blocked signals, whatever this thread has.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&settings.attributes, &none);
    posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (session == Session::OfItsOwn)
        flags |= POSIX_SPAWN_SETSID;
    if (posix_spawnattr_setflags(&settings.attributes, flags) != 0)
        return 0;
    if (discardOutput || session == Session::This) {
        if (posix_spawn_file_actions_init(&settings.actions) != 0)
            return 0;
        settings.hasActions = true;
    }
    if (session == Session::This
        && posix_spawn_file_actions_addopen(&settings.actions, 0, "/dev/null", O_RDONLY, 0) != 0)
        return 0;
    if (discardOutput) {
        for (int fd : {1, 2}) {
            if (posix_spawn_file_actions_addopen(&settings.actions, fd, "/dev/null", O_WRONLY, 0)
                != 0)
                return 0;
        }
    }

    pid_t pid = 0;
    // posix_spawnp reports an exec that failed (no such program) as its result.
    if (posix_spawnp(&pid, argv.front(), settings.hasActions ? &settings.actions : nullptr,
                     &settings.attributes, argv.data(), envp.data())
        != 0)
        return 0;
    return pid;
}

} // namespace

void Launcher::setForThisRun(const char *name, const QByteArray &value)
{
    {
        std::lock_guard<std::mutex> lock(ownVariablesMutex);
        if (findOwn_locked(name) == nullptr) {
            OwnVariable variable{QByteArray(name), std::nullopt};
            if (qEnvironmentVariableIsSet(name))
                variable.usersValue = qgetenv(name);
            ownVariables.push_back(std::move(variable));
        }
    }
    qputenv(name, value);
}

bool Launcher::startDetached(const QString &program, const QStringList &arguments,
                             bool discardOutput)
{
    const pid_t pid = spawn(program, arguments, discardOutput, Session::OfItsOwn);
    if (pid <= 0)
        return false;
    // Nothing else waits for this child: without it, every program started stays a zombie
    // until this process ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}

bool Launcher::run(const QString &program, const QStringList &arguments, bool discardOutput)
{
    const pid_t pid = spawn(program, arguments, discardOutput, Session::This);
    if (pid <= 0)
        return false;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) { }
    return ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Launcher::openUrlsWithDesktopOpener()
{
    auto *opener = new DesktopOpener(QCoreApplication::instance());
    for (const char *scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), opener, "open");
}

} // namespace Base

#include "launcher.moc"
