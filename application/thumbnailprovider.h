#pragma once

#include "base/imageprovider.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

namespace ViewModel {

// The conversion list's thumbnails for QML. Besides pictures it takes a restored item's saved
// text (Base64 of the serialised pixmap) and decodes it only when a view first asks for that
// id, so a long saved list costs no image decoding before the first frame, nor memory for
// pictures no view shows. Every operation may run on any thread, like its base's.
class ThumbnailProvider : public Base::Qml::ImageProvider
{
public:
    ThumbnailProvider();

    // Stores the picture of `id`, replacing its picture or text.
    void add(const QString &id, const QPixmap &pixmap);
    // Stores the saved text of `id`, replacing its picture or text; an empty text is ignored.
    void addEncoded(const QString &id, const QByteArray &text);
    // Drops the picture or text of `id`.
    void remove(const QString &id);

    // Decodes a stored text first; an undecodable one leaves a null pixmap.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    // Taken before the base's own lock, never after it, and held while a text is decoded so
    // that a concurrent remove cannot be undone by the decoded picture.
    std::mutex mMutex;
    QHash<QString, QByteArray> mEncoded;
};

} // namespace ViewModel
