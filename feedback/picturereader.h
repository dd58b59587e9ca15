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

// A Qt image reader over downloaded bytes, which must outlive it.
class PictureReader
{
public:
    explicit PictureReader(const std::string &bytes);
    PictureReader(const PictureReader &) = delete;
    PictureReader &operator=(const PictureReader &) = delete;

    [[nodiscard]] const QByteArray &data() const { return mData; }
    [[nodiscard]] QImageReader &reader() { return mReader; }
    [[nodiscard]] const QByteArray &format() const { return mFormat; }
    // The size of the picture the reader will make, read from the header before anything is
    // decoded: a small file may announce a huge picture. Qt's GIF reader reports the first
    // frame's size but paints the frames on a picture of the logical screen's size. Invalid
    // when a side exceeds pictureSideLimit, or when the header places parts of the picture
    // past the end of the bytes.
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
