#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace AppUtils {

// The application's command line. Single-dash words are long options ("-lg x" is the log
// filter "x", "-l de" the language "de"), so every option reads the same with one dash or
// two. Parsing never fails and never ends the program: unknown options, missing values and
// positional arguments are ignored, help and version are accepted and do nothing. Read-only
// after parse; GUI thread.
class CommandLine
{
public:
    static const QString messagesOption;      // "m", "messages": message feed address
    static const QString appcastOption;       // "a", "appcast": update feed address
    static const QString localeOption;        // "l", "locale": interface language
    static const QString logOption;           // "lg", "log": "channel=level;..." filters
    static const QString advertisementOption; // "advertisement": advertisement feed address
    static const QString collectorOption;     // "collector": analytics collector address
    static const QString probeOption;         // "probe": reachability probe address
    static const QString offlineOption;       // "offline": start no network traffic

    // `extraOptions` come first, before the application's own.
    explicit CommandLine(const QList<QCommandLineOption> &extraOptions = {});

    // The application's own options, in registration order.
    [[nodiscard]] static QList<QCommandLineOption> options();

    // `arguments` start with the program path. Call once.
    void parse(const QStringList &arguments);

    [[nodiscard]] bool isSet(const QString &name) const;
    // The last value given; "" when the option is absent or has no value.
    [[nodiscard]] QString value(const QString &name) const;
    // The value when the option is given (even without a value), else nothing.
    [[nodiscard]] std::optional<QString> valueIfSet(const QString &name) const;

    // The "log" value split at ";", empty parts kept (the log set-up skips them).
    [[nodiscard]] QStringList logItems() const;
    [[nodiscard]] QString locale() const { return value(localeOption); }
    [[nodiscard]] bool offline() const { return isSet(offlineOption); }

private:
    QCommandLineParser mParser;
};

} // namespace AppUtils
