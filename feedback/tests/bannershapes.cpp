/*
 * Builds test banners as byte strings in PNG, JPEG, GIF, BMP, ICO, SVG and SVGZ, some through Qt's
 * writers or libjpeg and others put together byte by byte so that a decoder faces extreme cases:
 * rows that inflate far past their file, streams that never end, thousands of scans, code chains
 * that expand to millions of pixels. appendPngChunk and deflated underlie every hand-made PNG,
 * pngOf puts its chunks in order, adam7 gives the interlaced passes and jpegOfPicture drives
 * libjpeg. The builders that run cjpeg, jpegtran, ffmpeg or ImageMagick's convert work in a
 * temporary folder and return an empty string when a tool fails, is missing or runs too long.
 * refusedBanners pairs a description with each of several of these pictures.
 */
#include "bannershapes.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QDataStream>
#include <QImage>
#include <QImageWriter>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <vector>

namespace BannerShapes {

namespace {

QImage framed(const QSize &size)
{
    // Light fill with a 4-pixel border. The rectangle is inset by 2 so that a pen of width 4,
    // centred on it, lies wholly inside the image.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xD8, 0xF8));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0x5A, 0x2E, 0x9A), 4));
    painter.drawRect(image.rect().adjusted(2, 2, -2, -2));
    return image;
}

// Writes through QImageWriter into memory. The result of write() is not checked, so the string
// holds whatever reached the buffer. The progressive flag only changes formats whose writer
// supports it, such as JPEG.
std::string encoded(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes.toStdString();
}

// Most significant byte first, as PNG needs: 0x12345678 becomes the bytes 12 34 56 78.
void appendBigEndian32(std::string &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(char((value >> shift) & 0xFF));
}

// The length counts only `data`, while the CRC-32 covers the four type bytes and the data but not
// the length. `kind` is expected to be four characters long.
void appendPngChunk(std::string &png, const char *kind, const std::string &data)
{
    appendBigEndian32(png, quint32(data.size()));
    const std::string typed = kind + data;
    png += typed;
    appendBigEndian32(
        png, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size()))));
}

// `count` bytes of `part` over and over through one deflate stream, with zlib's wrapper
// (windowBits 15) or gzip's (31).
std::string deflated(const std::string &part, qint64 count, int windowBits)
{
    z_stream stream{};
    // Maximum compression and memLevel 9. windowBits decides the wrapper, and the return codes are
    // not checked.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> out(1 << 16);
    std::string compressed;
    int flush = Z_NO_FLUSH;
    // Feeds `part` again and again until `count` bytes have gone in, and only the last feed
    // finishes the stream. For example, a 1 MiB part with a count of 2.5 MiB gives feeds of 1, 1
    // and 0.5 MiB, the last with Z_FINISH. A count of 0 finishes at once, which gives an empty but
    // complete stream.
    do {
        const qint64 length = std::min<qint64>(count, qint64(part.size()));
        count -= length;
        flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.data()));
        stream.avail_in = uInt(length);
        // Drains deflate's output for as long as it fills the whole 64 KiB buffer. A buffer left
        // partly empty means the input was used up, or that the stream has ended on the finishing
        // pass.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char *>(out.data()),
                              out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return compressed;
}

std::string chunkOf(const char *kind, const std::string &data)
{
    std::string chunk;
    appendPngChunk(chunk, kind, data);
    return chunk;
}

// A PNG of `size` whose image data, `depth` bits a sample of `colourType`, is `rows` after
// filtering, with `before` and `after` the image data.
std::string pngOf(const QSize &size, int depth, int colourType, bool interlaced,
                  const std::string &rows, const std::string &before = {},
                  const std::string &after = {})
{
    std::string header;
    appendBigEndian32(header, quint32(size.width()));
    appendBigEndian32(header, quint32(size.height()));
    // Deflate, adaptive filters.
    header += {char(depth), char(colourType), '\0', '\0', char(interlaced ? 1 : 0)};
    // The eight-byte PNG signature comes first, and IHDR must follow it directly.
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(bytes, "IHDR", header);
    // `before` holds chunks such as PLTE, tRNS, iCCP or text, which have to come before the image
    // data. `after` goes between IDAT and IEND.
    bytes += before;
    // All the filtered rows go into one IDAT as a single zlib stream.
    appendPngChunk(bytes, "IDAT", deflated(rows, qint64(rows.size()), 15));
    bytes += after;
    appendPngChunk(bytes, "IEND", {});
    return bytes;
}

// `lines` rows of `pixel` repeated `columns` times, each after its filter byte (none).
std::string filledRows(const std::string &pixel, int columns, int lines)
{
    // Each row starts with filter byte 0 (none). A 3-byte pixel, 4 columns and 2 lines give rows
    // of 13 bytes, 26 bytes in all.
    std::string row(1, '\0');
    for (int x = 0; x < columns; ++x)
        row += pixel;
    std::string rows;
    rows.reserve(row.size() * size_t(lines));
    for (int y = 0; y < lines; ++y)
        rows += row;
    return rows;
}

// A one-image ICO of a 6-byte header and one 16-byte directory entry, so the picture starts at
// offset 22. A `claimedLength` of 0 writes the picture's true size into the entry; any other value
// is written in its place.
std::string iconOf(const std::string &picture, const QSize &listed, quint32 claimedLength)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Reserved 0, type 1 (icon) and an image count of 1, little-endian as ICO requires.
    out << quint16(0) << quint16(1) << quint16(1);
    // A side of 256 is written as 0.
    out << quint8(listed.width() & 0xFF) << quint8(listed.height() & 0xFF) << quint8(0) << quint8(0)
        << quint16(1) << quint16(32)
        << quint32(claimedLength ? claimedLength : quint32(picture.size())) << quint32(22);
    // The picture follows the directory straight away, which matches the offset of 22 written in
    // the entry.
    out.writeRawData(picture.data(), int(picture.size()));
    return bytes.toStdString();
}

// Adam7's seven passes: each a picture of the pixels from (x, y) on, every dx and dy.
struct Pass
{
    // The column of the pass's first pixel, its row, and the steps between pixels across and down.
    int x, y, dx, dy;
};
// Seven passes. For a width of 5, the first pass has (5 - 0 + 7) / 8 = 1 column, the second (5 - 4
// + 7) / 8 = 1, and the sixth (5 - 1 + 1) / 2 = 2.
const std::vector<Pass> adam7 = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// A picture with detail everywhere, as a photo has: a gradient under a fine texture.
QImage detailedPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed, so every call with the same size yields the same picture.
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // A linear congruential step. The top four bits, minus 8, give a grain from -8 to 7.
            seed = seed * 1664525 + 1013904223;
            const int grain = int(seed >> 28) - 8;
            // Red ramps across the width and green down the height. Blue alternates between 128
            // and 188 in 16-pixel checks, all clamped after the grain is added.
            const int red = std::clamp(x * 255 / size.width() + grain, 0, 255);
            const int green = std::clamp(y * 255 / size.height() + grain, 0, 255);
            const int blue = std::clamp(128 + ((x / 16 + y / 16) % 2) * 60 + grain, 0, 255);
            line[x] = qRgb(red, green, blue);
        }
    }
    return image;
}

// Sharp edges everywhere, as lettering and line art have, in four bands across: a black and
// white checkerboard of 8-pixel squares, strokes of 1 to 4 pixels, a red and green checkerboard
// of 16-pixel squares (edges of colour alone), and letter-like glyphs of 2-pixel strokes.
QImage edgedPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // A band is at least 1 pixel, so widths under 4 do not divide by zero.
    const int band = std::max(1, size.width() / 4);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            QRgb pixel = qRgb(0xF0, 0xEC, 0xE0);
            // The min sends columns past the fourth band into the glyph band: a width of 970 has
            // bands of 242, and x = 969 gives 4, which becomes 3.
            switch (std::min(x / band, 3)) {
            case 0:
                pixel = (x / 8 + y / 8) % 2 ? qRgb(0x10, 0x10, 0x10) : qRgb(0xF8, 0xF8, 0xF8);
                break;
            case 1:
                // Lines every 12 pixels whose thickness, 1 to 4 pixels, steps every 40 pixels
                // along the other axis.
                if (x % 12 < 1 + (y / 40) % 4 || y % 12 < 1 + (x / 40) % 4)
                    pixel = qRgb(0x20, 0x30, 0x90);
                break;
            case 2:
                pixel = (x / 16 + y / 16) % 2 ? qRgb(0xD0, 0x20, 0x20) : qRgb(0x20, 0xA0, 0x30);
                break;
            default: {
                // A glyph of 5x7 cells of 2x2 pixels in each 14x18 box, lit where a hash of
                // the box and the cell says.
                const int cellX = (x % 14) / 2, cellY = (y % 18) / 2;
                // Mixes the box's column and row, so that each 14x18 box lights a different
                // pattern of cells.
                const quint32 hash = quint32(x / 14) * 2654435761u ^ quint32(y / 18) * 40503u;
                // Only cells 0 to 4 across and 0 to 6 down are lit, out of 7 by 9 per box, which
                // leaves gaps between glyphs. Each cell tests one bit of the hash, at (cellX * 7 +
                // cellY) mod 31.
                if (cellX < 5 && cellY < 7 && ((hash >> ((cellX * 7 + cellY) % 31)) & 1))
                    pixel = qRgb(0x18, 0x18, 0x18);
                break;
            }
            }
            line[x] = pixel;
        }
    }
    return image;
}

// `jpeg` with its last scan repeated until there are `copies` of it, each copy holding what
// `copy` says.
std::string repeatLastScan(const std::string &jpeg, int copies, ScanCopy copy)
{
    // libjpeg writes no 0xFF 0xDA inside a segment or coded data.
    const size_t last = jpeg.rfind("\xFF\xDA");
    // Searches for the start of the scan before the last one, starting one byte before the last
    // one.
    const size_t previous = jpeg.rfind("\xFF\xDA", last - 1);
    const size_t end = jpeg.rfind("\xFF\xD9");
    // Needs at least two scans and an end-of-image marker after the last scan; otherwise the
    // result is empty.
    if (last == std::string::npos || previous == std::string::npos || end < last)
        return {};
    size_t from = last;
    if (copy == ScanCopy::TablesAndData) {
        // The previous scan's coded data runs to the first marker that is no stuffed zero nor
        // restart.
        from = previous + 2 + ((quint8(jpeg[previous + 2]) << 8) | quint8(jpeg[previous + 3]));
        // Stops at the first 0xFF followed by a byte that is neither a stuffed 0 nor a restart
        // marker (0xD0 to 0xD7). From there on, the copy takes in the tables written between the
        // two scans.
        for (; from + 1 < last; ++from) {
            const quint8 next = quint8(jpeg[from + 1]);
            if (quint8(jpeg[from]) == 0xFF && next != 0 && (next < 0xD0 || next > 0xD7))
                break;
        }
    }
    // The offset just past the last scan's header: the marker, plus the length read from its two
    // bytes.
    const size_t headerEnd = last + 2 + ((quint8(jpeg[last + 2]) << 8) | quint8(jpeg[last + 3]));
    // Header copies only the last scan's header, while the other choices copy through its coded
    // data up to the end-of-image marker.
    const std::string scan = jpeg.substr(from, (copy == ScanCopy::Header ? headerEnd : end) - from);
    // The picture up to end-of-image already holds one copy, so copies - 1 more are added. A
    // `copies` of 1 or less returns the picture unchanged.
    std::string repeated = jpeg.substr(0, end);
    for (int i = 1; i < copies; ++i)
        repeated += scan;
    return repeated + jpeg.substr(end);
}

} // namespace

std::string png(const QSize &size)
{
    // The framed picture through Qt's PNG writer.
    return encoded(framed(size), "png");
}

std::string pngDrawnIn(const QSize &size, const QRect &drawn)
{
    // A transparent canvas on which only `drawn` is painted opaque. Any part of `drawn` outside
    // the canvas is clipped.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(drawn, QColor(0x5A, 0x2E, 0x9A));
    return encoded(image, "png");
}

std::string pngWithDots(const QSize &size, const QVector<QPoint> &dots)
{
    // A transparent canvas with single opaque pixels at `dots`.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (const QPoint &dot : dots)
        image.setPixel(dot, qRgba(0x5A, 0x2E, 0x9A, 0xFF));
    return encoded(image, "png");
}

std::string translucentPng(const QSize &size, int alpha)
{
    QImage image(size, QImage::Format_ARGB32);
    // One colour with the same alpha over the whole picture: 16 makes every pixel 16/255 opaque.
    image.fill(QColor(0x5A, 0x2E, 0x9A, alpha));
    return encoded(image, "png");
}

std::string blackPng(const QSize &size, qint64 extraBytes)
{
    // Its IDAT inflates to all zeros: filter 0 and black RGB in every row.
    std::string header;
    appendBigEndian32(header, quint32(size.width()));
    appendBigEndian32(header, quint32(size.height()));
    // 8-bit RGB, deflate, adaptive filters, not interlaced.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    // One filter byte plus three samples per pixel, for each row. For 8192x8192 this is 8192 * (1
    // + 24576) = 201,334,784 bytes.
    const qint64 rows = qint64(size.height()) * (1 + 3 * qint64(size.width()));
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(bytes, "IHDR", header);
    // A positive `extraBytes` adds that many zeros past what the rows need, and a negative one
    // leaves the rows short.
    appendPngChunk(bytes, "IDAT", deflated(std::string(1 << 20, '\0'), rows + extraBytes, 15));
    appendPngChunk(bytes, "IEND", {});
    return bytes;
}

std::string pngRunningPast(const QSize &size, int tailMegabytes, PngTail tail, bool interlaced)
{
    // One stream is shared by every call to `compress`, so its pieces have to be made in the order
    // below.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::vector<Bytef> zeros(1 << 20, 0);
    std::vector<Bytef> out(1 << 16);
    // Flushed whole, a megabyte of zeros compresses to bytes that stand on their own: made
    // once, they are repeated for every megabyte of the tail.
    const auto compress = [&](qint64 count, int flush) {
        std::string made;
        // Feeds zeros a megabyte at a time. Only the feed that ends `count` uses `flush`, so each
        // piece ends on a flush boundary.
        do {
            const qint64 length = std::min<qint64>(count, qint64(zeros.size()));
            count -= length;
            stream.next_in = const_cast<Bytef *>(zeros.data());
            stream.avail_in = uInt(length);
            do {
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                deflate(&stream, count == 0 ? flush : Z_NO_FLUSH);
                made.append(reinterpret_cast<const char *>(out.data()),
                            out.size() - stream.avail_out);
            } while (stream.avail_out == 0);
        } while (count > 0);
        return made;
    };
    // Black RGB rows, of each pass when interlaced: a filter byte of 0 and three zero samples
    // a pixel.
    qint64 rows = 0;
    // When not interlaced, the whole picture is one pass stepping by 1.
    for (const Pass &pass : interlaced ? adam7 : std::vector<Pass>{{0, 0, 1, 1}}) {
        // The pass's columns, rounded up. A width of 1 gives the second pass (1 - 4 + 7) / 8 = 0
        // columns, so it adds no rows.
        const qint64 columns = (size.width() - pass.x + pass.dx - 1) / pass.dx;
        const qint64 lines = (size.height() - pass.y + pass.dy - 1) / pass.dy;
        if (columns > 0 && lines > 0)
            rows += lines * (1 + 3 * columns);
    }
    // The image rows, fully flushed so that what follows needs none of their history.
    const std::string rowsPart = compress(rows, Z_FULL_FLUSH);
    // One megabyte, also fully flushed. Its bytes are repeated tailMegabytes times below, though
    // the stream saw them only once.
    const std::string megabyte = compress(zeros.size(), Z_FULL_FLUSH);
    // Zero input with Z_FINISH: the final block and zlib's Adler-32 trailer. That trailer covers
    // only the rows and one megabyte.
    std::string end = compress(0, Z_FINISH);
    deflateEnd(&stream);
    // The checksum of all those zeros: its low half stays 1, its high half counts the bytes.
    const qint64 total = rows + qint64(tailMegabytes) * qint64(zeros.size());
    // Replaces the trailer with the Adler-32 of every zero written. The low sum stays 1, and the
    // high sum is the byte count mod 65521: a total of 70,000 gives 4479, so 0x117F0001.
    end.resize(end.size() - 4);
    appendBigEndian32(end, quint32(((total % 65521) << 16) | 1));

    std::string header;
    appendBigEndian32(header, quint32(size.width()));
    appendBigEndian32(header, quint32(size.height()));
    // The same fields as blackPng's header, with the last byte set from `interlaced`.
    header += std::string("\x08\x02\x00\x00", 4) + char(interlaced ? 1 : 0);
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(bytes, "IHDR", header);
    std::string tailPart;
    for (int i = 0; i < tailMegabytes; ++i)
        tailPart += megabyte;
    switch (tail) {
    case PngTail::SameChunk:
        // The rows, the tail and the end all go in one IDAT.
        appendPngChunk(bytes, "IDAT", rowsPart + tailPart + end);
        break;
    case PngTail::NeverEnds:
        // Without `end`, the stream has no final block and no checksum, so it never ends.
        appendPngChunk(bytes, "IDAT", rowsPart + tailPart);
        break;
    case PngTail::LaterChunks:
    case PngTail::BadLaterChecksum: {
        // The rows alone go in the first IDAT. The tail and the end are then split into 64 KiB
        // IDATs.
        appendPngChunk(bytes, "IDAT", rowsPart);
        tailPart += end;
        constexpr size_t chunkLength = 64 * 1024;
        for (size_t at = 0; at < tailPart.size(); at += chunkLength) {
            appendPngChunk(bytes, "IDAT", tailPart.substr(at, chunkLength));
            // Flips bits of the last CRC byte of the first later chunk, so that only that chunk's
            // CRC fails to match.
            if (at == 0 && tail == PngTail::BadLaterChecksum)
                bytes.back() = char(bytes.back() ^ 0x55);
        }
        break;
    }
    }
    appendPngChunk(bytes, "IEND", {});
    return bytes;
}

std::string deepPng(const QSize &size, int colourType)
{
    // 16-bit samples of the dark purple, opaque.
    const std::string grey("\x5A\x5A", 2);
    // Colour type 0 gets one 16-bit grey sample. Any other type gets three 16-bit colour samples,
    // plus opaque alpha for type 6.
    std::string pixel = colourType == 0 ? grey : std::string("\x5A\x5A\x2E\x2E\x9A\x9A", 6);
    if (colourType == 6)
        pixel += "\xFF\xFF";
    // Every row the same, 16 bits a sample, not interlaced.
    return pngOf(size, 16, colourType, false, filledRows(pixel, size.width(), size.height()));
}

std::string palettePng(const QSize &size)
{
    // Two palette entries. Every pixel below is index 1, the second entry.
    const std::string palette("\xE8\xD8\xF8\x5A\x2E\x9A", 6);
    return pngOf(size, 8, 3, false, filledRows("\x01", size.width(), size.height()),
                 chunkOf("PLTE", palette));
}

std::string interlacedPng(const QSize &size)
{
    // Each pass is a small picture of its own, with its own filtered rows, stored one after
    // another as an interlaced PNG keeps them.
    std::string rows;
    for (const Pass &pass : adam7) {
        const int columns = (size.width() - pass.x + pass.dx - 1) / pass.dx;
        const int lines = (size.height() - pass.y + pass.dy - 1) / pass.dy;
        if (columns > 0 && lines > 0)
            rows += filledRows("\x5A\x2E\x9A\xFF", columns, lines);
    }
    // 8-bit RGBA, interlaced.
    return pngOf(size, 8, 6, true, rows);
}

std::string pngOfKind(const QSize &size, int depth, int colourType, bool interlaced,
                      bool transparency)
{
    // Samples per pixel by PNG colour type: 2 has 3, 4 has 2, 6 has 4, and the others (0 grey, 3
    // palette) have 1.
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const int bitsPerPixel = depth * channels;
    // The filters' "previous byte" is a whole pixel back, or one byte when pixels are smaller.
    const int step = std::max(1, bitsPerPixel / 8);
    // Seeded from the arguments, so the same kind and size always yield the same bytes.
    quint32 seed = quint32(size.width() * 131 + size.height() * 31 + depth * 7 + colourType);
    const auto noise = [&seed] {
        seed = seed * 1664525 + 1013904223;
        return char(seed >> 24);
    };
    const std::vector<Pass> passes = interlaced ? adam7 : std::vector<Pass>{{0, 0, 1, 1}};
    std::string filtered;
    int rowNumber = 0;
    for (const Pass &pass : passes) {
        const int columns = (size.width() - pass.x + pass.dx - 1) / pass.dx;
        const int lines = (size.height() - pass.y + pass.dy - 1) / pass.dy;
        if (columns <= 0 || lines <= 0)
            continue;
        // Row bytes rounded up: 5 columns at 2 bits are 10 bits, which makes 2 bytes.
        const size_t length = (size_t(columns) * size_t(bitsPerPixel) + 7) / 8;
        // At the start of each pass, the row above counts as zeros, as a PNG decoder treats it.
        std::string previous(length, '\0');
        for (int line = 0; line < lines; ++line, ++rowNumber) {
            std::string raw(length, '\0');
            std::generate(raw.begin(), raw.end(), noise);
            // Cycles the five filters through rows numbered across all passes, so every filter
            // meets every pass.
            const int filter = rowNumber % 5;
            filtered += char(filter);
            for (size_t i = 0; i < length; ++i) {
                // a is the byte to the left, b the byte above, and c the byte above-left. Any of
                // them before the row's start counts as 0.
                const int a = i >= size_t(step) ? quint8(raw[i - size_t(step)]) : 0;
                const int b = quint8(previous[i]);
                const int c = i >= size_t(step) ? quint8(previous[i - size_t(step)]) : 0;
                int predicted = 0;
                if (filter == 1) {
                    predicted = a;
                } else if (filter == 2) {
                    predicted = b;
                } else if (filter == 3) {
                    // The average filter rounds down, as the decoder does. The Paeth predictor
                    // below picks a, then b, then c on ties.
                    predicted = (a + b) / 2;
                } else if (filter == 4) {
                    const int p = a + b - c;
                    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                }
                // Subtracts mod 256, so the decoder's addition gives back the raw noise.
                filtered += char(quint8(raw[i]) - predicted);
            }
            previous = raw;
        }
    }
    std::string before;
    if (colourType == 3) {
        // 2^depth entries of 3 bytes each: at depth 8, 768 bytes.
        std::string palette(size_t(3 << depth), '\0');
        std::generate(palette.begin(), palette.end(), noise);
        before += chunkOf("PLTE", palette);
    }
    if (transparency) {
        // A palette's alphas, or a colour of 16-bit samples at the picture's depth.
        std::string alphas(colourType == 3 ? size_t(1 << depth) : colourType == 2 ? 6 : 2, '\0');
        std::generate(alphas.begin(), alphas.end(), noise);
        if (colourType != 3) {
            for (size_t i = 0; i < alphas.size(); i += 2) {
                // Below depth 16, the high byte is cleared and the low byte masked to the depth's
                // range: at depth 4 the mask is 0x0F.
                alphas[i] = depth == 16 ? alphas[i] : '\0';
                alphas[i + 1] = char(quint8(alphas[i + 1]) & ((1 << std::min(depth, 8)) - 1));
            }
        }
        before += chunkOf("tRNS", alphas);
    }
    return pngOf(size, depth, colourType, interlaced, filtered, before);
}

std::string pngWithTexts(const QSize &size, const char *kind, int count, int length,
                         bool afterImage)
{
    const std::string kindName(kind);
    // The keyword, then its NUL separator.
    std::string data("Comment\0", 8);
    // zTXt's compression method; iTXt's compression flag and method, language and translated
    // keyword.
    if (kindName == "zTXt")
        data += '\0';
    else if (kindName == "iTXt")
        data += std::string("\x01\0\0\0", 4);
    // tEXt carries `length` plain bytes. The other kinds compress `length` bytes, so `length` is
    // their inflated size and the chunk itself is far smaller.
    if (kindName == "tEXt")
        data += std::string(size_t(length), 'a');
    else
        data += deflated(std::string(1 << 20, 'a'), length, 15);
    std::string texts;
    // `count` identical chunks.
    for (int i = 0; i < count; ++i)
        texts += chunkOf(kind, data);
    const std::string rows = filledRows("\xE8\xD8\xF8", size.width(), size.height());
    // The texts go after the image data when `afterImage` is set, and before it otherwise.
    return afterImage ? pngOf(size, 8, 2, false, rows, {}, texts)
                      : pngOf(size, 8, 2, false, rows, texts);
}

std::string pngWithProfile()
{
    // Qt's own sRGB profile, zlib-compressed as iCCP requires.
    const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    const std::string compressed = deflated(profile.toStdString(), qint64(profile.size()), 15);
    const QSize size(64, 64);
    // The profile's name, its NUL, and compression method 0, followed by the compressed profile.
    return pngOf(size, 8, 2, false, filledRows("\xE8\xD8\xF8", size.width(), size.height()),
                 chunkOf("iCCP", std::string("sRGB\0\0", 6) + compressed));
}

std::string progressiveJpeg(const QSize &size)
{
    // The framed picture as a progressive JPEG from Qt's writer.
    return encoded(framed(size), "jpeg", true);
}

std::string jpegWithScans(const QSize &size, int extraScans)
{
    const QByteArray jpeg = QByteArray::fromStdString(progressiveJpeg(size));
    // Qt's encoder writes no 0xFF 0xDA inside a segment or its coded data: the last such
    // bytes start the last scan's header.
    const int lastScan = jpeg.lastIndexOf("\xFF\xDA");
    // Big-endian, counting its own two bytes. The marker and the header together are 2 +
    // headerLength bytes.
    const int headerLength = (quint8(jpeg.at(lastScan + 2)) << 8) | quint8(jpeg.at(lastScan + 3));
    const QByteArray header = jpeg.mid(lastScan, 2 + headerLength);
    const int end = jpeg.lastIndexOf("\xFF\xD9");
    // `extraScans` copies of the last scan's header alone, with no coded data, go before
    // end-of-image.
    return (jpeg.left(end) + header.repeated(extraScans) + jpeg.mid(end)).toStdString();
}

std::string jpegOfScans(const QSize &size, int scans)
{
    // Qt's encoder writes no 0xFF 0xDA inside a segment or its coded data.
    const int written = QByteArray::fromStdString(progressiveJpeg(size)).count("\xFF\xDA");
    return written <= scans ? jpegWithScans(size, scans - written) : std::string();
}

std::string jpegWithSegment(const QSize &size, int marker, int length, int extraScans)
{
    // Marker byte `code`, then the length field. A length under 2, such as 0, writes no payload,
    // so the field claims less than its own two bytes.
    std::string segment{'\xFF', char(marker), char(length >> 8), char(length & 0xFF)};
    if (length > 2)
        segment += std::string(size_t(length - 2), 'x');
    std::string jpeg = jpegWithScans(size, extraScans);
    // Inserted right after the two-byte start-of-image marker, before any table.
    return jpeg.insert(2, segment);
}

namespace {

std::string jpegOfPicture(const JpegRecipe &recipe, const QImage &picture)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // libjpeg's standard error handler.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates the output and grows it as needed. It is released with free() once copied.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(recipe.size.width());
    cinfo.image_height = JDIMENSION(recipe.size.height());
    cinfo.input_components = recipe.components;
    // One component is grey, four are CMYK, and any other count is RGB.
    cinfo.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE
        : recipe.components == 4                  ? JCS_CMYK
                                                  : JCS_RGB;
    // Defaults depend on in_color_space, so they are set after it and before the changes below,
    // which they would otherwise overwrite.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Luma sampled 1x1 like the default chroma, so colour is not subsampled.
    if (recipe.components == 3 && recipe.fullChroma)
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    cinfo.arith_code = recipe.arithmetic ? TRUE : FALSE;
    // A restart marker every that many MCU rows; 0 writes none.
    cinfo.restart_in_rows = recipe.restartRows;
    std::vector<jpeg_scan_info> scans;
    // One scan over `components` covering coefficients ss to se, at full precision (Ah and Al 0).
    const auto scan = [&scans](std::vector<int> components, int ss, int se) {
        jpeg_scan_info info{};
        info.comps_in_scan = int(components.size());
        for (size_t i = 0; i < components.size(); ++i)
            info.component_index[i] = components[i];
        info.Ss = ss;
        info.Se = se;
        scans.push_back(info);
    };
    const int count = recipe.components;
    // libjpeg's standard progressive script.
    if (recipe.progressive && !recipe.partialFirstScan) {
        jpeg_simple_progression(&cinfo);
    } else if (recipe.progressive) {
        // The DC of the first component alone, then the other components' DC together, then each
        // component's AC band 1 to 63. With one component, this is just its DC scan and its AC
        // scan.
        scan({0}, 0, 0);
        std::vector<int> rest;
        for (int c = 1; c < count; ++c)
            rest.push_back(c);
        if (!rest.empty())
            scan(rest, 0, 0);
        for (int c = 0; c < count; ++c)
            scan({c}, 1, 63);
    } else if (recipe.partialFirstScan) {
        // Sequential, but with each component in a scan of its own covering all 64 coefficients.
        for (int c = 0; c < count; ++c)
            scan({c}, 0, 63);
    }
    // With no script, libjpeg writes the script chosen above or one interleaved sequential scan.
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(recipe.size.width() * count));
    while (cinfo.next_scanline < cinfo.image_height) {
        // `picture` is read as 32-bit pixels and must be at least recipe.size. The framed and
        // edged pictures are RGB32 of exactly that size.
        const auto *line =
            reinterpret_cast<const QRgb *>(picture.constScanLine(int(cinfo.next_scanline)));
        for (int x = 0; x < recipe.size.width(); ++x) {
            JSAMPLE *sample = row.data() + x * count;
            const QRgb pixel = line[x];
            if (count == 1) {
                sample[0] = JSAMPLE(qGray(pixel));
            } else if (count == 3) {
                sample[0] = JSAMPLE(qRed(pixel));
                sample[1] = JSAMPLE(qGreen(pixel));
                sample[2] = JSAMPLE(qBlue(pixel));
            } else {
                // Adobe's inverted CMYK: white is all 255.
                const int k = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
                sample[0] = JSAMPLE(255 - (k - qRed(pixel)));
                sample[1] = JSAMPLE(255 - (k - qGreen(pixel)));
                sample[2] = JSAMPLE(255 - (k - qBlue(pixel)));
                sample[3] = JSAMPLE(k);
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes end-of-image. The buffer stays valid until the free below.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char *>(out), outSize);
    free(out);
    return bytes;
}

} // namespace

std::string jpegOf(const JpegRecipe &recipe)
{
    return jpegOfPicture(recipe, framed(recipe.size));
}

std::string edgedJpeg(const JpegRecipe &recipe)
{
    return jpegOfPicture(recipe, edgedPicture(recipe.size));
}

std::string jpegRefinedAgain(const QSize &size, bool arithmetic, int refinements, ScanCopy copy,
                             bool dense)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.input_components = 1;
    // One grey component keeps the block layout to one array.
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    // DC; AC at half precision; AC refined by its last bit.
    jpeg_scan_info scans[3] = {};
    // Ss, Se, Ah and Al for each scan. The second scan sends AC shifted right by 1, and the third
    // sends the dropped bit.
    const int bands[3][4] = {{0, 0, 0, 0}, {1, 63, 0, 1}, {1, 63, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        scans[i].comps_in_scan = 1;
        scans[i].component_index[0] = 0;
        scans[i].Ss = bands[i][0];
        scans[i].Se = bands[i][1];
        scans[i].Ah = bands[i][2];
        scans[i].Al = bands[i][3];
    }
    cinfo.scan_info = scans;
    cinfo.num_scans = 3;
    // The coefficients are written as they are, not computed from pixels.
    const JDIMENSION columns = (cinfo.image_width + 7) / 8;
    const JDIMENSION blockRows = (cinfo.image_height + 7) / 8;
    // Requested before jpeg_write_coefficients, which sets up the array, and filled only after it.
    jvirt_barray_ptr coefficients = (*cinfo.mem->request_virt_barray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE, columns, blockRows, 1);
    // Coefficients are written through libjpeg's transcoding path, so no pixels are compressed.
    jpeg_write_coefficients(&cinfo, &coefficients);
    for (JDIMENSION row = 0; row < blockRows; ++row) {
        JBLOCKARRAY blocks = (*cinfo.mem->access_virt_barray)(
            reinterpret_cast<j_common_ptr>(&cinfo), coefficients, row, 1, TRUE);
        for (JDIMENSION column = 0; column < columns; ++column) {
            JCOEF *block = blocks[0][column];
            block[0] = 0;
            // DC 0. When dense, every AC is ±2, which is ±1 after the first AC scan's shift, with
            // a zero bit for each refinement. Otherwise every AC is 0.
            for (int k = 1; k < DCTSIZE2; ++k)
                block[k] = dense ? JCOEF(k % 2 ? 2 : -2) : 0;
        }
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const std::string bytes(reinterpret_cast<const char *>(out), outSize);
    free(out);
    // The refinement scan is repeated until there are `refinements` of it.
    return repeatLastScan(bytes, refinements, copy);
}

std::string progressivePhoto(const QSize &size, int components, bool fullChroma, const char *maker)
{
    const QImage picture = detailedPicture(size);
    const std::string kind(maker);
    // `maker` chooses libjpeg in process, cjpeg, or, for any other value, jpegtran converting
    // libjpeg's sequential file.
    if (kind == "libjpeg") {
        // jpegOf writes the standard progression of the picture it is given.
        return jpegOfPicture({size, components, true, false, fullChroma, false, 0}, picture);
    }
    QTemporaryDir folder;
    const QString jpeg = folder.filePath(QStringLiteral("picture.jpg"));
    QStringList arguments;
    if (kind == "cjpeg") {
        // cjpeg is fed a PGM or PPM, which hold one or three channels, so four components give an
        // empty result.
        if (components == 4)
            return {};
        const QString input = folder.filePath(components == 1 ? QStringLiteral("picture.pgm")
                                                              : QStringLiteral("picture.ppm"));
        // A grey image, so that the .pgm suffix saves one channel.
        const QImage source = components == 1 ? picture.convertToFormat(QImage::Format_Grayscale8)
                                              : picture;
        if (!folder.isValid() || !source.save(input))
            return {};
        arguments << QStringLiteral("cjpeg") << QStringLiteral("-progressive")
                  << QStringLiteral("-quality") << QStringLiteral("90");
        if (fullChroma)
            arguments << QStringLiteral("-sample") << QStringLiteral("1x1");
        arguments << QStringLiteral("-outfile") << jpeg << input;
    } else {
        const QString input = folder.filePath(QStringLiteral("sequential.jpg"));
        QFile file(input);
        const std::string sequential = jpegOfPicture(
            {size, components, false, false, fullChroma, false, 0}, picture);
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly)
            || file.write(sequential.data(), qint64(sequential.size()))
                != qint64(sequential.size()))
            return {};
        file.close();
        arguments << QStringLiteral("jpegtran") << QStringLiteral("-progressive")
                  << QStringLiteral("-outfile") << jpeg << input;
    }
    QProcess tool;
    // The first argument is the program and the rest are its arguments. If the tool cannot start,
    // waitForFinished returns false.
    tool.start(arguments.takeFirst(), arguments);
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
        return {};
    QFile made(jpeg);
    // Read before `folder` goes out of scope and is removed.
    return made.open(QIODevice::ReadOnly) ? made.readAll().toStdString() : std::string();
}

std::string jpegWithHiddenScans(const std::string &jpeg, int code, int hiddenScans)
{
    const QByteArray bytes = QByteArray::fromStdString(jpeg);
    // libjpeg writes no 0xFF 0xDA inside a segment or its coded data.
    const int firstScan = bytes.indexOf("\xFF\xDA");
    const int lastScan = bytes.lastIndexOf("\xFF\xDA");
    const int headerLength = (quint8(bytes.at(lastScan + 2)) << 8) | quint8(bytes.at(lastScan + 3));
    // With the Huffman table written for that scan alone, when one comes right before it.
    int scanStart = lastScan;
    // A Huffman table segment counts only when it ends exactly where the last scan begins.
    const int table = bytes.lastIndexOf("\xFF\xC4", lastScan);
    if (table > 0
        && table + 2 + ((quint8(bytes.at(table + 2)) << 8) | quint8(bytes.at(table + 3)))
            == lastScan)
        scanStart = table;
    const QByteArray hidden =
        bytes.mid(scanStart, lastScan + 2 + headerLength - scanStart).repeated(hiddenScans);
    // Needs a restart marker after the first scan starts, so the JPEG must be written with restart
    // intervals.
    const int restart = bytes.indexOf("\xFF\xD0", firstScan);
    if (firstScan < 0 || restart < 0)
        return {};
    // Capped at 0xFFFF, so a payload larger than fits makes the field understate it.
    const int length = std::min(2 + hidden.size(), 0xFFFF);
    QByteArray marker;
    marker += char(0xFF);
    marker += char(code);
    marker += char(length >> 8);
    marker += char(length & 0xFF);
    // A byte of coded data first, so that the marker sits inside the interval; not between a
    // 0xFF and the zero stuffed after it.
    const int at = quint8(bytes.at(restart + 2)) == 0xFF ? restart + 2 : restart + 3;
    return (bytes.left(at) + marker + hidden + bytes.mid(at)).toStdString();
}

std::string jpegFirstScanOnly(const std::string &jpeg)
{
    const size_t first = jpeg.find("\xFF\xDA");
    if (first == std::string::npos)
        return {};
    // Skips the first scan's marker and header.
    size_t at = first + 2 + ((quint8(jpeg[first + 2]) << 8) | quint8(jpeg[first + 3]));
    // The coded data runs to the first marker that is no stuffed zero nor restart.
    for (; at + 1 < jpeg.size(); ++at) {
        const quint8 next = quint8(jpeg[at + 1]);
        if (quint8(jpeg[at]) == 0xFF && next != 0 && (next < 0xD0 || next > 0xD7))
            break;
    }
    // Keeps everything through the first scan's coded data and ends the picture there.
    return jpeg.substr(0, at) + "\xFF\xD9";
}

std::string jpegWithLineCount(const std::string &jpeg, int length)
{
    // JPEG's DNL marker, with a length field of `length` and a zero payload.
    std::string segment{'\xFF', '\xDC', char(length >> 8), char(length & 0xFF)};
    if (length > 2)
        segment += std::string(size_t(length - 2), '\0');
    std::string made = jpeg;
    // Placed before the first scan.
    return made.insert(made.find("\xFF\xDA"), segment);
}

std::string encodedAs(const QSize &size, const char *format)
{
    // The framed picture through Qt's writer for `format`. Its result is not checked, so the bytes
    // are whatever the writer produced.
    return encoded(framed(size), format);
}

std::string svg()
{
    // 300x100, one rectangle filling the whole picture.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"100\">"
           "<rect width=\"300\" height=\"100\" fill=\"#5A2E9A\"/></svg>\n";
}

std::string svgz()
{
    const std::string text = svg();
    // windowBits 31 gives a gzip wrapper, the form of an .svgz file.
    return deflated(text, qint64(text.size()), 31);
}

std::string cutBitmap(const QSize &size, int length)
{
    // A bottom-up bitmap cut or padded to `length`.
    return bitmap(size, BitmapHeader::BottomUp, length);
}

std::string bitmap(const QSize &size, BitmapHeader header, int length)
{
    // 24-bit rows padded to 4 bytes: a width of 970 needs 2910 bytes and takes 2912.
    const quint32 stride = (quint32(size.width()) * 24 + 31) / 32 * 4;
    // The 14-byte file header, plus a 12-byte OS/2 header or a 40-byte Windows one.
    const quint32 rowsAt = header == BitmapHeader::Os2 ? 14 + 12 : 14 + 40;
    const quint32 end = rowsAt + stride * quint32(size.height());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // The file size, a reserved zero, and the offset of the rows.
    out << end << quint32(0) << rowsAt;
    if (header == BitmapHeader::Os2) {
        out << quint32(12) << qint16(size.width()) << qint16(size.height()) << quint16(1)
            << quint16(24);
    } else {
        // A negative height stores the rows from the top down.
        const qint32 height = header == BitmapHeader::TopDown ? -size.height() : size.height();
        out << quint32(40) << qint32(size.width()) << height << quint16(1) << quint16(24)
            << quint32(0) << quint32(0) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    }
    // A negative `length` gives exactly the declared size. Larger lengths pad past it with 0x7F,
    // and smaller ones cut the file, headers included.
    const int made = length < 0 ? int(end) : length;
    while (bytes.size() < made)
        bytes.append(char(0x7F));
    bytes.truncate(made);
    return bytes.toStdString();
}

std::string gifWithScreen(const QSize &screen, bool transparent)
{
    // The "GIF89a" signature, with the fields below appended after it.
    QByteArray bytes("GIF89a");
    QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    // A two-colour table (red, white), red the background.
    out << quint16(screen.width()) << quint16(screen.height()) << quint8(0x80) << quint8(0)
        << quint8(0);
    out << quint8(0xFF) << quint8(0) << quint8(0) << quint8(0xFF) << quint8(0xFF) << quint8(0xFF);
    // Colour 0 transparent when asked.
    out << quint8(0x21) << quint8(0xF9) << quint8(4) << quint8(transparent ? 1 : 0)
        << quint16(0) << quint8(0) << quint8(0);
    // The frame is one pixel at the screen's top-left corner, with no colour table of its own.
    out << quint8(0x2C) << quint16(0) << quint16(0) << quint16(1) << quint16(1) << quint8(0);
    // Codes clear, 1 and end of information, three bits each: the pixel is white.
    out << quint8(2) << quint8(2) << quint8(0x4C) << quint8(0x01) << quint8(0) << quint8(0x3B);
    return bytes.toStdString();
}

std::string gifOfCodeChain(const QSize &screen, const QRect &frame, int bytes, bool interlaced)
{
    QByteArray gif("GIF89a");
    QDataStream out(&gif, QIODevice::WriteOnly | QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    // A table of four colours, the first the background.
    out << quint16(screen.width()) << quint16(screen.height()) << quint8(0x81) << quint8(0)
        << quint8(0);
    for (const QRgb colour : {qRgb(0x5A, 0x2E, 0x9A), qRgb(0xE8, 0xD8, 0xF8), qRgb(0, 0, 0),
                              qRgb(0xFF, 0xFF, 0xFF)})
        out << quint8(qRed(colour)) << quint8(qGreen(colour)) << quint8(qBlue(colour));
    // Minimum code size 2. The interlace bit is set when asked.
    out << quint8(0x2C) << quint16(frame.x()) << quint16(frame.y()) << quint16(frame.width())
        << quint16(frame.height()) << quint8(interlaced ? 0x40 : 0) << quint8(2);
    // Codes as the decoder reads them: least significant bit first, widening by a bit each
    // time the table reaches a power of two, up to 12 bits and 4096 entries.
    constexpr int clear = 4;
    constexpr int end = 5;
    int width = 3;
    int next = clear + 2;
    quint32 bits = 0;
    int held = 0;
    QByteArray codes;
    // Appends `code` at the current width above the held bits, and writes out each full byte.
    const auto put = [&](int code) {
        bits |= quint32(code) << held;
        held += width;
        for (; held >= 8; held -= 8, bits >>= 8)
            codes.append(char(bits & 0xFF));
    };
    // Counts a new table entry. Once the count reaches a power of two, codes widen, up to 12 bits.
    const auto added = [&] {
        if (next < 4096 && ++next >= (1 << width) && width < 12)
            ++width;
    };
    put(clear);
    put(0);
    // Each code the one not yet in the table: its string is the last one and its first pixel.
    while (next < 4096) {
        // Codes 6 to 4095 stand for 2, 3, … 4091 pixels. With the first 0, that is 4091 * 4092 / 2
        // = 8,370,186 pixels, however small the frame.
        put(next);
        added();
    }
    // A frame's data is cut into blocks of 255 bytes with a length byte each.
    const int dataBytes = std::max(0, bytes - gif.size() - 3) * 255 / 256;
    while (codes.size() < dataBytes)
        put(4095);
    put(end);
    // Writes out the last part-filled byte.
    if (held > 0)
        codes.append(char(bits & 0xFF));
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    // A zero block ends the frame's data, and ';' ends the file.
    gif.append('\0').append(';');
    return gif.toStdString();
}

namespace {

// What ffmpeg writes of its test picture of `size` to `name`, `frames` frames of it, or empty.
std::string writtenByFfmpeg(const QSize &size, const char *name, int frames)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QLatin1String(name));
    QProcess ffmpeg;
    // Test pattern at 5 frames a second; the file name's suffix picks the format.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=size=%1x%2:rate=5")
                                 .arg(size.width())
                                 .arg(size.height()),
                             QStringLiteral("-frames:v"), QString::number(frames), path});
    // 60 seconds at most. A missing ffmpeg fails to start and gives an empty result.
    if (!folder.isValid() || !ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    QFile made(path);
    return made.open(QIODevice::ReadOnly) ? made.readAll().toStdString() : std::string();
}

} // namespace

std::string drawnGif(const QSize &size, int frames)
{
    // `frames` frames of ffmpeg's pattern as a GIF.
    return writtenByFfmpeg(size, "banner.gif", frames);
}

std::string drawnBy(const QSize &size, const char *name)
{
    // One frame written in the format that `name`'s suffix picks.
    return writtenByFfmpeg(size, name, 1);
}

namespace {

// `picture` written by ImageMagick's convert with `options` to `format`, or empty.
std::string convertedTo(const std::string &picture, const QStringList &options,
                        const QString &format)
{
    QTemporaryDir folder;
    const QString from = folder.filePath(QStringLiteral("picture"));
    const QString to = folder.filePath(QStringLiteral("converted"));
    QFile source(from);
    // An empty picture gives an empty result without running convert.
    if (!folder.isValid() || picture.empty() || !source.open(QIODevice::WriteOnly))
        return {};
    source.write(picture.data(), qint64(picture.size()));
    source.close();
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  QStringList{from} + options + QStringList{format + QLatin1Char(':') + to});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    QFile made(to);
    return made.open(QIODevice::ReadOnly) ? made.readAll().toStdString() : std::string();
}

} // namespace

std::string convertedToGif(const std::string &picture, const QStringList &options)
{
    // `picture` rewritten as a GIF by convert with `options`.
    return convertedTo(picture, options, QStringLiteral("gif"));
}

std::string withFrameColours(const std::string &gif)
{
    constexpr int screenEnd = 13;
    // Needs a global colour table, whose flag is bit 0x80 of the screen's packed byte.
    if (gif.size() < screenEnd || !(quint8(gif[10]) & 0x80))
        return {};
    const quint8 bits = quint8(gif[10]) & 0x7;
    // 2 << bits entries of 3 bytes each: bits 7 gives 256 entries, 768 bytes.
    const std::string table = gif.substr(screenEnd, size_t(3 * (2 << bits)));
    std::string moved = gif.substr(0, screenEnd) + gif.substr(screenEnd + table.size());
    // Clears the global table flag once the table is removed.
    moved[10] = char(quint8(moved[10]) & 0x7F);
    // The blocks before the frame, each a label and a chain of sub-blocks.
    size_t at = screenEnd;
    // Each extension starts with '!' and its label, then sub-blocks with a length byte each,
    // ending at a zero.
    while (at + 1 < moved.size() && moved[at] == '!') {
        at += 2;
        while (at < moved.size() && moved[at] != 0)
            at += 1 + quint8(moved[at]);
        ++at;
    }
    constexpr int descriptorSize = 10;
    // Only the first image descriptor is changed, and only when it comes straight after the
    // extensions.
    if (at + descriptorSize > moved.size() || moved[at] != ',')
        return {};
    // Keeps bits 3 to 6 of the descriptor's packed byte and sets the local table flag and its
    // size.
    moved[at + 9] = char((quint8(moved[at + 9]) & 0x78) | 0x80 | bits);
    // The table goes right after the descriptor, where a local table belongs.
    return moved.insert(at + descriptorSize, table);
}

std::string runLengthBitmap(const QSize &size)
{
    // ffmpeg's pattern cut to 200 palette colours and written run-length coded with a Windows 3
    // header. If either tool fails, the result is empty.
    return convertedTo(writtenByFfmpeg(size, "banner.ppm", 1),
                       {QStringLiteral("-colors"), QStringLiteral("200"), QStringLiteral("-type"),
                        QStringLiteral("Palette"), QStringLiteral("-compress"),
                        QStringLiteral("RLE")},
                       QStringLiteral("bmp3"));
}

std::string sequentialJpegInScans(const QSize &size)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("picture.ppm"));
    const QString scans = folder.filePath(QStringLiteral("scans"));
    const QString jpeg = folder.filePath(QStringLiteral("picture.jpg"));
    QFile scanFile(scans);
    if (!folder.isValid() || !framed(size).save(picture) || !scanFile.open(QIODevice::WriteOnly))
        return {};
    // Every coefficient of one component in each scan, so that no scan is progressive.
    scanFile.write("0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n");
    scanFile.close();
    QProcess cjpeg;
    // Unsubsampled, so each component's scan covers the whole picture in equal blocks.
    cjpeg.start(QStringLiteral("cjpeg"), {QStringLiteral("-sample"), QStringLiteral("1x1"),
                                          QStringLiteral("-scans"), scans,
                                          QStringLiteral("-outfile"), jpeg, picture});
    if (!cjpeg.waitForFinished(60000) || cjpeg.exitCode() != 0)
        return {};
    QFile made(jpeg);
    return made.open(QIODevice::ReadOnly) ? made.readAll().toStdString() : std::string();
}

std::string icon(const QSize &size, quint32 claimedLength)
{
    // The framed PNG in an icon listing `size`. A side of 256 is written as 0.
    return iconOf(png(size), size, claimedLength);
}

std::string iconHolding(const std::string &picture)
{
    // Listed as 16x16, whatever `picture` holds.
    return iconOf(picture, {16, 16}, 0);
}

std::vector<std::pair<std::string, std::string>> refusedBanners()
{
    // The icon's PNG alone inflates to 201,334,784 bytes of rows, under a 16x16 listing.
    return {
        {"icon listing 16x16, holding an 8192x8192 PNG", iconHolding(blackPng({8192, 8192}))},
        {"progressive JPEG of 1,000 more scans after a comment of length 0",
         jpegWithSegment({970, 250}, 0xFE, 0, 1000)},
        {"SVG", svg()},
        {"progressive JPEG of 1,000 more scans", jpegWithScans({970, 250}, 1000)},
        {"sequential 4096x2048 JPEG of a scan for each component", sequentialJpegInScans({4096, 2048})},
        {"transparent but for two corner pixels", pngWithDots({1280, 480}, {{0, 0}, {1279, 479}})},
        {"1/16 opaque everywhere", translucentPng({970, 250}, 16)},
    };
}

} // namespace BannerShapes
