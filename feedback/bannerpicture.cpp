#include "feedback/bannerpicture.h"

#include "feedback/picturereader.h"

#include <QByteArray>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstdlib>

namespace Feedback {

namespace {

// A pixel at least this opaque is drawn: the part cut out holds every such pixel.
constexpr int drawnAlphaMinimum = 16;
// A pixel at least a quarter opaque is visible: its colour shows plainly over the card, where
// one drawn at the least opacity only tints it.
constexpr int visibleAlphaMinimum = 64;
// Enough to see: as many visible pixels as the smallest banner the card shows, however spread.
constexpr int visiblePixelMinimum = bannerDrawnSideMinimum * bannerDrawnSideMinimum;

// Qt's bitmap reader leaves the rows that a cut file lacks as they were allocated, which shows
// as a black or random picture over the whole banner. The old 12-byte header (OS/2's, read by
// Qt too) holds 16-bit sides and no compression.
bool isCutBitmap(const QByteArray &data)
{
    constexpr int coreHeaderEnd = 26;
    constexpr int headerEnd = 34;
    if (data.size() < coreHeaderEnd)
        return false;
    long long width = 0, height = 0, bitsPerPixel = 0;
    if (littleEndian(data, 14, 4) == 12) {
        width = std::llabs(qint16(littleEndian(data, 18, 2)));
        height = std::llabs(qint16(littleEndian(data, 20, 2)));
        bitsPerPixel = littleEndian(data, 24, 2);
    } else {
        if (data.size() < headerEnd || littleEndian(data, 14, 4) < 40)
            return false;
        const quint32 compression = littleEndian(data, 30, 4);
        // Plain rows, or rows described by bit masks; run-length coded rows have no fixed length.
        if (compression != 0 && compression != 3 && compression != 6)
            return false;
        width = std::llabs(qint32(littleEndian(data, 18, 4)));
        height = std::llabs(qint32(littleEndian(data, 22, 4)));
        bitsPerPixel = littleEndian(data, 28, 2);
    }
    const long long stride = (width * bitsPerPixel + 31) / 32 * 4;
    return data.size() < littleEndian(data, 10, 4) + stride * height;
}

// The part of `picture` that is drawn, or a null image when too little of it can be seen.
QImage drawnPart(const QImage &picture)
{
    QRect drawn = picture.rect();
    if (picture.hasAlphaChannel()) {
        // Premultiplied colours keep their alpha as it is.
        const QImage pixels = picture.format() == QImage::Format_ARGB32_Premultiplied
            ? picture
            : picture.convertToFormat(QImage::Format_ARGB32);
        const int width = pixels.width();
        const int height = pixels.height();
        const auto line = [&pixels](int y) {
            return reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        };
        // A row's first and last drawn pixels, searched from its ends; first == width when it
        // has none.
        int first = 0, last = 0;
        const auto ends = [&](int y) {
            const QRgb *row = line(y);
            first = 0;
            while (first < width && qAlpha(row[first]) < drawnAlphaMinimum)
                ++first;
            last = width - 1;
            while (last > first && qAlpha(row[last]) < drawnAlphaMinimum)
                --last;
        };
        // The first and last rows drawn, then the rows between them only until the drawn part
        // spans the whole width: an opaque picture costs a few looks.
        int top = 0;
        for (; top < height; ++top) {
            ends(top);
            if (first < width)
                break;
        }
        if (top == height)
            return {};
        int left = first, right = last;
        int bottom = height - 1;
        for (;; --bottom) {
            ends(bottom);
            if (first < width)
                break;
        }
        left = std::min(left, first);
        right = std::max(right, last);
        for (int y = top + 1; y < bottom && (left > 0 || right < width - 1); ++y) {
            ends(y);
            if (first < width) {
                left = std::min(left, first);
                right = std::max(right, last);
            }
        }
        // Pixels outside a row's drawn ends are not visible either.
        int visible = 0;
        for (int y = top; y <= bottom && visible < visiblePixelMinimum; ++y) {
            const QRgb *row = line(y);
            for (int x = 0; x < width && visible < visiblePixelMinimum; ++x)
                visible += qAlpha(row[x]) >= visibleAlphaMinimum;
        }
        if (visible < visiblePixelMinimum)
            return {};
        drawn = QRect(QPoint(left, top), QPoint(right, bottom));
    }
    if (drawn.width() < bannerDrawnSideMinimum || drawn.height() < bannerDrawnSideMinimum)
        return {};
    return drawn == picture.rect() ? picture : picture.copy(drawn);
}

} // namespace

QImage decodeBanner(const std::string &bytes)
{
    if (bytes.empty())
        return {};
    PictureReader source(bytes);
    if (source.size().isEmpty())
        return {};
    if (source.format() == "bmp" && isCutBitmap(source.data()))
        return {};
    const QSize box(bannerWidthLimit, bannerHeightLimit);
    QImage picture = source.read(box, wholeBannerByteLimit);
    if (picture.isNull())
        return {};
    // Held to the box even when a reader makes more than its header said.
    if (picture.width() > box.width() || picture.height() > box.height())
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return drawnPart(picture);
}

} // namespace Feedback
