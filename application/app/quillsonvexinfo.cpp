#include "application/app/quillsonvexinfo.h"

#include "application/app/buildinfo.h"

namespace QuillSonvex {

AppUtils::ApplicationInfo applicationInfo()
{
    AppUtils::ApplicationInfo info;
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
    return info;
}

QString userAgent()
{
    return QStringLiteral("QuillSonvex/") + QString::fromLatin1(BuildInfo::Version);
}

} // namespace QuillSonvex
