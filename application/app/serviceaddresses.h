#pragma once

#include <QString>

namespace AppUtils {

class CommandLine;

// Where the network services of one run go. Each address is the command-line option when
// given (an empty value gives an empty address), else the product's default. The feeds'
// defaults come from the product's links, which read their own settings keys; the collector
// and the probe have theirs here. Offline ("offline" option, or offlineKey true) empties
// every address: no service may send anything. GUI thread.
struct ServiceAddresses
{
    static const QString offlineKey;   // "Network/offline"
    static const QString collectorKey; // "Network/collectorUrl"
    static const QString probeKey;     // "Network/probeUrl"

    QString appcast;
    QString messages;
    QString advertisement;
    QString collector;
    QString probe;
    bool offline = false;

    // Reads the application's default QSettings; `defaults` carries the product's addresses.
    [[nodiscard]] static ServiceAddresses resolve(const CommandLine &commandLine,
                                                  const ServiceAddresses &defaults);
};

} // namespace AppUtils
