#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Feedback::ApplicationDirectories {

// Where each version of each application of the organisation last ran from, kept in a
// settings store shared by all of them ("ApplicationDirectories"). GUI thread; nothing
// reports failure (QSettings keeps what it cannot write as it was).

struct Entry
{
    QString version;
    QString directory;

    bool operator==(const Entry &other) const
    {
        return version == other.version && directory == other.directory;
    }
};

// Records this application's executable folder under its name and version.
void save();
// The recorded versions of `applicationName` in the store's order; empty when unknown.
[[nodiscard]] QList<Entry> load(const QString &applicationName);
// The highest recorded version (by version numbers) whose folder still exists; entries
// with an empty folder text are skipped. Equal versions: the first listed wins.
[[nodiscard]] std::optional<Entry> installedApplications(const QString &applicationName);

} // namespace Feedback::ApplicationDirectories
