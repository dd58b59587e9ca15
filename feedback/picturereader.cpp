#include "feedback/picturereader.h"

#include "feedback/fetcher.h"

namespace Feedback {

namespace {

// Qt's name of the format the bytes begin as, or empty for any other.
QByteArray formatOf(const QByteArray &data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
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
// the length and offset of its picture.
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
    , mBuffer(&mData)
    , mFormat(formatOf(mData))
{
    if (mFormat.isEmpty())
        return;
    mBuffer.open(QIODevice::ReadOnly);
    mReader.setDevice(&mBuffer);
    // The handler of that format, not the first plugin that claims the bytes.
    mReader.setFormat(mFormat);
    mReader.setAutoDetectImageFormat(false);
}

QSize PictureReader::size()
{
    if (mFormat.isEmpty() || !withinBytes())
        return {};
    QSize made = mReader.size();
    if (mFormat == "gif" && mData.size() >= 10) {
        const QSize screen(int(littleEndian(mData, 6, 2)), int(littleEndian(mData, 8, 2)));
        made = made.expandedTo(screen);
    }
    if (made.width() > pictureSideLimit || made.height() > pictureSideLimit)
        return {};
    return made;
}

bool PictureReader::withinBytes() const
{
    if (mFormat == "ico" || mFormat == "cur")
        return iconWithinBytes(mData);
    return true;
}

} // namespace Feedback
