/*
 * Serves thumbnails to QML from the base image provider. A restored item stays as undecoded text
 * in mEncoded until the first request for its id, which decodes it into the base's pixmaps; add
 * and remove clear whichever form the id had.
 */
#include "application/thumbnailprovider.h"

#include "base/transform.h"

namespace ViewModel {

ThumbnailProvider::ThumbnailProvider()
    : Base::Qml::ImageProvider(Qt::IgnoreAspectRatio)
{ }

void ThumbnailProvider::add(const QString &id, const QPixmap &pixmap)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEncoded.remove(id);
    addPixmap(id, pixmap);
}

void ThumbnailProvider::addEncoded(const QString &id, const QByteArray &text)
{
    if (text.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    removePixmap(id);
    mEncoded.insert(id, text);
}

void ThumbnailProvider::remove(const QString &id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEncoded.remove(id);
    removePixmap(id);
}

QPixmap ThumbnailProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // take removes the text, so each id is decoded at most once, and later requests go
        // straight to the pixmap the base holds.
        const QByteArray text = mEncoded.take(id);
        if (!text.isEmpty())
            addPixmap(id, Base::Transform::base64ToPixmap(QString::fromLatin1(text)));
    }
    return Base::Qml::ImageProvider::requestPixmap(id, size, requestedSize);
}

} // namespace ViewModel
