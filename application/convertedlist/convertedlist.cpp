/*
 * Keeps the list of finished conversions in an XML file and finds it again. Each SavedItem becomes
 * one attribute set, which the streamed writer and DOM elements both use, and is rebuilt from such
 * a set. write streams every item into one document and saves it through QSaveFile at the path
 * kept in QSettings. When the stored path lies elsewhere or cannot be written, it falls back to a
 * new UUID-named file in the data folder. storedPath and read are the way back: a stored path
 * counts only when its parent directory is the data folder, and read returns nothing at all for a
 * file with any XML error.
 */
#include "application/convertedlist/convertedlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ViewModel {

QXmlStreamAttributes SavedItem::attributes() const
{
    QXmlStreamAttributes result;
    if (!thumbnail.isEmpty())
        result.append(QStringLiteral("thumbnail"), QString::fromLatin1(thumbnail));
    result.append(QStringLiteral("title"), title);
    result.append(QStringLiteral("outputPath"), outputPath);
    result.append(QStringLiteral("duration"), QString::number(duration));
    result.append(QStringLiteral("quality"), quality);
    return result;
}

SavedItem SavedItem::fromAttributes(const QXmlStreamAttributes &attributes)
{
    SavedItem saved;
    saved.outputPath = attributes.value(QLatin1String("outputPath")).toString();
    saved.title = attributes.value(QLatin1String("title")).toString();
    bool ok = false;
    // A missing attribute yields an empty value, whose conversion fails too, so an absent duration
    // and a non-numeric one both end up as 0.
    const qint64 duration = attributes.value(QLatin1String("duration")).toLongLong(&ok);
    saved.duration = ok ? duration : 0;
    saved.quality = attributes.value(QLatin1String("quality")).toString();
    // Read back as Latin-1 to mirror fromLatin1 in attributes(); Base64 text is plain ASCII, so
    // the bytes survive the round trip.
    saved.thumbnail = attributes.value(QLatin1String("thumbnail")).toLatin1();
    return saved;
}

void SavedItem::writeTo(QDomElement &element) const
{
    for (const auto &attribute : attributes())
        element.setAttribute(attribute.name().toString(), attribute.value().toString());
}

SavedItem SavedItem::fromElement(const QDomElement &element)
{
    // Copies the DOM attributes into a stream attribute set, so both sources share the one parsing
    // path of fromAttributes.
    QXmlStreamAttributes read;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        read.append(attribute.name(), attribute.value());
    }
    return fromAttributes(read);
}

namespace ConvertedList {

namespace {

bool isInside(const QString &path, const QString &folder)
{
    // Only the direct parent counts, and both sides are canonicalised, so symlinks and ".."
    // resolve; with folder /data/App, /data/App/x.xml is inside but /data/App/sub/x.xml is not.
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString parent = QFileInfo(path).absoluteDir().canonicalPath();
    // canonicalPath is empty for a directory that does not exist; refusing an empty parent keeps
    // two missing paths from comparing equal.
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    // commit replaces the target only when every write succeeded; otherwise the old file stays as
    // it was and false is returned.
    return file.commit();
}

} // namespace

QString dataFolder()
{
    // Where the application keeps its data: the writable location, then the application's name.
    const QString root = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (root.isEmpty())
        return {};
    const QString folder = QDir(root).filePath(QCoreApplication::applicationName());
    // mkpath also succeeds for a folder that already exists, so an existing data folder is
    // returned as is.
    return QDir().mkpath(folder) ? folder : QString();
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
    // The stored file is tried first, so a working list keeps one file instead of gaining a new
    // one per save; the short-circuit means a path outside the folder is never written to.
    if (!isInside(path, folder) || !writeFile(path, content)) {
        path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)
                                     + QStringLiteral(".xml"));
        if (!writeFile(path, content))
            return false;
    }
    // The key changes only when a new file was made, sparing a settings write on each ordinary
    // save.
    if (path != stored)
        settings.setValue(QLatin1String(settingsKey), path);
    return true;
}

QString storedPath()
{
    const QString path = QSettings().value(QLatin1String(settingsKey)).toString();
    // Calling dataFolder here also creates the folder; when it cannot, the empty folder makes
    // isInside refuse every path.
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
    // The first start element is taken as the root, whatever its name; a file with no element at
    // all gives an empty list.
    if (!xml.readNextStartElement())
        return {};
    // One record per child of the root; skipCurrentElement passes over any content so the next
    // call reaches the following sibling, and the root's end tag ends the loop.
    while (xml.readNextStartElement()) {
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

} // namespace ConvertedList
} // namespace ViewModel
