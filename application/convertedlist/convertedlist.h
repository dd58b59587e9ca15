#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QDomElement;
class QXmlStreamAttributes;

namespace ViewModel {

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
// item) in the application-data folder whose path is stored in the settings. Plain records
// only; the items are made from them and into them beside the list's view model
// (application/convertedlistitems.h). Any thread, one write at a time; reads and writes are
// synchronous.
namespace ConvertedList {

// Settings key holding the list file's full path.
inline constexpr char settingsKey[] = "Convert/convertedItems";

// Writes `items` in order, replacing the file atomically: a reader sees the old list or the new
// one, never a torn file. A stored path outside the data folder, or one that cannot be written,
// is replaced by a new name there and the key updated. False when nothing could be written; the
// key then stays as it was.
bool write(const QVector<SavedItem> &items);

// The list file's path; "" for a missing key or a file outside the data folder.
[[nodiscard]] QString storedPath();
// The file's records in file order; empty for an empty path, an unreadable or malformed file.
// The root's and the children's names are not checked.
[[nodiscard]] QVector<SavedItem> read(const QString &path);

// The folder the list file lives in, created when missing; "" when it cannot be.
[[nodiscard]] QString dataFolder();

} // namespace ConvertedList
} // namespace ViewModel
