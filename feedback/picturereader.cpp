#include "feedback/picturereader.h"

#include "feedback/fetcher.h"
#include "feedback/gifframe.h"
#include "feedback/picturedecoders.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace Feedback {

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Qt's name of the format the bytes begin as, or empty for any other.
QByteArray formatOf(const QByteArray &data)
{
    if (data.startsWith(pngSignature))
        return "png";
    if (data.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "gif";
    if (data.startsWith("BM"))
        return "bmp";
    if (data.startsWith(QByteArray("\0\0\1\0", 4)))
        return "ico";
    if (data.startsWith(QByteArray("\0\0\2\0", 4)))
        return "cur";
    return {};
}

// An icon or cursor file: a directory of 16-byte entries after a 6-byte header, each naming
// the length and offset of its picture. Qt's reader allocates an entry's claimed length (up to
// 2 GiB) before reading it, so each must lie within the bytes.
bool iconWithinBytes(const QByteArray &data)
{
    constexpr int headerSize = 6;
    constexpr int entrySize = 16;
    if (data.size() < headerSize)
        return false;
    const qint64 entries = littleEndian(data, 4, 2);
    if (headerSize + entries * entrySize > data.size())
        return false;
    for (qint64 i = 0; i < entries; ++i) {
        const int entry = int(headerSize + i * entrySize);
        const qint64 length = littleEndian(data, entry + 8, 4);
        const qint64 offset = littleEndian(data, entry + 12, 4);
        if (offset + length > data.size())
            return false;
    }
    return true;
}

// The picture of an icon's first entry, the one Qt's reader reads (its entries lie within the
// bytes): a PNG, told by its signature, is read as any PNG is, at the size its header gives
// whatever the directory lists; a bitmap by Qt's reader at the size the directory lists, where
// a 0 there stands for the bitmap header's width and half its height (the mask's rows follow).
struct IconEntry
{
    QSize size;
    QByteArray png; // the PNG the entry holds
};

std::optional<IconEntry> readIcon(const QByteArray &data)
{
    constexpr int entry = 6;
    if (littleEndian(data, 4, 2) == 0)
        return std::nullopt;
    const int length = int(littleEndian(data, entry + 8, 4));
    const int offset = int(littleEndian(data, entry + 12, 4));
    // A view of the bytes, which outlive the reader: an icon's picture is most of the file.
    const QByteArray picture = QByteArray::fromRawData(data.constData() + offset, length);
    if (picture.startsWith(pngSignature))
        return IconEntry{pngSize(picture), picture};
    constexpr int bitmapSizesEnd = 12;
    if (length < bitmapSizesEnd)
        return std::nullopt;
    const int listedWidth = quint8(data.at(entry));
    const int listedHeight = quint8(data.at(entry + 1));
    return IconEntry{
        QSize(listedWidth ? listedWidth : qint32(littleEndian(data, offset + 4, 4)),
              listedHeight ? listedHeight : qint32(littleEndian(data, offset + 8, 4)) / 2),
        {}};
}

// The GIF ended after the data of its first frame's pixels, the frame Qt's reader makes: its
// chain of data blocks and the file end there.
QByteArray endedAfterFirstFrame(const QByteArray &gif)
{
    const qint64 end = gifFirstFrameEnd(gif);
    const QByteArray ending("\0;", 2);
    if (end < 0)
        return gif;
    if (gif.mid(int(end), 2) == ending)
        return QByteArray::fromRawData(gif.constData(), int(end) + 2);
    return gif.left(int(end)) + ending;
}

} // namespace

quint32 littleEndian(const QByteArray &data, int at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

PictureReader::PictureReader(const std::string &bytes)
    : mData(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())))
    , mFormat(formatOf(mData))
{
    if (mFormat.isEmpty())
        return;
    mSize = measure();
}

void PictureReader::openReader()
{
    mRead = mFormat == "gif" ? endedAfterFirstFrame(mData) : mData;
    mSource.start(&mRead);
    mReader.setDevice(&mSource);
    // The handler of that format, not the first plugin that claims the bytes.
    mReader.setFormat(mFormat);
    mReader.setAutoDetectImageFormat(false);
}

QSize PictureReader::measure()
{
    if (mFormat == "png")
        return pngSize(mData);
    if (mFormat == "jpeg")
        return jpegSize(mData);
    QSize made;
    if (mFormat == "ico" || mFormat == "cur") {
        std::optional<IconEntry> entry = iconWithinBytes(mData) ? readIcon(mData) : std::nullopt;
        if (!entry)
            return {};
        made = entry->size;
        mPng = std::move(entry->png);
        if (!mPng.isEmpty())
            return made;
        openReader();
    }
    if (mFormat == "gif") {
        made = gifPictureSize(mData);
        if (mData.size() >= 10)
            made = made.expandedTo(
                QSize(int(littleEndian(mData, 6, 2)), int(littleEndian(mData, 8, 2))));
    } else if (mFormat == "bmp") {
        openReader();
        made = mReader.size();
        if (mSource.spent())
            return {};
        // Qt's reader announces a top-down bitmap's height as it is written, negative.
        const qint64 height = std::abs(qint64(made.height()));
        if (height > pictureSideLimit)
            return {};
        made.setHeight(int(height));
    }
    if (made.width() > pictureSideLimit || made.height() > pictureSideLimit)
        return {};
    mWholeBytes = 4 * qint64(std::max(made.width(), 0)) * std::max(made.height(), 0);
    return made;
}

QImage PictureReader::read(const QSize &box, qint64 wholeLimit)
{
    if (!mSize.isValid())
        return {};
    if (mFormat == "png")
        return decodePng(mData, box);
    if (mFormat == "jpeg")
        return decodeJpeg(mData, box);
    if (!mPng.isEmpty())
        return decodePng(mPng, box);
    if (mWholeBytes > wholeLimit)
        return {};
    QSize scaled;
    if (box.isValid() && (mSize.width() > box.width() || mSize.height() > box.height()))
        scaled = mSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (mFormat == "gif") {
        if (std::optional<QImage> frame = regularGifFirstFrame(mData)) {
            // As Qt's reader shrinks what its GIF handler makes.
            if (scaled.isValid())
                return frame->scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return std::move(*frame);
        }
        openReader();
    }
    if (scaled.isValid())
        mReader.setScaledSize(scaled);
    QImage picture = mReader.read();
    return mSource.spent() ? QImage() : picture;
}

} // namespace Feedback
