#include "feedback/picturereader.h"

#include "feedback/fetcher.h"
#include "feedback/picturedecoders.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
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

// What Qt's reader makes of a PNG, by its header.
struct PngLayout
{
    QSize size;
    bool interlaced = false;
    int depth = 0;
    int colourType = 0;
    // A tRNS chunk libpng applies to a grey or RGB picture: one colour made transparent.
    bool transparency = false;
    // The signature and the chunks Qt's reader is given.
    QByteArray kept;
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

// A chunk name libpng takes: four ASCII letters. At any other it stops with an error.
bool isChunkName(const QByteArray &kind)
{
    return kind.size() == 4 && std::all_of(kind.begin(), kind.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

// A chunk of its own kind, private and unknown to libpng, which skips it.
QByteArray separatorChunk()
{
    const QByteArray kind("skIp");
    QByteArray chunk(4, '\0');
    chunk += kind;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(kind.constData()), 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((crc >> shift) & 0xFF);
    return chunk;
}

// The size a PNG in an icon announces and the chunks Qt's icon reader is given, or nothing
// when it is refused: a header Qt cannot read, a side above pictureSideLimit, or image data far longer
// than its rows. Qt's reader inflates the data to its end whatever the rows need: a 64x64 PNG
// of 2 MiB ran for 7 s. Qt is given the critical chunks and tRNS, in their order, up to IEND:
// libpng inflates every compressed text (up to 8 MB each) and keeps every text, which Qt
// copies twice more (ten 8 MB texts in a 78 KB file took 430 MB), and it inflates an ICC
// profile that Qt 5.15 only tags the picture with; no other chunk changes the pixels Qt
// makes. From a chunk libpng stops at (a bad name or length) on, the bytes are kept as they
// are, and a chunk dropped between IDAT chunks leaves a chunk libpng skips, so that it meets
// the end of the image data where it did.
std::optional<PngLayout> walkPng(const QByteArray &png)
{
    // The signature, then the header chunk: length, type, 13 bytes of data.
    constexpr int headerEnd = 8 + 8 + 13;
    if (png.size() < headerEnd || png.mid(12, 4) != "IHDR")
        return std::nullopt;
    PngLayout layout;
    const qint64 width = bigEndian(png, 16, 4);
    const qint64 height = bigEndian(png, 20, 4);
    if (width > pictureSideLimit || height > pictureSideLimit)
        return std::nullopt;
    layout.size = QSize(int(width), int(height));
    layout.depth = quint8(png.at(24));
    layout.colourType = quint8(png.at(25));
    const int channels = pngChannels(png.at(25));
    if (channels == 0)
        return std::nullopt;
    layout.interlaced = png.at(28) != 0;
    layout.kept = png.left(8);
    std::vector<Piece> data;
    qint64 compressed = 0;
    bool dataSeen = false;
    bool dataKeptLast = false;
    bool dataRunCut = false; // chunks dropped since the last IDAT kept
    for (qint64 at = 8; at < png.size();) {
        constexpr qint64 lengthLimit = 0x7FFFFFFF;
        const qint64 length = at + 8 <= png.size() ? bigEndian(png, int(at), 4) : 0;
        const QByteArray kind = png.mid(int(at) + 4, 4);
        if (!isChunkName(kind) || length > lengthLimit) {
            layout.kept += png.mid(int(at));
            break;
        }
        const qint64 end = at + 12 + length;
        if (kind == "IDAT") {
            const qint64 held = std::min(length, png.size() - at - 8);
            data.push_back({png.constData() + at + 8, held});
            compressed += held;
            dataSeen = true;
        } else if (kind == "tRNS" && !dataSeen && !layout.transparency) {
            // libpng applies the first of the right length before the image data, and none
            // to a picture with alpha.
            layout.transparency = (layout.colourType == 0 && length == 2)
                || (layout.colourType == 2 && length == 6);
        }
        const bool critical = kind.at(0) >= 'A' && kind.at(0) <= 'Z';
        if (critical || kind == "tRNS") {
            if (kind == "IDAT" && dataRunCut)
                layout.kept += separatorChunk();
            dataRunCut = false;
            dataKeptLast = kind == "IDAT";
            layout.kept += png.mid(int(at), int(std::min(end, qint64(png.size())) - at));
        } else if (dataKeptLast) {
            dataRunCut = true;
        }
        if (kind == "IEND")
            break;
        at = end;
    }
    // Deflate stores what it cannot compress at 5 bytes per 64 KiB more, and its fixed codes
    // spend at most 9 bits on a byte: half as much again as the rows, and 4 KiB for the
    // stream's wrapper and the block headers of a tiny picture, is more than an encoder writes.
    const qint64 rows = pngRowBytes(width, height, layout.depth * channels, layout.interlaced);
    if (compressed > rows + rows / 2 + 4096 || inflatesPast(data, rows))
        return std::nullopt;
    return layout;
}

// Bits held for each pixel of a PNG Qt's reader makes whole and that is scaled smoothly: the
// picture as Qt's reader decodes it (Mono, Indexed8, Grayscale8 or 16, RGB32, ARGB32, RGBX64
// or RGBA64), and the copy QImage's smooth scaling converts it to (none from RGB32 and
// RGBX64, a premultiplied one from ARGB32 and RGBA64, an RGB32 one from the rest).
int pngBitsHeld(const PngLayout &png)
{
    if (png.colourType == 0 || png.colourType == 3) {
        if (png.depth == 1)
            return 1 + 32;
        if (png.depth == 16)
            return png.transparency ? 64 + 64 : 16 + 32;
        return 8 + 32;
    }
    const bool alpha = png.colourType == 4 || png.colourType == 6 || png.transparency;
    if (png.depth == 16)
        return alpha ? 64 + 64 : 64;
    return alpha ? 32 + 32 : 32;
}

qint64 pngBytesHeld(const PngLayout &png)
{
    return (qint64(png.size.width()) * png.size.height() * pngBitsHeld(png) + 7) / 8;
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

// What Qt's icon reader makes of the first entry, the one it reads (its entries lie within
// the bytes): a PNG, told by its signature, is decoded whole at the size its header gives
// (and refused as any PNG is); a bitmap at the size the directory lists, where a 0 there
// stands for the bitmap header's width and half its height (the mask's rows follow).
struct IconEntry
{
    QSize size;
    std::optional<PngLayout> png; // the PNG the entry holds
};

std::optional<IconEntry> readIcon(const QByteArray &data)
{
    constexpr int entry = 6;
    if (littleEndian(data, 4, 2) == 0)
        return std::nullopt;
    const int length = int(littleEndian(data, entry + 8, 4));
    const int offset = int(littleEndian(data, entry + 12, 4));
    if (data.mid(offset, pngSignature.size()) == pngSignature) {
        std::optional<PngLayout> png = walkPng(data.mid(offset, length));
        if (!png)
            return std::nullopt;
        const QSize size = png->size;
        return IconEntry{size, std::move(png)};
    }
    constexpr int bitmapSizesEnd = 12;
    if (length < bitmapSizesEnd)
        return std::nullopt;
    const int listedWidth = quint8(data.at(entry));
    const int listedHeight = quint8(data.at(entry + 1));
    return IconEntry{
        QSize(listedWidth ? listedWidth : qint32(littleEndian(data, offset + 4, 4)),
              listedHeight ? listedHeight : qint32(littleEndian(data, offset + 8, 4)) / 2),
        std::nullopt};
}

// The icon Qt's reader is given for one whose first entry holds a PNG: that entry alone (it
// reads no other), holding `png`.
QByteArray iconHolding(const QByteArray &icon, const QByteArray &png)
{
    constexpr int headerSize = 6;
    constexpr int entrySize = 16;
    QByteArray made = icon.left(headerSize + entrySize);
    const auto setLittleEndian = [&made](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            made[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    made[4] = 1;
    made[5] = 0;
    setLittleEndian(headerSize + 8, quint32(png.size()));
    setLittleEndian(headerSize + 12, quint32(headerSize + entrySize));
    return made + png;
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
    mBuffer.setBuffer(&mData);
    mBuffer.open(QIODevice::ReadOnly);
    mReader.setDevice(&mBuffer);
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
    std::optional<PngLayout> png;
    if (mFormat == "ico" || mFormat == "cur") {
        std::optional<IconEntry> entry = iconWithinBytes(mData) ? readIcon(mData) : std::nullopt;
        if (!entry)
            return {};
        made = entry->size;
        png = std::move(entry->png);
        if (png)
            mData = iconHolding(mData, png->kept);
    }
    openReader();
    if (mFormat != "ico" && mFormat != "cur") {
        made = mReader.size();
        if (mFormat == "gif" && mData.size() >= 10)
            made = made.expandedTo(
                QSize(int(littleEndian(mData, 6, 2)), int(littleEndian(mData, 8, 2))));
        // Qt's reader announces a top-down bitmap's height as it is written, negative.
        if (mFormat == "bmp") {
            const qint64 height = std::abs(qint64(made.height()));
            if (height > pictureSideLimit)
                return {};
            made.setHeight(int(height));
        }
    }
    if (made.width() > pictureSideLimit || made.height() > pictureSideLimit)
        return {};
    mWholeBytes = png ? pngBytesHeld(*png)
                      : 4 * qint64(std::max(made.width(), 0)) * std::max(made.height(), 0);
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
    if (mWholeBytes > wholeLimit)
        return {};
    if (box.isValid() && (mSize.width() > box.width() || mSize.height() > box.height()))
        mReader.setScaledSize(mSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return mReader.read();
}

} // namespace Feedback
