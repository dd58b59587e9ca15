#pragma once

#include <QByteArray>
#include <QImageReader>
#include <QSize>

#include "feedback/picturesource.h"

#include <string>

namespace Feedback {

// The unsigned number of `bytes` bytes at `at` in `data`, least significant first; the caller
// has checked that they are there.
[[nodiscard]] quint32 littleEndian(const QByteArray &data, int at, int bytes);

// A reader of downloaded bytes, which must outlive it. It reads only the raster formats whose
// header tells, before anything is decoded, the size of what is decoded: PNG, JPEG, GIF, BMP,
// and icons or cursors. The format is known by the first bytes; any other bytes (a vector
// drawing included) make no picture. JPEG and PNG are read by libjpeg and libpng themselves,
// bounded by what those decoders really do (picturedecoders.h), a PNG an icon holds included;
// the first frame of a regular GIF here, as Qt's reader makes it (gifframe.h); any other GIF,
// BMP and icons of bitmaps by Qt's handler for that format alone, whatever image plugins the
// machine has, after a walk of their headers, and only while the thread's processor time since
// Qt's reader was set on the bytes stays within pictureDecodeSeconds (picturesource.h). Such a
// GIF is given to Qt's reader ended after the data of its first frame's pixels, the frame Qt's
// reader makes. Any thread; the reader is made and read on one.
class PictureReader
{
public:
    explicit PictureReader(const std::string &bytes);
    PictureReader(const PictureReader &) = delete;
    PictureReader &operator=(const PictureReader &) = delete;

    // The downloaded bytes.
    [[nodiscard]] const QByteArray &data() const { return mData; }
    // Qt's name of the format ("png", "jpeg", "gif", "bmp", "ico" or "cur"), or empty.
    [[nodiscard]] const QByteArray &format() const { return mFormat; }
    // The size of the picture, read from the header before anything is decoded: a small file
    // may announce a huge picture. Qt's GIF reader paints the frames on a picture of the
    // logical screen's size; an icon's first entry is decoded at the size of the PNG or
    // bitmap it holds, whatever the directory lists; Qt's bitmap reader turns a top-down
    // bitmap (a negative height) the right way up. Invalid when the picture is refused before
    // decoding: bytes of no format read here; a header libjpeg or libpng refuses (an
    // arithmetic-coded JPEG included); a side above pictureSideLimit; parts of the picture
    // placed past the end of the bytes.
    [[nodiscard]] QSize size() const { return mSize; }
    // The bytes Qt's reader holds at once for a GIF, bitmap or icon of a bitmap: it makes the
    // whole picture, at 4 bytes a pixel, and a smaller one is then scaled smoothly through a
    // copy. 0 for JPEG and PNG (an icon's too), whose decoders hold no more than
    // decoderByteLimit, and when size() is invalid.
    [[nodiscard]] qint64 wholeBytes() const { return mWholeBytes; }

    // The picture shrunk into `box` (aspect kept, never enlarged; whole when `box` is
    // invalid), or a null image when size() is invalid, when the decoder stops, when Qt's
    // reader would hold more than `wholeLimit` (wholeBytes), or when its processor time is
    // spent.
    [[nodiscard]] QImage read(const QSize &box, qint64 wholeLimit);

private:
    // The size of what the reader will make, or invalid (size()); sets Qt's reader on the
    // bytes when it reads them, and sets mWholeBytes or mPng on the way.
    [[nodiscard]] QSize measure();
    void openReader();

    QByteArray mData;
    // The PNG an icon's first entry holds, read by libpng; empty for any other picture.
    QByteArray mPng;
    // What Qt's reader reads: mData, or a GIF's bytes ended after its first frame's pixels.
    QByteArray mRead;
    PictureSource mSource;
    QImageReader mReader;
    QByteArray mFormat;
    qint64 mWholeBytes = 0;
    QSize mSize;
};

} // namespace Feedback
