#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace Base {

// The application's log: opens the "app" channel file with the per-channel levels of the
// "log" option, writes channel-less records for Qt code and QML, and turns Qt messages into
// records. Records without a channel reach the file from debug up. Writers may be called
// from any thread and never fail; initialize and shutdown belong to the GUI thread at
// start-up and tear-down.
class Log : public QObject
{
    Q_OBJECT
public:
    enum Level {
        TraceLevel = 0,
        DebugLevel = 1,
        InfoLevel = 2,
        WarningLevel = 3,
        ErrorLevel = 4,
        FatalLevel = 5
    };
    Q_ENUM(Level)

    // `items` are the "log" option's "channel=level" items (level words trace/t, debug/d,
    // info/i, warning/w, error/e, fatal/f; anything else, or none, is trace; empty items are
    // skipped). Opens the "app" file in the application-data folder, or in the temporary
    // folder when that cannot be made, and replaces the Log object.
    static void initialize(const QStringList &items);
    // The "app" file, or "" when none was opened.
    [[nodiscard]] static QString logFilePath();
    // Null before initialize; owned by this class.
    [[nodiscard]] static Log *instance();
    // Writes out everything queued and stops logging for good.
    static void shutdown();

    // `where` is accepted and not written: a record holds the message alone.
    Q_INVOKABLE static void write(const QString &message, Base::Log::Level level = InfoLevel);
    Q_INVOKABLE static void write(const QString &where, const QString &message,
                                  Base::Log::Level level = InfoLevel);
    Q_INVOKABLE static void fatal(const QString &message);
    Q_INVOKABLE static void fatal(const QString &where, const QString &message);
    Q_INVOKABLE static void error(const QString &message);
    Q_INVOKABLE static void error(const QString &where, const QString &message);
    Q_INVOKABLE static void warning(const QString &message);
    Q_INVOKABLE static void warning(const QString &where, const QString &message);
    Q_INVOKABLE static void info(const QString &message);
    Q_INVOKABLE static void info(const QString &where, const QString &message);
    Q_INVOKABLE static void debug(const QString &message);
    Q_INVOKABLE static void debug(const QString &where, const QString &message);
    Q_INVOKABLE static void trace(const QString &message);
    Q_INVOKABLE static void trace(const QString &where, const QString &message);

    // Qt message handler: "<message> (<file>:<line>, <function>)" at the matching level
    // (critical as error). A fatal message is written out before Qt aborts the process.
    // Runs on whichever thread produced the message; does not call the previous handler.
    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);

private:
    Log() = default;
};

} // namespace Base
