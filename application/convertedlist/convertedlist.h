#pragma once

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class QDomElement;
class QXmlStreamAttributes;

namespace Base {
class ObjectLessor;
}

namespace ViewModel {

class MediaItem;

// What the saved list keeps of a finished item: plain values, so any thread may write them.
struct SavedItem
{
    QByteArray thumbnail; // Base64 of the serialised picture; empty without one
    QString title;
    QString outputPath;
    qint64 duration = 0;
    QString quality;

    // As the list file's attributes: "thumbnail" (only with a picture), "title", "outputPath",
    // "duration" and "quality".
    [[nodiscard]] QXmlStreamAttributes attributes() const;
    // Back from them; absent attributes read as empty, a duration that is not a number as 0.
    // Any thread.
    [[nodiscard]] static SavedItem fromAttributes(const QXmlStreamAttributes &attributes);
    // The same attributes on a DOM element, set over any of the same name it has.
    void writeTo(QDomElement &element) const;
    [[nodiscard]] static SavedItem fromElement(const QDomElement &element);
};

// The finished conversions kept across restarts: an XML file ("Items" root, one "Item" per
// item) in the application-data folder whose path is stored in the settings.
// GUI thread only, but for write and read; reads and writes are synchronous.
namespace ConvertedList {

// Settings key holding the list file's full path.
inline constexpr char settingsKey[] = "Convert/convertedItems";

// Writes the items that are done or playing, in list order, replacing the file atomically:
// a reader sees the old list or the new one, never a torn file. A stored path outside the
// data folder, or one that cannot be written, is replaced by a new name there and the key
// updated. False when nothing could be written; the key then stays as it was.
bool save(const QList<QSharedPointer<MediaItem>> &items);

// save in two halves: what the file will hold, taken on the GUI thread, and the writing,
// which may run on any thread, one write at a time.
[[nodiscard]] QVector<SavedItem> snapshot(const QList<QSharedPointer<MediaItem>> &items);
bool write(const QVector<SavedItem> &items);

// The restored items in file order; those whose output is gone are dropped. Empty for a
// missing key, a file outside the data folder, an unreadable or malformed file. The root's
// and the children's names are not checked.
[[nodiscard]] QList<QSharedPointer<MediaItem>> load(const QSharedPointer<Base::ObjectLessor> &lessor);

// load in three steps, so that the reading can leave the GUI thread: the list file's path
// ("" when there is none to read), the file's records (any thread; empty when unreadable
// or malformed) and the items made of them (GUI thread).
[[nodiscard]] QString storedPath();
[[nodiscard]] QVector<SavedItem> read(const QString &path);
[[nodiscard]] QList<QSharedPointer<MediaItem>> restore(const QVector<SavedItem> &records,
                                                       const QSharedPointer<Base::ObjectLessor> &lessor);

// The folder the list file lives in, created when missing; "" when it cannot be.
[[nodiscard]] QString dataFolder();

} // namespace ConvertedList
} // namespace ViewModel
