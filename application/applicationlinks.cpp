#include "application/applicationlinks.h"

namespace QuillSonvex {

namespace {

const QString site = QStringLiteral("http://www.quillsoft.example");
const QString downloads = QStringLiteral("https://download.quillsoft.example");

} // namespace

QString ApplicationLinks::appcastUrl() const
{
    return overridable(appcastKey, downloads + QStringLiteral("/app/appcast/sonvex.xml"));
}

QString ApplicationLinks::storeUrl() const
{
    return tracked(QStringLiteral("https://www.quillsoft.example/store"));
}

QString ApplicationLinks::helpCenterUrl() const
{
    return tracked(site + QStringLiteral("/howto/howto-convert-sonvex"));
}

QString ApplicationLinks::messagesUrl() const
{
    return overridable(messagesKey, downloads + QStringLiteral("/app/messages/sonvex.xml"));
}

QString ApplicationLinks::crashReportUrl() const
{
    return QString();
}

QString ApplicationLinks::crashSettingsUrl() const
{
    return downloads + QStringLiteral("/app/settings/quillsonvex.crash.json");
}

QString ApplicationLinks::videoTutorialUrl() const
{
    return tracked(site + QStringLiteral("/video/how-to-use-quill-sonvex"));
}

QString ApplicationLinks::advertisementUrl() const
{
    return overridable(advertisementKey,
                       downloads + QStringLiteral("/app/advertisement/sonvex.xml"));
}

} // namespace QuillSonvex
