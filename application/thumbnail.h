#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

class QImage;

namespace ViewModel {

// An item's picture as the row shows it and as the saved list keeps it, with the id the
// thumbnail provider finds it by. The picture and its text (Base64 of the serialised picture)
// may each be missing until first asked for: a new picture's text is made at the first text()
// unless an encoding made elsewhere came first, a restored text is decoded at the first
// pixmap(). A generation counts the pictures, so an encoding of an older one is dropped.
// A value; GUI thread only, but for encode.
class Thumbnail
{
public:
    // "" before the first picture; kept through later pictures, new with each restore.
    [[nodiscard]] QString id() const { return mId; }
    // Null without a picture.
    [[nodiscard]] QPixmap pixmap() const;
    // Empty without a picture.
    [[nodiscard]] QByteArray text() const;
    [[nodiscard]] quint64 generation() const { return mGeneration; }

    // A new picture; its text is dropped, to be made again.
    void setPicture(const QPixmap &pixmap);
    // Takes `text`, encoded from the picture of `generation`, unless another picture came since
    // or the text is already there.
    void setEncoded(quint64 generation, const QByteArray &text);
    // A saved picture's text; an empty text leaves the thumbnail as it was.
    void restore(const QByteArray &text);

    // The text of `image`, as text() gives it for the same picture. Any thread.
    [[nodiscard]] static QByteArray encode(const QImage &image);

private:
    QString mId;
    mutable QPixmap mPixmap;
    mutable QByteArray mText;
    quint64 mGeneration = 0;
};

} // namespace ViewModel
