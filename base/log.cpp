#include "base/log.h"

#include "base/filesystem.h"

#include "log/channel_log.h"

#include <QDir>
#include <QFileInfo>

#include <boost/log/trivial.hpp>

#include <memory>

namespace Base {

namespace {

constexpr const char *kAppChannel = "app";

// Levels go to the SDK's logs as they are: the two scales must stay one.
namespace trivial = boost::log::trivial;
static_assert(int(Log::TraceLevel) == trivial::trace && int(Log::DebugLevel) == trivial::debug
                  && int(Log::InfoLevel) == trivial::info
                  && int(Log::WarningLevel) == trivial::warning
                  && int(Log::ErrorLevel) == trivial::error
                  && int(Log::FatalLevel) == trivial::fatal,
              "Log::Level must match the SDK's severities");

// Deleted at process exit, after the last initialize.
std::unique_ptr<Log> currentLog;

int levelFromWord(const QString &word)
{
    static const struct
    {
        const char *full;
        const char *brief;
        Log::Level level;
    } words[] = {{"trace", "t", Log::TraceLevel}, {"debug", "d", Log::DebugLevel},
                 {"info", "i", Log::InfoLevel},   {"warning", "w", Log::WarningLevel},
                 {"error", "e", Log::ErrorLevel}, {"fatal", "f", Log::FatalLevel}};
    for (const auto &entry : words) {
        if (word == QLatin1String(entry.full) || word == QLatin1String(entry.brief))
            return entry.level;
    }
    return Log::TraceLevel;
}

void registerChannelLevels(const QStringList &items)
{
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        const QStringList parts = item.split(QLatin1Char('='));
        const int level = parts.size() < 2 ? Log::TraceLevel : levelFromWord(parts.at(1));
        vantel::log::set_channel_level(parts.first().toStdString(), level);
    }
}

// A folder that cannot be made must not send the file elsewhere by accident (a relative
// name lands in the working folder); the temporary folder is the one sure place left.
QString logFolder(bool *fellBack)
{
    const QString data = FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true);
    *fellBack = data.isEmpty();
    return data.isEmpty() ? QDir::tempPath() : data;
}

} // namespace

void Log::initialize(const QStringList &items)
{
    registerChannelLevels(items);
    bool fellBack = false;
    const QString folder = logFolder(&fellBack);
    vantel::log::init_channel_log(folder.toStdString(), kAppChannel, DebugLevel);
    currentLog.reset(new Log);
    if (fellBack)
        warning(QStringLiteral("The application data folder cannot be created; logging to %1")
                    .arg(folder));
}

QString Log::logFilePath()
{
    const QString path = QString::fromStdString(vantel::log::channel_file_path(kAppChannel));
    // The core records the path it tried; a file it could not create was never opened.
    return QFileInfo::exists(path) ? path : QString();
}

Log *Log::instance()
{
    return currentLog.get();
}

void Log::shutdown()
{
    vantel::log::shutdown();
}

void Log::write(const QString &message, Level level)
{
    vantel::log::write_trivial(level, message.toStdString());
}

void Log::write(const QString &where, const QString &message, Level level)
{
    Q_UNUSED(where)
    write(message, level);
}

void Log::fatal(const QString &message)
{
    write(message, FatalLevel);
}

void Log::fatal(const QString &where, const QString &message)
{
    write(where, message, FatalLevel);
}

void Log::error(const QString &message)
{
    write(message, ErrorLevel);
}

void Log::error(const QString &where, const QString &message)
{
    write(where, message, ErrorLevel);
}

void Log::warning(const QString &message)
{
    write(message, WarningLevel);
}

void Log::warning(const QString &where, const QString &message)
{
    write(where, message, WarningLevel);
}

void Log::info(const QString &message)
{
    write(message, InfoLevel);
}

void Log::info(const QString &where, const QString &message)
{
    write(where, message, InfoLevel);
}

void Log::debug(const QString &message)
{
    write(message, DebugLevel);
}

void Log::debug(const QString &where, const QString &message)
{
    write(where, message, DebugLevel);
}

void Log::trace(const QString &message)
{
    write(message, TraceLevel);
}

void Log::trace(const QString &where, const QString &message)
{
    write(where, message, TraceLevel);
}

void Log::messageHandler(QtMsgType type, const QMessageLogContext &context,
                         const QString &message)
{
    // One multi-argument arg(): a "%1" inside the message must stay as written.
    const QString text = QStringLiteral("%1 (%2:%3, %4)")
                             .arg(message, QString::fromUtf8(context.file),
                                  QString::number(context.line),
                                  QString::fromUtf8(context.function));
    switch (type) {
    case QtDebugMsg:
        debug(text);
        break;
    case QtInfoMsg:
        info(text);
        break;
    case QtWarningMsg:
        warning(text);
        break;
    case QtCriticalMsg:
        error(text);
        break;
    case QtFatalMsg:
        // The core writes and flushes fatal records before returning; Qt aborts after us.
        fatal(text);
        break;
    }
}

} // namespace Base
