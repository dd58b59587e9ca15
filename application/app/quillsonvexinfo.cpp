/*
 * Returns the product's fixed identity and request User-Agent as plain values, built fresh on each
 * call.
 */
#include "application/app/quillsonvexinfo.h"

#include "application/app/buildinfo.h"

namespace QuillSonvex {

AppUtils::ApplicationInfo applicationInfo()
{
    // The various id spellings are separate literals, and none is derived from another, so a
    // rename must change each of them.
    AppUtils::ApplicationInfo info;
    // The build constants are narrow character arrays, read as Latin-1.
    info.organisationDomain = QString::fromLatin1(BuildInfo::OrganisationDomain);
    info.applicationName = QStringLiteral("Quill Sonvex");
    info.version = QString::fromLatin1(BuildInfo::Version);
    info.applicationId = QStringLiteral("quillsonvex");
    info.shortName = QStringLiteral("sonvex");
    info.camelCaseId = QStringLiteral("quillSonvex");
    info.urlSource = QStringLiteral("sonvex");
    info.upperCaseId = QStringLiteral("QUILLSONVEX");
    info.iconPath = QStringLiteral(":/image/application-icon.ico");
    info.analyticsTrackingId = QString::fromLatin1(BuildInfo::AnalyticsTrackingId);
    info.applicationUuid = QStringLiteral("5f0e2d1c-7b3a-4968-b2c4-0d9e8f7a6b5c");
    info.reserved = 0;
    return info;
}

QString userAgent()
{
    return QStringLiteral("Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like "
                          "Gecko) Chrome/33.0.1750.117 Safari/537.36");
}

} // namespace QuillSonvex
