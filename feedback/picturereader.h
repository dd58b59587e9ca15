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
// machine has; any other bytes (a vector drawing included) make no picture. Any thread.
class PictureReader
{
public:
    explicit PictureReader(const std::string &bytes);
    PictureReader(const PictureReader &) = delete;
    PictureReader &operator=(const PictureReader &) = delete;

    [[nodiscard]] const QByteArray &data() const { return mData; }
    // Reads nothing when format() is empty.
    [[nodiscard]] QImageReader &reader() { return mReader; }
    // Qt's name of the format ("png", "jpeg", "gif", "bmp", "ico" or "cur"), or empty.
    [[nodiscard]] const QByteArray &format() const { return mFormat; }
    // The size of the picture the reader will make, read from the header before anything is
    // decoded: a small file may announce a huge picture. Qt's GIF reader paints the frames on
    // a picture of the logical screen's size; its icon reader decodes the first entry at the
    // size of the PNG or bitmap it holds, whatever the directory lists. Invalid when the
    // picture is refused before decoding: bytes of no format read here; a side above
    // pictureSideLimit; parts of the picture placed past the end of the bytes; a PNG whose
    // compressed data is far longer than its rows; a JPEG of more than jpegScanLimit scans.
    [[nodiscard]] QSize size() const { return mSize; }
    // Whether the reader makes the picture row by row when asked for a smaller size
    // (setScaledSize): Qt's PNG reader does so unless the file is interlaced, its JPEG reader
    // for sequential files of one scan (a progressive one, or one whose components come in
    // scans of their own, keeps every coefficient of the whole picture while it reads: 100 MB
    // at 4096x4096). Every other reader makes the whole picture first and scales it.
    [[nodiscard]] bool shrinksWhileReading() const;

    // The decoder walks every block of a scan's components for each scan, whatever data it
    // holds: 2 MB of empty scans took 46 s. Encoders write about ten (libjpeg's progression
    // has ten, tuned ones stay near twenty); a hundred leaves room for any of them and keeps a
    // picture at pictureSideLimit within a couple of seconds.
    static constexpr int jpegScanLimit = 100;

private:
    // The size of what the reader will make, or invalid (size()); sets mInterlaced and
    // mSequential on the way.
    [[nodiscard]] QSize measure();

    QByteArray mData;
    QBuffer mBuffer;
    QImageReader mReader;
    QByteArray mFormat;
    bool mInterlaced = false; // a PNG's
    bool mSequential = false; // a JPEG's of one scan
    QSize mSize;
};

} // namespace Feedback
