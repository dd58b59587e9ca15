/*
 * Saves and restores the items whose output is available, as an XML file with one attribute set
 * per Item under an Items root. The file lives in the application's local data folder, and its
 * path is kept in settings under settingsKey. A stored path outside that folder is never read or
 * written. save takes a snapshot and writes it; load reads the stored path and rebuilds items
 * through the lessor.
 */
#include "application/convertedlist.h"

#include "application/mediaitem.h"
#include "base/filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ViewModel::ConvertedList {

namespace {

bool isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Compares canonical paths, so links and relative parts resolve; a parent folder that does not
    // exist gives an empty path and false.
    const QString parent = QFileInfo(path).absoluteDir().canonicalPath();
    return !parent.isEmpty() && parent == QDir(folder).canonicalPath();
}

// Streamed rather than built as a DOM: a long list carries tens of megabytes of thumbnail
// text, which a DOM would copy twice and escape character by character on every save.
QByteArray document(const QVector<SavedItem> &items)
{
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartElement(QStringLiteral("Items"));
    for (const auto &item : items) {
        xml.writeStartElement(QStringLiteral("Item"));
        xml.writeAttributes(item.attributes());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    content.append('\n');
    return content;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old list in place.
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

QVector<SavedItem> snapshot(const QList<QSharedPointer<MediaItem>> &items)
{
    QVector<SavedItem> result;
    for (const auto &item : items) {
        // Items not showing an available output are left out of the file.
        if (item && item->showOutputAvailable())
            result.append(item->saved());
    }
    return result;
}

bool save(const QList<QSharedPointer<MediaItem>> &items)
{
    return write(snapshot(items));
}

bool write(const QVector<SavedItem> &items)
{
    const QString folder = dataFolder();
    if (folder.isEmpty())
        return false;
    QSettings settings;
    const QString stored = settings.value(QLatin1String(settingsKey)).toString();
    const QByteArray content = document(items);

    QString path = stored;
    // Falls back to a new unique file when the stored path is empty, outside the folder or
    // unwritable; settings change only when the path did.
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
    return restore(read(storedPath()), lessor);
}

QString storedPath()
{
    const QString path = QSettings().value(QLatin1String(settingsKey)).toString();
    return isInside(path, dataFolder()) ? path : QString();
}

QVector<SavedItem> read(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};

    QVector<SavedItem> records;
    QXmlStreamReader xml(&file);
    // A file without a root element reads as an empty list.
    if (!xml.readNextStartElement())
        return {};
    while (xml.readNextStartElement()) {
        // Each child of the root becomes one record from its attributes; skipCurrentElement steps
        // over any content it holds.
        records.append(SavedItem::fromAttributes(xml.attributes()));
        xml.skipCurrentElement();
    }
    // Anything after the root, or a root never closed, makes the whole file malformed.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return {};
    return records;
}

QList<QSharedPointer<MediaItem>> restore(const QVector<SavedItem> &records,
                                         const QSharedPointer<Base::ObjectLessor> &lessor)
{
    QList<QSharedPointer<MediaItem>> restored;
    for (const auto &record : records) {
        auto item = MediaItem::createRestored(lessor);
        // Records an item refuses to load are dropped, so the result may be shorter than the
        // input.
        if (item->load(record))
            restored.append(item);
    }
    return restored;
}

} // namespace ViewModel::ConvertedList
