/*
 * Implements both crash-reporting hooks as calls that do nothing: each marks its arguments unused
 * and returns, so any order of calls has no effect.
 */
#include "base/crashhandler.h"

namespace Base {

void CrashHandler::initialize(const QString &databaseFolder, const QString &uploadUrl,
                              const QHash<QString, QString> &logFiles)
{
    Q_UNUSED(databaseFolder)
    Q_UNUSED(uploadUrl)
    Q_UNUSED(logFiles)
}

void CrashHandler::updateSettings(const QSharedPointer<vantel::http::HttpRequestsPool> &requestsPool,
                                  const QString &settingsUrl)
{
    Q_UNUSED(requestsPool)
    Q_UNUSED(settingsUrl)
}

} // namespace Base
