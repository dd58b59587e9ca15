#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace Feedback {

// JPEG and PNG are read by libjpeg and libpng themselves, with the limits those libraries
// offer for untrusted input, so that what stops a decode is what the decoder really does and
// not a guess made from the headers. Any thread; nothing shared.

// The most either decoder may hold on the way, besides the picture it makes: libjpeg's memory
// manager in total (a progressive or multi-scan JPEG keeps 2 bytes of every coefficient of
// the whole picture, whatever size it is read at), or an interlaced PNG's rows at 8 bits a
// sample, which must all be held before the last pass fills them. 32 MiB takes an ordinary
// progressive 4096x2048 photo (4:2:0) and stops a 4096x4096 one of three full components.
constexpr qint64 decoderByteLimit = 32LL * 1024 * 1024;

// The decoder walks every block of a scan's components for each scan, whatever data it holds:
// 2 MB of empty scans took 100 s. Encoders write about ten (libjpeg's progression has ten,
// tuned ones stay near twenty); a hundred leaves room for any of them.
constexpr int jpegScanLimit = 100;

// Blocks the decoder may visit over all scans, each scan counted at its start as the blocks
// of its components (its MCUs times the blocks in one). A refinement scan visits every block
// of its components, and costs the decoder a loop over each one's coefficients, however few
// bytes it holds: 98 such scans of a 4096x3968 picture in 35 KB took about a second. libjpeg's
// standard progression visits a block at most 6 times (grey, CMYK and YCbCr's Y), so a
// progressive picture within decoderByteLimit (some 260,000 blocks) needs about 1.6 million
// visits, and a single scan of the largest picture of four full components 1.05 million; the
// limit leaves room for tuned progressions of more scans.
constexpr qint64 jpegBlockVisitLimit = 3000000;

// The size the header gives, as the library reads it; invalid when the library refuses it
// (a side above pictureSideLimit included) and for an arithmetic-coded JPEG.
[[nodiscard]] QSize jpegSize(const QByteArray &data);
[[nodiscard]] QSize pngSize(const QByteArray &data);

// The picture at `size` (its header's) shrunk into `box`, aspect kept and never enlarged,
// while it is read; a null image when the library stops it.
// A JPEG is read scaled by the decoder (DCT scaling) to the least eighth that still covers
// the size wanted and is then scaled smoothly; it is stopped past jpegScanLimit scans or
// jpegBlockVisitLimit block visits, and when its memory manager would take more than
// decoderByteLimit. An arithmetic-coded JPEG is refused with its header: a refinement scan of
// no bytes costs its decoder up to 300 ns a block (a Huffman-coded one some 40), a second
// within jpegBlockVisitLimit, and no browser reads one.
// A PNG is read a row at a time, 16-bit samples cut to 8, palette and grey made RGB, and its
// rows averaged into the size wanted as they come; no text, colour profile or unknown chunk
// is kept or inflated, and an interlaced one larger than decoderByteLimit at 32 bits a pixel
// is refused. Once its last row has come, what follows is neither inflated nor read: a PNG
// whose rows are whole is made whatever comes after them (more compressed data, broken
// chunks, no end), one whose rows are cut short is refused.
[[nodiscard]] QImage decodeJpeg(const QByteArray &data, const QSize &box);
[[nodiscard]] QImage decodePng(const QByteArray &data, const QSize &box);

} // namespace Feedback
