#pragma once

#include <QHash>
#include <QSharedPointer>
#include <QString>

namespace vantel::http {
class HttpRequestsPool;
}

namespace Base {

// Crash-reporting hooks of the start-up chain. This platform has no crash reporter, so both
// accept their arguments and do nothing; they never fail. GUI thread.
class CrashHandler
{
public:
    CrashHandler() = delete;

    // `logFiles`: the application's log files by name ("app", "dtlog", "sdk"), which a
    // reporter would attach.
    static void initialize(const QString &databaseFolder, const QString &uploadUrl,
                           const QHash<QString, QString> &logFiles);
    static void updateSettings(const QSharedPointer<vantel::http::HttpRequestsPool> &requestsPool,
                               const QString &settingsUrl);
};

} // namespace Base
