#include "application/convertedlist.h"

#include "application/mediaitem.h"
#include "base/filesystem.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace ViewModel::ConvertedList {

namespace {

bool isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString parent = QFileInfo(path).absoluteDir().canonicalPath();
    return !parent.isEmpty() && parent == QDir(folder).canonicalPath();
}

QByteArray document(const QList<QSharedPointer<MediaItem>> &items)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Items"));
    doc.appendChild(root);
    for (const auto &item : items) {
        if (!item || !item->showOutputAvailable())
            continue;
        QDomElement element = doc.createElement(QStringLiteral("Item"));
        item->save(doc, element);
        root.appendChild(element);
    }
    return doc.toByteArray(4);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

} // namespace

QString dataFolder()
{
    return Base::FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true);
}

bool save(const QList<QSharedPointer<MediaItem>> &items)
{
    const QString folder = dataFolder();
    if (folder.isEmpty())
        return false;
    QSettings settings;
    const QString stored = settings.value(QLatin1String(settingsKey)).toString();
    const QByteArray content = document(items);

    QString path = stored;
    if (!isInside(path, folder) || !writeFile(path, content)) {
        path = Base::FileSystem::generateUniqueFilePath(folder, QString(), QStringLiteral(".xml"));
        if (path.isEmpty() || !writeFile(path, content))
            return false;
    }
    if (path != stored)
        settings.setValue(QLatin1String(settingsKey), path);
    return true;
}

QList<QSharedPointer<MediaItem>> load(const QSharedPointer<Base::ObjectLessor> &lessor)
{
    const QString path = QSettings().value(QLatin1String(settingsKey)).toString();
    if (!isInside(path, dataFolder()))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QDomDocument doc;
    if (!doc.setContent(&file, false))
        return {};

    QList<QSharedPointer<MediaItem>> restored;
    for (QDomElement element = doc.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        auto item = MediaItem::createRestored(lessor);
        if (item->load(doc, element))
            restored.append(item);
    }
    return restored;
}

} // namespace ViewModel::ConvertedList
