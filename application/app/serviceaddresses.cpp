/*
 * Merges the command line, the application's settings and the product defaults into the addresses
 * for one run, with offline as a switch that stops every address.
 */
#include "application/app/serviceaddresses.h"

#include "application/app/commandline.h"

#include <QSettings>

namespace AppUtils {

const QString ServiceAddresses::offlineKey = QStringLiteral("Network/offline");
const QString ServiceAddresses::collectorKey = QStringLiteral("Network/collectorUrl");
const QString ServiceAddresses::probeKey = QStringLiteral("Network/probeUrl");

namespace {

// An option that is set wins even when its value is empty, so a bare "-m" gives "" rather than the
// fallback.
QString pick(const CommandLine &commandLine, const QString &option, const QString &fallback)
{
    return commandLine.valueIfSet(option).value_or(fallback);
}

} // namespace

ServiceAddresses ServiceAddresses::resolve(const CommandLine &commandLine,
                                           const ServiceAddresses &defaults)
{
    const QSettings settings;
    ServiceAddresses result;
    // Either source can turn offline on; neither can turn it off, so a false settings value does
    // not cancel --offline.
    result.offline = commandLine.offline() || settings.value(offlineKey, false).toBool();
    // The early return leaves every address empty, so explicit options such as --collector are
    // dropped when offline.
    if (result.offline)
        return result;
    result.appcast = pick(commandLine, CommandLine::appcastOption, defaults.appcast);
    result.messages = pick(commandLine, CommandLine::messagesOption, defaults.messages);
    result.advertisement =
        pick(commandLine, CommandLine::advertisementOption, defaults.advertisement);
    // The collector and the probe have three levels, in this order: the option, then the settings
    // key, then the default. The feeds have only the option and the default.
    result.collector = pick(commandLine, CommandLine::collectorOption,
                            settings.value(collectorKey, defaults.collector).toString());
    result.probe = pick(commandLine, CommandLine::probeOption,
                        settings.value(probeKey, defaults.probe).toString());
    return result;
}

} // namespace AppUtils
