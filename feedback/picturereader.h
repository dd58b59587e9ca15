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
    // decoded: a small file may announce a huge picture. Qt's GIF reader reports the first
    // frame's size but paints the frames on a picture of the logical screen's size. Invalid
    // for bytes of no format read here, when a side exceeds pictureSideLimit, or when the
    // header places parts of the picture past the end of the bytes.
    [[nodiscard]] QSize size();

private:
    // False when the header places parts of the picture past the end of the bytes in a way
    // Qt's reader trusts: its icon reader allocates an entry's claimed length (up to 2 GiB)
    // before reading it.
    [[nodiscard]] bool withinBytes() const;

    QByteArray mData;
    QBuffer mBuffer;
    QImageReader mReader;
    QByteArray mFormat;
};

} // namespace Feedback
