/*
 * Holds an item's picture and its Base64 text, building each from the other through the Base
 * transforms only when it is first read. A generation counter lets encodings made on another
 * thread be accepted only while they still match the current picture.
 */
#include "application/thumbnail.h"

#include "base/transform.h"

#include <QDataStream>
#include <QImage>
#include <QUuid>

namespace ViewModel {

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QPixmap Thumbnail::pixmap() const
{
    // The const getters fill the mutable cache. A decode that yields a null pixmap leaves the text
    // in place and is tried again on the next call.
    if (mPixmap.isNull() && !mText.isEmpty())
        mPixmap = Base::Transform::base64ToPixmap(QString::fromLatin1(mText));
    return mPixmap;
}

QByteArray Thumbnail::text() const
{
    if (mText.isEmpty() && !mPixmap.isNull())
        mText = Base::Transform::pixmapToBase64(mPixmap).toLatin1();
    return mText;
}

void Thumbnail::setPicture(const QPixmap &pixmap)
{
    if (mId.isEmpty())
        mId = newId();
    mPixmap = pixmap;
    mText.clear();
    // Every new picture bumps the generation, so setEncoded refuses an encoding of an older one.
    ++mGeneration;
}

void Thumbnail::setEncoded(quint64 generation, const QByteArray &text)
{
    if (generation == mGeneration && mText.isEmpty())
        mText = text;
}

void Thumbnail::restore(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    mId = newId();
    mPixmap = QPixmap();
    mText = text;
}

QByteArray Thumbnail::encode(const QImage &image)
{
    // A pixmap is serialised as its image, so this is the text the pixmap would give.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << image;
    return bytes.toBase64();
}

} // namespace ViewModel
