/*
 * Builds the product's addresses by joining paths onto two base strings. The feed, advertisement
 * and crash-upload addresses go through overridable with their settings key. The store, help and
 * tutorial pages go through tracked. The crash settings address is returned exactly as built.
 */
#include "application/applicationlinks.h"

namespace QuillSonvex {

namespace {

// Base of the help centre and video tutorial pages; the store address is written out in full
// instead.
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
    return overridable(crashReportKey,
                       QStringLiteral("https://crash.quillsoft.example/api/1717/minidump/"
                                      "?sentry_key=5e1f0c2a9b7d4e6f8a3c1b2d4e6f8a0c"));
}

QString ApplicationLinks::crashSettingsUrl() const
{
    // Not passed through overridable, so no settings key redirects this address.
    return downloads + QStringLiteral("/app/settings/quillsonvex.crash.json");
}

ApplicationLinks::~ApplicationLinks() = default;

QString ApplicationLinks::videoTutorialUrl() const
{
    return tracked(site + QStringLiteral("/video/how-to-use-quill-sonvex"));
}

QString ApplicationLinks::advertisementUrl() const
{
    return overridable(advertisementKey,
                       downloads + QStringLiteral("/app/advertisement/sonvex.xml"));
}

// This and emptyUrl23 return an empty QString whatever the settings hold.
QString ApplicationLinks::emptyUrl22() const
{
    return QString();
}

QString ApplicationLinks::emptyUrl23() const
{
    return QString();
}

} // namespace QuillSonvex
