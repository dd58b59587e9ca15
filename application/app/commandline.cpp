/*
 * Wraps a QCommandLineParser that the constructor fills in order: help, version, the caller's
 * extra options, then the application's own. parse fills it once, and every accessor reads it
 * afterwards. valueIfSet and logItems are built on isSet and value.
 */
#include "application/app/commandline.h"

namespace AppUtils {

const QString CommandLine::messagesOption = QStringLiteral("messages");
const QString CommandLine::appcastOption = QStringLiteral("appcast");
const QString CommandLine::localeOption = QStringLiteral("locale");
const QString CommandLine::logOption = QStringLiteral("log");
const QString CommandLine::advertisementOption = QStringLiteral("advertisement");
const QString CommandLine::collectorOption = QStringLiteral("collector");
const QString CommandLine::probeOption = QStringLiteral("probe");
const QString CommandLine::offlineOption = QStringLiteral("offline");

CommandLine::CommandLine(const QList<QCommandLineOption> &extraOptions)
{
    // With ParseAsLongOptions, "-lg x" reads as the option "lg". The compacted short form would
    // read it as "-l" with the value "g", which sets the locale.
    mParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    mParser.addHelpOption();
    mParser.addVersionOption();
    mParser.addOptions(extraOptions);
    mParser.addOptions(options());
}

QList<QCommandLineOption> CommandLine::options()
{
    const QString path = QStringLiteral("path");
    const QString address = QStringLiteral("address");
    // The list is built on the first call only. "path" and "address" are value names that appear
    // only in the help text.
    static const QList<QCommandLineOption> list{
        {{QStringLiteral("m"), messagesOption}, QStringLiteral("Path to messages xml."), path},
        {{QStringLiteral("a"), appcastOption}, QStringLiteral("Path to appcast xml."), path},
        {{QStringLiteral("l"), localeOption},
         QStringLiteral("Change app locale: 'en', 'de', 'fr' etc."), QStringLiteral("locale")},
        {{QStringLiteral("lg"), logOption}, QStringLiteral("Enable additional logging sources"),
         QStringLiteral("log sources")},
        {advertisementOption, QStringLiteral("Address of the advertisement feed."), address},
        {collectorOption, QStringLiteral("Address of the analytics collector."), address},
        {probeOption, QStringLiteral("Address the network reachability check asks."), address},
        {offlineOption, QStringLiteral("Start no network traffic at all.")},
    };
    return list;
}

void CommandLine::parse(const QStringList &arguments)
{
    // Errors (unknown options such as the updater's, missing values) are ignored on purpose:
    // the application starts whatever its command line holds.
    (void)mParser.parse(arguments);
}

bool CommandLine::isSet(const QString &name) const
{
    return mParser.isSet(name);
}

QString CommandLine::value(const QString &name) const
{
    return mParser.value(name);
}

std::optional<QString> CommandLine::valueIfSet(const QString &name) const
{
    // This tells an absent option from one given empty. No "--probe" gives nullopt, while
    // "--probe=" gives an optional holding "".
    if (!isSet(name))
        return std::nullopt;
    return value(name);
}

QStringList CommandLine::logItems() const
{
    const QString log = value(logOption);
    // Splitting "" would give one empty item, so an absent option returns an empty list instead.
    if (log.isEmpty())
        return {};
    // "net=debug;;ui=info" gives "net=debug", "" and "ui=info".
    return log.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

} // namespace AppUtils
