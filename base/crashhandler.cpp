#include "base/crashhandler.h"

namespace Base {

void CrashHandler::initialize(const QString &databaseFolder, const QString &uploadUrl)
{
    Q_UNUSED(databaseFolder)
    Q_UNUSED(uploadUrl)
}

void CrashHandler::updateSettings(const QString &settingsUrl)
{
    Q_UNUSED(settingsUrl)
}

} // namespace Base
