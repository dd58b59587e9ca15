#pragma once

#include <QString>

namespace AppUtils {

// Who the application is: filled once by main and copied whole into the start-up chain.
struct ApplicationInfo
{
    QString organisationDomain;  // organisation name of the settings and data folders
    QString applicationName;     // settings file, data folder, updater, analytics
    QString version;             // application version, updater, analytics, feeds
    QString applicationId;       // updater's id; folder name of the agreement text
    QString shortName;           // product name given to the advertisement and message feeds
    QString camelCaseId;         // file-name prefix of the translation catalogues
    QString urlSource;           // "source" value of the maker's addresses
    QString upperCaseId;         // key of the single instance
    QString versionSuffix;       // reported to analytics after the version and a "/"
    QString iconPath;            // window icon
    QString analyticsTrackingId; // property id of the analytics hits
    QString applicationUuid;     // handed to the update installer
    int reserved = 0;            // carried with the record; nothing reads it
};

} // namespace AppUtils
