#pragma once

#include <QPoint>
#include <QRect>
#include <QtGlobal>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <string>
#include <utility>
#include <vector>

// Banner pictures of the shapes a feed may serve, made in memory for the tests and benches.
namespace BannerShapes {

// An opaque PNG of `size`, a light field with a dark frame.
[[nodiscard]] std::string png(const QSize &size);
// A PNG of `size`, transparent but for `drawn`.
[[nodiscard]] std::string pngDrawnIn(const QSize &size, const QRect &drawn);
// A PNG of `size`, transparent but for one opaque pixel at each of `dots`.
[[nodiscard]] std::string pngWithDots(const QSize &size, const QVector<QPoint> &dots);
// A PNG of `size`, drawn everywhere at opacity `alpha` (0 to 255).
[[nodiscard]] std::string translucentPng(const QSize &size, int alpha);
// An opaque black PNG of `size` whose image data holds its rows and then `extraBytes` more,
// all zeros and compressed as tightly as zlib can: a small file for a large picture, or data
// that runs far past its picture.
[[nodiscard]] std::string blackPng(const QSize &size, qint64 extraBytes = 0);
// Where the image data of pngRunningPast goes on after the rows: one stream that ends, in the
// rows' IDAT chunk or in IDAT chunks of their own after it (BadLaterChecksum: the first of
// those with a wrong checksum), or one that never ends (the file ends after the tail).
enum class PngTail { SameChunk, LaterChunks, BadLaterChecksum, NeverEnds };
// An opaque black PNG of `size`, interlaced or not, whose zlib stream holds its rows and then
// `tailMegabytes` MiB more zeros, compressed about 1000:1 (a megabyte of file for a gigabyte
// of zeros); made in a moment whatever the tail.
[[nodiscard]] std::string pngRunningPast(const QSize &size, int tailMegabytes, PngTail tail,
                                         bool interlaced = false);
// An opaque PNG of `size` with 16-bit samples: grey (colour type 0), RGB (2) or RGB and alpha
// (6).
[[nodiscard]] std::string deepPng(const QSize &size, int colourType);
// An opaque PNG of `size` of two palette colours, all of the darker one.
[[nodiscard]] std::string palettePng(const QSize &size);
// A PNG of `size` whose samples of `depth` bits in `colourType` (0: grey, 2: RGB, 3: palette,
// 4: grey and alpha, 6: RGBA) are noise, interlaced or not, its rows under each of the five
// filters in turn; a palette of noise, and with `transparency` a tRNS chunk (a colour made
// transparent, or an alpha for each palette entry).
[[nodiscard]] std::string pngOfKind(const QSize &size, int depth, int colourType, bool interlaced,
                                    bool transparency);
// An opaque 8-bit PNG of `size` with alpha, interlaced.
[[nodiscard]] std::string interlacedPng(const QSize &size);
// An opaque PNG of `size` holding `count` text chunks of `kind` ("tEXt", or compressed:
// "zTXt" or "iTXt"), each of `length` letters keyed "Comment", before its image data or after
// it.
[[nodiscard]] std::string pngWithTexts(const QSize &size, const char *kind, int count, int length,
                                       bool afterImage);
// An opaque 64x64 PNG holding Qt's sRGB colour profile in an iCCP chunk.
[[nodiscard]] std::string pngWithProfile();
// An opaque progressive JPEG of `size`.
[[nodiscard]] std::string progressiveJpeg(const QSize &size);
// progressiveJpeg(size) with `extraScans` more scans before its end, each repeating the last
// scan's header with no data: every scan walks all the picture's blocks.
[[nodiscard]] std::string jpegWithScans(const QSize &size, int extraScans);
// jpegWithScans(size, extraScans) with as many extra scans as make `scans` in all (empty when
// progressiveJpeg(size) holds more).
[[nodiscard]] std::string jpegOfScans(const QSize &size, int scans);
// jpegWithScans(size, extraScans) with a segment of `marker` (0xE0 to 0xEF: an application's,
// 0xFE: a comment) right after its start, whose length field says `length` and which holds
// as many bytes as that says, none when it says less than 2.
[[nodiscard]] std::string jpegWithSegment(const QSize &size, int marker, int length,
                                          int extraScans);
// An opaque sequential JPEG of `size` whose three components come in scans of their own, made
// by cjpeg (empty when it cannot be made).
[[nodiscard]] std::string sequentialJpegInScans(const QSize &size);
// How libjpeg is asked to write a JPEG of the framed picture.
struct JpegRecipe
{
    QSize size;
    // 1: grey, 3: YCbCr, 4: CMYK (with Adobe's tag, samples inverted).
    int components = 3;
    bool progressive = false;
    bool arithmetic = false;
    // Each component at full resolution, or the colour halved both ways (4:2:0).
    bool fullChroma = true;
    // The first scan holds the first component alone; the others follow in scans of their own
    // (sequential) or after it (progressive).
    bool partialFirstScan = false;
    // A restart marker after every this many MCU rows, none when 0.
    int restartRows = 0;
};
// The JPEG libjpeg writes of `recipe` for a picture of sharp edges everywhere, as lettering and
// line art have: checkerboards of black and white and of two colours, strokes of 1 to 4
// pixels, letter-like glyphs.
[[nodiscard]] std::string edgedJpeg(const JpegRecipe &recipe);
// What each copy of a repeated scan holds: its header alone (the decoder reads zeros for its
// data), its data too, or the tables written before it as well.
enum class ScanCopy { Header, Data, TablesAndData };
// A progressive grey JPEG of `size`, flat or with every coefficient of every block set, written
// by libjpeg: a DC scan, a scan of the AC coefficients at half their precision, then
// `refinements` copies of the scan that refines them by their last bit, each holding what
// `copy` says (the first holds its data). However few bytes a refinement scan holds, the
// decoder visits every block of its component for it.
[[nodiscard]] std::string jpegRefinedAgain(const QSize &size, bool arithmetic, int refinements,
                                           ScanCopy copy, bool dense = false);
// A progressive JPEG of `size`, a picture with detail everywhere as a photo has, of
// `components` (1: grey, 3: YCbCr, 4: CMYK) with the colour halved both ways or not, in the
// scans libjpeg's standard progression writes; made by libjpeg itself, or by cjpeg -progressive
// or jpegtran -progressive from a sequential file ("libjpeg", "cjpeg", "jpegtran"; empty when
// the tool cannot make it).
[[nodiscard]] std::string progressivePhoto(const QSize &size, int components, bool fullChroma,
                                           const char *maker);
// The JPEG libjpeg writes of `recipe`.
[[nodiscard]] std::string jpegOf(const JpegRecipe &recipe);
// `jpeg` (written with restart markers) with a marker of `code` (below a frame's start: 0x01
// to 0xBF) inside its first scan's second restart interval, followed by `hiddenScans` copies
// of its last scan's header; the marker's length field says it holds them. The decoder, at the
// next restart boundary, resyncs to the next marker and reads every one of those scans; a walk
// of the segments by their lengths would step over them.
[[nodiscard]] std::string jpegWithHiddenScans(const std::string &jpeg, int code, int hiddenScans);
// `jpeg` cut after its first scan's coded data, and ended there: a file of one scan.
[[nodiscard]] std::string jpegFirstScanOnly(const std::string &jpeg);
// `jpeg` with a DNL segment whose length field says `length`, right before its first scan.
[[nodiscard]] std::string jpegWithLineCount(const std::string &jpeg, int length);
// An opaque picture of `size` in `format` as Qt's plugins write it ("tiff", "webp").
[[nodiscard]] std::string encodedAs(const QSize &size, const char *format);
// A 300x100 SVG drawing of a filled rectangle; the same compressed with gzip (SVGZ).
[[nodiscard]] std::string svg();
[[nodiscard]] std::string svgz();
// The header of a 24-bit bitmap of `size` followed by rows, cut after `length` bytes.
[[nodiscard]] std::string cutBitmap(const QSize &size, int length);
// The headers a bitmap may have: Windows' 40 bytes with its rows from the bottom up, or from
// the top down (a negative height), and OS/2's 12 bytes.
enum class BitmapHeader { BottomUp, TopDown, Os2 };
// A 24-bit bitmap of `size` with `header`, grey, whole or cut after `length` bytes.
[[nodiscard]] std::string bitmap(const QSize &size, BitmapHeader header, int length = -1);
// A GIF whose logical screen is `screen`, holding one frame of one white pixel in its corner;
// the rest of the screen is transparent, or the red background colour.
[[nodiscard]] std::string gifWithScreen(const QSize &screen, bool transparent);
// A GIF whose logical screen is `screen`, holding one frame at `frame` (interlaced or not) of a
// four-colour table, its codes (of 2 bits at the least) one chain of strings each a pixel
// longer than the last until the table is full, then its longest string (4,091 pixels) again
// and again until the file is about `bytes` long, then the end code: codes that stand for far
// more pixels than the frame holds, about 2,800 pixels a byte.
[[nodiscard]] std::string gifOfCodeChain(const QSize &screen, const QRect &frame, int bytes,
                                         bool interlaced = false);
// A GIF of `size` drawn with detail everywhere in up to 256 colours, of `frames` frames (each
// with its own colours when more than one), written by ffmpeg (empty when it cannot be made).
[[nodiscard]] std::string drawnGif(const QSize &size, int frames);
// An opaque picture of `size` with detail everywhere, as ffmpeg writes it to a file named
// `name` (its extension telling the format: "banner.bmp", "banner.ico"); empty when it cannot
// be made.
[[nodiscard]] std::string drawnBy(const QSize &size, const char *name);
// `picture` (any format ImageMagick reads, told by its bytes) written as a GIF by ImageMagick's
// convert with `options` between the two files (empty when it cannot be made).
[[nodiscard]] std::string convertedToGif(const std::string &picture, const QStringList &options);
// `gif` with the colour table of its screen moved into its first frame, as the frame's own.
[[nodiscard]] std::string withFrameColours(const std::string &gif);
// ffmpeg's test picture of `size` in 200 colours, as a bitmap of 8-bit run-length coded rows
// written by ImageMagick's convert (empty when it cannot be made).
[[nodiscard]] std::string runLengthBitmap(const QSize &size);
// An icon file of one entry holding a whole PNG of `size` (at most 256 a side), the entry
// claiming `claimedLength` bytes for it, or its true length when 0.
[[nodiscard]] std::string icon(const QSize &size, quint32 claimedLength = 0);
// An icon file whose directory lists one 16x16 entry holding `picture`.
[[nodiscard]] std::string iconHolding(const std::string &picture);
// Banners that must make no picture, each named for a test's row: an icon holding far more
// than its directory lists, a vector drawing, JPEGs whose decoding costs far more than their
// headers tell, and pictures that draw too little to see.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> refusedBanners();

} // namespace BannerShapes
