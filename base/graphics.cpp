/*
 * Loads pixmaps from files, recolours pixmaps and icons while keeping their transparency, chooses
 * double-resolution resource names and recognises JPEG and PNG data by their first bytes. tintIcon
 * builds its result by passing each listed size through tintPixmap.
 */
#include "base/graphics.h"

#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

namespace Base {

QPixmap Graphics::iconPixmap(const QString &path)
{
    // The size comes from the image header, so an unreadable file returns a null pixmap before
    // QIcon is asked to render it.
    const QSize size = QImageReader(path).size();
    if (!size.isValid())
        return QPixmap();
    return QIcon(path).pixmap(size, QIcon::Normal, QIcon::Off);
}

QPixmap Graphics::tintPixmap(const QPixmap &pixmap, const QColor &color)
{
    QPixmap tinted = pixmap;
    QPainter painter(&tinted);
    // SourceIn draws the fill only where the copy already has alpha, so the shape and transparency
    // stay and only the colour changes.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    return tinted;
}

QIcon Graphics::tintIcon(const QIcon &icon, const QColor &color)
{
    QIcon tinted;
    // Only normal, off-state sizes are copied; an icon that lists none gives an empty icon.
    const auto sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    for (const QSize &size : sizes)
        tinted.addPixmap(tintPixmap(icon.pixmap(size, QIcon::Normal, QIcon::Off), color),
                         QIcon::Normal, QIcon::Off);
    return tinted;
}

QString Graphics::deviceDependentResource(const QString &path, double devicePixelRatio)
{
    // A ratio of 1 or less returns the path unchanged.
    if (devicePixelRatio <= 1)
        return path;
    static const QRegularExpression png(QStringLiteral("\\.png"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression gif(QStringLiteral("\\.gif"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString result = path;
    result.replace(png, QStringLiteral("@2x.png"));
    result.replace(gif, QStringLiteral("@2x.gif"));
    return result;
}

bool Graphics::isJpeg(const QByteArray &bytes)
{
    // Fewer than five bytes never count as JPEG; otherwise the first four bytes decide.
    if (bytes.size() < 5)
        return false;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    return data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF
           && (data[3] == 0xE0 || data[3] == 0x01);
}

bool Graphics::isPng(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // At least nine bytes, beginning with the eight-byte PNG signature.
    return bytes.size() >= 9 && bytes.startsWith(signature);
}

} // namespace Base
