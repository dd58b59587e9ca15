#include "feedback/picturereader.h"

#include "feedback/fetcher.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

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

quint32 bigEndian(const QByteArray &data, int at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

// Samples per pixel of a PNG colour type, or 0 for a type Qt cannot read.
int pngChannels(char colourType)
{
    switch (colourType) {
    case 0: // grey
    case 3: // palette
        return 1;
    case 4: // grey and alpha
        return 2;
    case 2: // RGB
        return 3;
    case 6: // RGBA
        return 4;
    default:
        return 0;
    }
}

struct PngLayout
{
    QSize size;
    bool interlaced = false;
};

// The bytes a PNG's image data inflates to: per row a filter byte and the packed pixels, for
// each of the seven passes of an interlaced file.
qint64 pngRowBytes(qint64 width, qint64 height, qint64 bitsPerPixel, bool interlaced)
{
    const auto rows = [&](qint64 columns, qint64 lines) {
        return columns > 0 && lines > 0 ? lines * (1 + (columns * bitsPerPixel + 7) / 8) : 0;
    };
    if (!interlaced)
        return rows(width, height);
    struct Pass
    {
        int x, y, dx, dy;
    };
    constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const Pass &pass : passes)
        total += rows((width - pass.x + pass.dx - 1) / pass.dx,
                      (height - pass.y + pass.dy - 1) / pass.dy);
    return total;
}

// A run of bytes within a PNG's data.
struct Piece
{
    const char *data;
    qint64 size;
};

// A compressed size within the rows' still inflates to a thousand times as much, and Qt's
// reader inflates to the end of the data, past the rows: a 1280x480 PNG of 250 KB ran for
// seconds. True when the zlib stream split over `pieces` inflates to more than `rows` bytes;
// inflating that far costs no more than the decoding that follows.
bool inflatesPast(const std::vector<Piece> &pieces, qint64 rows)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return true;
    std::array<Bytef, 64 * 1024> out;
    qint64 made = 0;
    int status = Z_OK;
    for (const Piece &piece : pieces) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data));
        stream.avail_in = uInt(piece.size);
        while (status == Z_OK && stream.avail_in > 0 && made <= rows) {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            status = inflate(&stream, Z_NO_FLUSH);
            made += qint64(out.size() - stream.avail_out);
        }
        if (status != Z_OK || made > rows)
            break;
    }
    inflateEnd(&stream);
    // A stream that is cut or broken is Qt's to refuse, as a short one is.
    return made > rows;
}

// The size a PNG announces, or nothing when it is refused: a header Qt cannot read, a side
// above pictureSideLimit, or image data far longer than its rows. Qt's reader inflates the
// data to its end whatever the rows need: a 64x64 PNG of 2 MiB ran for 7 s.
std::optional<PngLayout> readPng(const QByteArray &png)
{
    // The signature, then the header chunk: length, type, 13 bytes of data.
    constexpr int headerEnd = 8 + 8 + 13;
    if (png.size() < headerEnd || png.mid(12, 4) != "IHDR")
        return std::nullopt;
    const qint64 width = bigEndian(png, 16, 4);
    const qint64 height = bigEndian(png, 20, 4);
    if (width > pictureSideLimit || height > pictureSideLimit)
        return std::nullopt;
    const int depth = quint8(png.at(24));
    const int channels = pngChannels(png.at(25));
    if (channels == 0)
        return std::nullopt;
    const bool interlaced = png.at(28) != 0;
    std::vector<Piece> data;
    qint64 compressed = 0;
    for (qint64 at = 8; at + 8 <= png.size();) {
        const qint64 length = bigEndian(png, int(at), 4);
        const QByteArray kind = png.mid(int(at) + 4, 4);
        if (kind == "IEND")
            break;
        if (kind == "IDAT") {
            const qint64 held = std::min(length, png.size() - at - 8);
            data.push_back({png.constData() + at + 8, held});
            compressed += held;
        }
        at += 12 + length;
    }
    // Deflate stores what it cannot compress at 5 bytes per 64 KiB more, and its fixed codes
    // spend at most 9 bits on a byte: half as much again as the rows, and 4 KiB for the
    // stream's wrapper and the block headers of a tiny picture, is more than an encoder writes.
    const qint64 rows = pngRowBytes(width, height, depth * channels, interlaced);
    if (compressed > rows + rows / 2 + 4096 || inflatesPast(data, rows))
        return std::nullopt;
    return PngLayout{QSize(int(width), int(height)), interlaced};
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

// The size Qt's icon reader makes of the first entry, the one it reads (its entries lie within
// the bytes): a PNG, told by its signature, is decoded whole at the size its header gives
// (and refused as any PNG is); a bitmap at the size the directory lists, where a 0 there
// stands for the bitmap header's width and half its height (the mask's rows follow).
std::optional<QSize> iconSize(const QByteArray &data)
{
    constexpr int entry = 6;
    if (littleEndian(data, 4, 2) == 0)
        return std::nullopt;
    const int length = int(littleEndian(data, entry + 8, 4));
    const int offset = int(littleEndian(data, entry + 12, 4));
    if (data.mid(offset, pngSignature.size()) == pngSignature) {
        const std::optional<PngLayout> png = readPng(data.mid(offset, length));
        return png ? std::optional<QSize>(png->size) : std::nullopt;
    }
    constexpr int bitmapSizesEnd = 12;
    if (length < bitmapSizesEnd)
        return std::nullopt;
    const int listedWidth = quint8(data.at(entry));
    const int listedHeight = quint8(data.at(entry + 1));
    return QSize(listedWidth ? listedWidth : qint32(littleEndian(data, offset + 4, 4)),
                 listedHeight ? listedHeight : qint32(littleEndian(data, offset + 8, 4)) / 2);
}

struct JpegLayout
{
    bool sequential = false;
    int scans = 0;
};

// The kind of a JPEG's frame and its number of scans, walking the markers as the decoder
// does: a segment is passed by its length, and the bytes after it (a scan's coded data, or
// garbage the decoder skips) up to the next marker.
JpegLayout readJpeg(const QByteArray &data)
{
    JpegLayout layout;
    bool framed = false;
    for (int at = 2; at + 1 < data.size();) {
        const quint8 marker = quint8(data.at(at + 1));
        if (quint8(data.at(at)) != 0xFF || marker == 0xFF) {
            ++at;
            continue;
        }
        // A stuffed zero in coded data, or a marker without a segment.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The end, or a second start, which the decoder refuses.
        if (marker == 0xD8 || marker == 0xD9 || at + 4 > data.size())
            break;
        const int length = int(bigEndian(data, at + 2, 2));
        if (length < 2)
            break;
        // Start of frame: C0 to CF except the table markers C4, C8 and CC.
        if (!framed && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC) {
            framed = true;
            layout.sequential = marker == 0xC0 || marker == 0xC1;
        }
        if (marker == 0xDA)
            ++layout.scans;
        at += 2 + length;
    }
    return layout;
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
    mSize = measure();
}

QSize PictureReader::measure()
{
    QSize made;
    if (mFormat == "png") {
        const std::optional<PngLayout> png = readPng(mData);
        if (!png)
            return {};
        made = png->size;
        mInterlaced = png->interlaced;
    } else if (mFormat == "ico" || mFormat == "cur") {
        const std::optional<QSize> entry = iconWithinBytes(mData) ? iconSize(mData) : std::nullopt;
        if (!entry)
            return {};
        made = *entry;
    } else {
        if (mFormat == "jpeg") {
            const JpegLayout jpeg = readJpeg(mData);
            if (jpeg.scans > jpegScanLimit)
                return {};
            mSequential = jpeg.sequential && jpeg.scans == 1;
        }
        made = mReader.size();
        if (mFormat == "gif" && mData.size() >= 10)
            made = made.expandedTo(
                QSize(int(littleEndian(mData, 6, 2)), int(littleEndian(mData, 8, 2))));
    }
    if (made.width() > pictureSideLimit || made.height() > pictureSideLimit)
        return {};
    return made;
}

bool PictureReader::shrinksWhileReading() const
{
    if (mFormat == "png")
        return !mInterlaced;
    if (mFormat == "jpeg")
        return mSequential;
    return false;
}

} // namespace Feedback
