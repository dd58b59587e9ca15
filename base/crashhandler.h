#pragma once

#include <QString>

namespace Base {

// Crash-reporting hooks of the start-up chain. This platform has no crash reporter, so both
// accept their arguments and do nothing; they never fail. GUI thread.
class CrashHandler
{
public:
    CrashHandler() = delete;

    static void initialize(const QString &databaseFolder, const QString &uploadUrl);
    static void updateSettings(const QString &settingsUrl);
};

} // namespace Base
