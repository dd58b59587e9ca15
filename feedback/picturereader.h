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

// A Qt image reader over downloaded bytes, which must outlive it. It reads only the raster
// formats whose header tells, before anything is decoded, the size of what is decoded and
// what decoding it costs: PNG, JPEG, GIF, BMP, and icons or cursors. The format is known by
// the first bytes and read by Qt's handler for that format alone, whatever image plugins the
// machine has; any other bytes (a vector drawing included) make no picture. A PNG, and one an
// icon holds, reaches Qt with only the chunks that make its pixels. Any thread.
class PictureReader
{
public:
    explicit PictureReader(const std::string &bytes);
    PictureReader(const PictureReader &) = delete;
    PictureReader &operator=(const PictureReader &) = delete;

    // The bytes the reader reads: a PNG's or an icon's rebuilt as Qt is given them, any other
    // the downloaded bytes themselves.
    [[nodiscard]] const QByteArray &data() const { return mData; }
    // Given no bytes, and so reading nothing, when format() is empty or a PNG or an icon was
    // refused.
    [[nodiscard]] QImageReader &reader() { return mReader; }
    // Qt's name of the format ("png", "jpeg", "gif", "bmp", "ico" or "cur"), or empty.
    [[nodiscard]] const QByteArray &format() const { return mFormat; }
    // The size of the picture the reader will make, read from the header before anything is
    // decoded: a small file may announce a huge picture. Qt's GIF reader paints the frames on
    // a picture of the logical screen's size; its icon reader decodes the first entry at the
    // size of the PNG or bitmap it holds, whatever the directory lists; its bitmap reader
    // turns a top-down bitmap (a negative height) the right way up. Invalid when the picture
    // is refused before decoding: bytes of no format read here; a side above
    // pictureSideLimit; parts of the picture placed past the end of the bytes; a PNG whose
    // compressed data is far longer than its rows; a JPEG of more than jpegScanLimit scans.
    [[nodiscard]] QSize size() const { return mSize; }
    // Whether the reader makes the picture row by row when asked for a smaller size
    // (setScaledSize): Qt's PNG reader does so for 8-bit colour, with or without alpha, unless
    // the file is interlaced; its JPEG reader for sequential files of one scan (a progressive
    // one, or one whose components come in scans of their own, keeps every coefficient of the
    // whole picture while it reads: 100 MB at 4096x4096). Every other reader makes the whole
    // picture first and scales it.
    [[nodiscard]] bool shrinksWhileReading() const { return mShrinks; }
    // The bytes held at once when the reader makes the whole picture and it is then scaled
    // smoothly, by Qt's reader when a smaller size is asked of one that cannot shrink while
    // reading or by the caller: the picture as decoded and the copy Qt converts it to for
    // scaling. A PNG's is told by its header, whatever holds it: Qt reads 16-bit samples as
    // 64-bit pixels (16 bytes held a pixel with alpha, 8 without), grey and palette
    // pictures as 8 bits or fewer a pixel scaled through a 32-bit copy, other 8-bit colour
    // as 32-bit pixels (with alpha through a premultiplied copy). Any other picture is counted
    // at 4 bytes a pixel. 0 when size() is invalid.
    [[nodiscard]] qint64 wholeBytes() const { return mWholeBytes; }

    // The decoder walks every block of a scan's components for each scan, whatever data it
    // holds: 2 MB of empty scans took 46 s. Encoders write about ten (libjpeg's progression
    // has ten, tuned ones stay near twenty); a hundred leaves room for any of them and keeps a
    // picture at pictureSideLimit within a couple of seconds.
    static constexpr int jpegScanLimit = 100;

private:
    // The size of what the reader will make, or invalid (size()); settles the bytes the
    // reader is given, sets it on them, and sets mShrinks and mWholeBytes on the way.
    [[nodiscard]] QSize measure();
    void openReader();

    QByteArray mData;
    QBuffer mBuffer;
    QImageReader mReader;
    QByteArray mFormat;
    bool mShrinks = false;
    qint64 mWholeBytes = 0;
    QSize mSize;
};

} // namespace Feedback
