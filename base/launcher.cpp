#include "base/launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

} // namespace

bool Launcher::startDetached(const QString &program, const QStringList &arguments,
                             bool discardOutput)
{
    if (program.isEmpty())
        return false;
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

    SpawnSettings settings;
    if (!settings.ok)
        return false;
    // A session of its own, as a detached program has; the default SIGPIPE and no blocked
    // signals, whatever this thread has.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&settings.attributes, &none);
    posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
    if (posix_spawnattr_setflags(&settings.attributes,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK
                                     | POSIX_SPAWN_SETSIGDEF)
        != 0)
        return false;
    if (discardOutput) {
        if (posix_spawn_file_actions_init(&settings.actions) != 0)
            return false;
        settings.hasActions = true;
        for (int fd : {1, 2}) {
            if (posix_spawn_file_actions_addopen(&settings.actions, fd, "/dev/null", O_WRONLY, 0)
                != 0)
                return false;
        }
    }

    pid_t pid = 0;
    // posix_spawnp reports an exec that failed (no such program) as its result.
    if (posix_spawnp(&pid, argv.front(), settings.hasActions ? &settings.actions : nullptr,
                     &settings.attributes, argv.data(), environ)
        != 0)
        return false;
    // Nothing else waits for this child: without it, every program started stays a zombie
    // until this process ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}

void Launcher::openUrlsWithDesktopOpener()
{
    auto *opener = new DesktopOpener(QCoreApplication::instance());
    for (const char *scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), opener, "open");
}

} // namespace Base

#include "launcher.moc"
