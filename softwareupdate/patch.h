#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace SoftwareUpdate {

// The kinds of update archive, by the enclosure attribute that names it: a 7z archive
// ("sparkle:urlLzma") and a ZIP archive ("url").
inline const QString LzmaArchiveKind = QStringLiteral("lzma");
inline const QString ZipArchiveKind = QStringLiteral("zip");

// One update offer read from the appcast. A default Patch (empty strings and list, null
// date, not manual, no archive) means no offer. Plain value; any thread.
struct Patch
{
    QString title;
    // Descriptions of the offered item and of the older items still newer than ours,
    // newest first; entries may be empty.
    QStringList releaseNotes;
    // Invalid unless the feed gave an RFC 2822 date.
    QDateTime pubDate;
    QString version;
    // The user has to fetch the update through `link` (no usable archive, or we may not
    // write the application folder).
    bool manual = false;
    // An http or https page for the user; empty otherwise.
    QString link;
    // An http or https address; empty for a manual offer without an archive.
    QString archiveUrl;
    // LzmaArchiveKind or ZipArchiveKind; empty exactly when there is no archive.
    QString archiveKind;
    // As the feed gives it. Not trusted for anything: only `sha256` vouches for an archive.
    QString md5;
    QString minimumSystemVersion;
    // The archive's SHA-256 as the feed gives it; empty when the feed has none.
    QString sha256;
};

[[nodiscard]] bool operator==(const Patch &a, const Patch &b);
[[nodiscard]] bool operator!=(const Patch &a, const Patch &b);

} // namespace SoftwareUpdate

Q_DECLARE_METATYPE(SoftwareUpdate::Patch)
