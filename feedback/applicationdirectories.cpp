/*
 * Keeps a shared QSettings store, named after the organisation, in which each application's
 * executable folder is stored per version. save writes the running process's entry; load lists the
 * version groups under an application name; installedApplications picks the highest listed version
 * whose folder still exists.
 */
#include "feedback/applicationdirectories.h"

#include "base/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace Feedback::ApplicationDirectories {

namespace {

const QString storeName = QStringLiteral("ApplicationDirectories");
const QString directoryKey = QStringLiteral("Directory");

QSettings openStore()
{
    return QSettings(QCoreApplication::organizationName(), storeName);
}

} // namespace

void save()
{
    // Application "Editor" at version "2.1" writes the key "Editor/2.1/Directory"; saving again
    // with that version overwrites the folder.
    openStore().setValue(QStringLiteral("%1/%2/%3").arg(QCoreApplication::applicationName(),
                                                         QCoreApplication::applicationVersion(),
                                                         directoryKey),
                         QCoreApplication::applicationDirPath());
}

QList<Entry> load(const QString &applicationName)
{
    QSettings store = openStore();
    // An unknown name returns empty without entering a group.
    if (!store.childGroups().contains(applicationName, Qt::CaseSensitive))
        return {};
    store.beginGroup(applicationName);
    QList<Entry> entries;
    for (const QString &version : store.childGroups())
        entries << Entry{version, store.value(version + QLatin1Char('/') + directoryKey).toString()};
    return entries;
}

std::optional<Entry> installedApplications(const QString &applicationName)
{
    std::optional<Entry> newest;
    for (const Entry &entry : load(applicationName)) {
        // An empty text would name the working folder, which says nothing about the install.
        if (entry.directory.isEmpty() || !QDir(entry.directory).exists())
            continue;
        // isLess is strict, so an equal version keeps the entry found first.
        if (!newest || Base::Version::isLess(newest->version, entry.version))
            newest = entry;
    }
    return newest;
}

} // namespace Feedback::ApplicationDirectories
