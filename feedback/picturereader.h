#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>

#include <string>

namespace Feedback {

// The unsigned number of `bytes` bytes at `at` in `data`, least significant first; the caller
// has checked that they are there.
[[nodiscard]] quint32 littleEndian(const QByteArray &data, int at, int bytes);

// A reader of downloaded bytes, which must outlive it. It reads only the raster formats whose
// header tells, before anything is decoded, the size of what is decoded: PNG, JPEG, GIF, BMP,
// and icons or cursors. The format is known by the first bytes; any other bytes (a vector
// drawing included) make no picture. JPEG and PNG are read by libjpeg and libpng themselves,
// bounded by what those decoders really do (picturedecoders.h); GIF, BMP and icons by Qt's
// handler for that format alone, whatever image plugins the machine has, after a walk of
// their headers. A PNG an icon holds reaches Qt with only the chunks that make its pixels.
// Any thread.
class PictureReader
{
public:
    explicit PictureReader(const std::string &bytes);
    PictureReader(const PictureReader &) = delete;
    PictureReader &operator=(const PictureReader &) = delete;

    // The bytes the reader reads: an icon's rebuilt as Qt is given them, any other the
    // downloaded bytes themselves.
    [[nodiscard]] const QByteArray &data() const { return mData; }
    // Qt's name of the format ("png", "jpeg", "gif", "bmp", "ico" or "cur"), or empty.
    [[nodiscard]] const QByteArray &format() const { return mFormat; }
    // The size of the picture, read from the header before anything is decoded: a small file
    // may announce a huge picture. Qt's GIF reader paints the frames on a picture of the
    // logical screen's size; its icon reader decodes the first entry at the size of the PNG
    // or bitmap it holds, whatever the directory lists; its bitmap reader turns a top-down
    // bitmap (a negative height) the right way up. Invalid when the picture is refused before
    // decoding: bytes of no format read here; a header libjpeg or libpng refuses; a side
    // above pictureSideLimit; parts of the picture placed past the end of the bytes; a PNG in
    // an icon whose compressed data is far longer than its rows.
    [[nodiscard]] QSize size() const { return mSize; }
    // The bytes Qt's reader holds at once for a GIF, bitmap or icon: it makes the whole
    // picture, and a smaller one is then scaled smoothly through a copy. A PNG in an icon is
    // counted by its header: Qt reads 16-bit samples as 64-bit pixels (16 bytes held a pixel
    // with alpha, 8 without), grey and palette pictures as 8 bits or fewer a pixel scaled
    // through a 32-bit copy, other 8-bit colour as 32-bit pixels (with alpha through a
    // premultiplied copy). Any other is counted at 4 bytes a pixel. 0 for JPEG and PNG, whose
    // decoders hold no more than decoderByteLimit, and when size() is invalid.
    [[nodiscard]] qint64 wholeBytes() const { return mWholeBytes; }

    // The picture shrunk into `box` (aspect kept, never enlarged; whole when `box` is
    // invalid), or a null image when size() is invalid, when the decoder stops, or when Qt's
    // reader would hold more than `wholeLimit` (wholeBytes).
    [[nodiscard]] QImage read(const QSize &box, qint64 wholeLimit);

private:
    // The size of what the reader will make, or invalid (size()); settles the bytes Qt's
    // reader is given, sets it on them, and sets mWholeBytes on the way.
    [[nodiscard]] QSize measure();
    void openReader();

    QByteArray mData;
    QBuffer mBuffer;
    QImageReader mReader;
    QByteArray mFormat;
    qint64 mWholeBytes = 0;
    QSize mSize;
};

} // namespace Feedback
