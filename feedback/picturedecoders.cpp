#include "feedback/picturedecoders.h"

#include "feedback/fetcher.h"

#include <QtEndian>

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <limits>
#include <vector>

// The functions below that call setjmp hold no object with a destructor made after it: a
// longjmp from the library would pass over it.

namespace Feedback {

namespace {

// The size `size` is read at: shrunk into `box`, aspect kept, never enlarged.
QSize wantedSize(const QSize &size, const QSize &box)
{
    if (!box.isValid() || (size.width() <= box.width() && size.height() <= box.height()))
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Rows of 32-bit pixels (QRgb) averaged into a smaller picture as they come, each source pixel
// counted whole in the one it falls in: only the sums of one row of the smaller picture are
// held.
class Shrinker
{
public:
    Shrinker(const QSize &from, const QSize &to, bool alpha)
        : mFrom(from)
        , mTo(to)
        , mAlpha(alpha)
        , mColumn(size_t(from.width()))
        , mColumnCount(size_t(to.width()), 0)
        , mSums(size_t(to.width()) * 4, 0)
        , mImage(to, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
    {
        for (int x = 0; x < from.width(); ++x) {
            mColumn[size_t(x)] = int(qint64(x) * to.width() / from.width());
            ++mColumnCount[size_t(mColumn[size_t(x)])];
        }
    }

    [[nodiscard]] bool isNull() const { return mImage.isNull(); }

    // The next row of the source, from the top.
    void add(const QRgb *row)
    {
        const int target = int(qint64(mRow) * mTo.height() / mFrom.height());
        if (target != mTarget)
            flush();
        mTarget = target;
        ++mRowsIn;
        ++mRow;
        quint64 *sums = mSums.data();
        const int *column = mColumn.data();
        if (mAlpha) {
            for (int x = 0; x < mFrom.width(); ++x) {
                const QRgb pixel = row[x];
                const quint32 alpha = qAlpha(pixel);
                quint64 *sum = sums + 4 * column[x];
                sum[0] += alpha;
                sum[1] += quint32(qRed(pixel)) * alpha;
                sum[2] += quint32(qGreen(pixel)) * alpha;
                sum[3] += quint32(qBlue(pixel)) * alpha;
            }
        } else {
            for (int x = 0; x < mFrom.width(); ++x) {
                const QRgb pixel = row[x];
                quint64 *sum = sums + 4 * column[x];
                sum[1] += qRed(pixel);
                sum[2] += qGreen(pixel);
                sum[3] += qBlue(pixel);
            }
        }
    }

    // The smaller picture, once every row is added.
    [[nodiscard]] QImage take()
    {
        flush();
        return std::move(mImage);
    }

private:
    void flush()
    {
        if (mRowsIn == 0 || mTarget < 0 || mTarget >= mTo.height())
            return;
        auto *line = reinterpret_cast<QRgb *>(mImage.scanLine(mTarget));
        for (int x = 0; x < mTo.width(); ++x) {
            quint64 *sum = mSums.data() + 4 * x;
            const quint64 count = quint64(mColumnCount[size_t(x)]) * quint64(mRowsIn);
            if (count == 0) {
                line[x] = 0;
            } else if (mAlpha) {
                // Premultiplied: each colour's sum is weighted by alpha already.
                const quint64 scale = count * 255;
                line[x] = qRgba(int(sum[1] / scale), int(sum[2] / scale), int(sum[3] / scale),
                                int(sum[0] / count));
            } else {
                line[x] = qRgb(int(sum[1] / count), int(sum[2] / count), int(sum[3] / count));
            }
            std::fill(sum, sum + 4, 0);
        }
        mRowsIn = 0;
    }

    QSize mFrom;
    QSize mTo;
    bool mAlpha;
    std::vector<int> mColumn;      // for each source column, the target one
    std::vector<int> mColumnCount; // source columns in each target column
    std::vector<quint64> mSums;    // alpha, red, green, blue for each target column
    QImage mImage;
    int mRow = 0;
    int mTarget = -1;
    int mRowsIn = 0;
};

// ---- JPEG ----

// What one decode keeps beside libjpeg's own state: reached from any of libjpeg's callbacks
// through cinfo->err, which points at its first member.
struct JpegSession
{
    jpeg_error_mgr error;
    std::jmp_buf jump;
    jpeg_progress_mgr progress;
    // libjpeg's memory manager's methods, wrapped so that each request is counted first.
    void *(*allocSmall)(j_common_ptr, int, size_t);
    void *(*allocLarge)(j_common_ptr, int, size_t);
    JSAMPARRAY (*allocSarray)(j_common_ptr, int, JDIMENSION, JDIMENSION);
    JBLOCKARRAY (*allocBarray)(j_common_ptr, int, JDIMENSION, JDIMENSION);
    jvirt_sarray_ptr (*requestVirtSarray)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                          JDIMENSION);
    jvirt_barray_ptr (*requestVirtBarray)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                          JDIMENSION);
    quint64 taken;
    // The last scan whose blocks are counted in blockVisits.
    int scanCounted;
    qint64 blockVisits;
};

JpegSession *jpegSession(j_common_ptr cinfo)
{
    return reinterpret_cast<JpegSession *>(cinfo->err);
}

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(jpegSession(cinfo)->jump, 1);
}

// Warnings of corrupt data are many and say nothing the picture does not show.
void jpegOutputMessage(j_common_ptr) {}

// Called between iMCU rows while the input is consumed, whatever scan they belong to: the
// scan number is the decoder's own count of the scans it has started, and a scan is set up
// (its MCUs and their blocks) before the first call that sees its number, so that a scan past
// the limits is refused before any of its blocks is visited.
void jpegProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    const auto *decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > jpegScanLimit)
        ERREXIT(cinfo, JERR_NOT_COMPILED);
    JpegSession *session = jpegSession(cinfo);
    if (decompress->input_scan_number == session->scanCounted)
        return;
    session->scanCounted = decompress->input_scan_number;
    session->blockVisits += qint64(decompress->MCUs_per_row) * decompress->MCU_rows_in_scan
        * decompress->blocks_in_MCU;
    if (session->blockVisits > jpegBlockVisitLimit)
        ERREXIT(cinfo, JERR_NOT_COMPILED);
}

// Counts `bytes` against decoderByteLimit, or ends the decode before they are allocated.
void jpegCharge(j_common_ptr cinfo, quint64 bytes)
{
    JpegSession *session = jpegSession(cinfo);
    if (bytes > quint64(decoderByteLimit) - std::min(session->taken, quint64(decoderByteLimit)))
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    session->taken += bytes;
}

void *jpegAllocSmall(j_common_ptr cinfo, int pool, size_t bytes)
{
    jpegCharge(cinfo, bytes);
    return jpegSession(cinfo)->allocSmall(cinfo, pool, bytes);
}

void *jpegAllocLarge(j_common_ptr cinfo, int pool, size_t bytes)
{
    jpegCharge(cinfo, bytes);
    return jpegSession(cinfo)->allocLarge(cinfo, pool, bytes);
}

JSAMPARRAY jpegAllocSarray(j_common_ptr cinfo, int pool, JDIMENSION samples, JDIMENSION rows)
{
    jpegCharge(cinfo, quint64(samples) * rows * sizeof(JSAMPLE) + quint64(rows) * sizeof(JSAMPROW));
    return jpegSession(cinfo)->allocSarray(cinfo, pool, samples, rows);
}

JBLOCKARRAY jpegAllocBarray(j_common_ptr cinfo, int pool, JDIMENSION blocks, JDIMENSION rows)
{
    jpegCharge(cinfo, quint64(blocks) * rows * sizeof(JBLOCK) + quint64(rows) * sizeof(JBLOCKROW));
    return jpegSession(cinfo)->allocBarray(cinfo, pool, blocks, rows);
}

// A whole-picture buffer is asked for before it is made: a coefficient buffer past the limit
// is refused here, not allocated.
jvirt_sarray_ptr jpegRequestVirtSarray(j_common_ptr cinfo, int pool, boolean preZero,
                                       JDIMENSION samples, JDIMENSION rows, JDIMENSION access)
{
    jpegCharge(cinfo, quint64(samples) * rows * sizeof(JSAMPLE));
    return jpegSession(cinfo)->requestVirtSarray(cinfo, pool, preZero, samples, rows, access);
}

jvirt_barray_ptr jpegRequestVirtBarray(j_common_ptr cinfo, int pool, boolean preZero,
                                       JDIMENSION blocks, JDIMENSION rows, JDIMENSION access)
{
    jpegCharge(cinfo, quint64(blocks) * rows * sizeof(JBLOCK));
    return jpegSession(cinfo)->requestVirtBarray(cinfo, pool, preZero, blocks, rows, access);
}

void jpegStart(JpegSession &session, jpeg_decompress_struct &cinfo)
{
    std::memset(&session, 0, sizeof session);
    cinfo.err = jpeg_std_error(&session.error);
    session.error.error_exit = &jpegErrorExit;
    session.error.output_message = &jpegOutputMessage;
    jpeg_create_decompress(&cinfo);
    session.progress.progress_monitor = &jpegProgress;
    cinfo.progress = &session.progress;
    // The library's own bound on its whole-picture buffers, besides the count kept here.
    cinfo.mem->max_memory_to_use = decoderByteLimit;
    session.allocSmall = cinfo.mem->alloc_small;
    session.allocLarge = cinfo.mem->alloc_large;
    session.allocSarray = cinfo.mem->alloc_sarray;
    session.allocBarray = cinfo.mem->alloc_barray;
    session.requestVirtSarray = cinfo.mem->request_virt_sarray;
    session.requestVirtBarray = cinfo.mem->request_virt_barray;
    cinfo.mem->alloc_small = &jpegAllocSmall;
    cinfo.mem->alloc_large = &jpegAllocLarge;
    cinfo.mem->alloc_sarray = &jpegAllocSarray;
    cinfo.mem->alloc_barray = &jpegAllocBarray;
    cinfo.mem->request_virt_sarray = &jpegRequestVirtSarray;
    cinfo.mem->request_virt_barray = &jpegRequestVirtBarray;
}

enum class JpegOutput { Grey, Colour, Cmyk };

// Reads the header and sets the output for `box`; false when libjpeg stops.
bool jpegHeader(JpegSession &session, jpeg_decompress_struct &cinfo, const QByteArray &data,
                const QSize &box, JpegOutput &output)
{
    if (setjmp(session.jump))
        return false;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.arith_code)
        return false;
    if (cinfo.image_width > JDIMENSION(pictureSideLimit)
        || cinfo.image_height > JDIMENSION(pictureSideLimit))
        return false;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        output = JpegOutput::Grey;
        cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        output = JpegOutput::Cmyk;
        cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        output = JpegOutput::Colour;
        // QImage's RGB32 as it lies in memory.
        cinfo.out_color_space =
            Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        break;
    }
    if (box.isValid()) {
        const QSize size(int(cinfo.image_width), int(cinfo.image_height));
        const QSize wanted = wantedSize(size, box);
        // The least eighth whose picture still covers the size wanted.
        unsigned eighths = 1;
        while (eighths < 8
               && ((qint64(size.width()) * eighths + 7) / 8 < wanted.width()
                   || (qint64(size.height()) * eighths + 7) / 8 < wanted.height()))
            ++eighths;
        cinfo.scale_num = eighths;
        cinfo.scale_denom = 8;
    }
    jpeg_calc_output_dimensions(&cinfo);
    return true;
}

QRgb fromCmyk(const JSAMPLE *sample, bool adobe)
{
    // Adobe's files, the usual CMYK ones, hold the samples inverted.
    const int k = adobe ? sample[3] : 255 - sample[3];
    const auto part = [&](int value) { return (adobe ? value : 255 - value) * k / 255; };
    return qRgb(part(sample[0]), part(sample[1]), part(sample[2]));
}

// Decodes into `image`, made at the output size; false when libjpeg stops.
bool jpegRows(JpegSession &session, jpeg_decompress_struct &cinfo, QImage &image,
              JpegOutput output, JSAMPLE *cmykRow)
{
    if (setjmp(session.jump))
        return false;
    if (!jpeg_start_decompress(&cinfo))
        return false;
    if (cinfo.output_width != JDIMENSION(image.width())
        || cinfo.output_height != JDIMENSION(image.height()))
        return false;
    while (cinfo.output_scanline < cinfo.output_height) {
        uchar *line = image.scanLine(int(cinfo.output_scanline));
        JSAMPROW row = output == JpegOutput::Cmyk ? cmykRow : line;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            return false;
        if (output == JpegOutput::Cmyk) {
            auto *pixels = reinterpret_cast<QRgb *>(line);
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x)
                pixels[x] = fromCmyk(cmykRow + 4 * x, cinfo.saw_Adobe_marker);
        }
    }
    return true;
}

// ---- PNG ----

struct PngSource
{
    const png_byte *at;
    size_t left;
};

void pngRead(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (length > source->left)
        png_error(png, "cut short");
    std::memcpy(out, source->at, length);
    source->at += length;
    source->left -= length;
}

[[noreturn]] void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

struct PngLayout
{
    QSize size;
    bool alpha = false;
    bool interlaced = false;
};

// The library's limits for untrusted files.
void pngLimits(png_structp png)
{
    png_set_user_limits(png, pictureSideLimit, pictureSideLimit);
    // A PNG holds one palette, one transparency and a handful of small chunks that matter;
    // anything past these is no picture's.
    png_set_chunk_cache_max(png, 128);
    png_set_chunk_malloc_max(png, 256 * 1024);
    // Every chunk but the header, palette, transparency, image data and end is passed
    // unread: texts, compressed or not, a colour profile, Exif data and the rest change no
    // pixel drawn here, and libpng would inflate or keep them.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// Once the header is read: the rows' form chosen (8-bit BGRA or BGRX, as QImage's 32-bit
// formats lie in memory, each pass of an interlaced picture spread over the picture's width)
// and `layout` set; false when the rows would not come in that form.
bool pngForm(png_structp png, png_infop info, PngLayout &layout)
{
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    layout.size = QSize(int(width), int(height));
    layout.interlaced = interlace != PNG_INTERLACE_NONE;
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    layout.alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        if (!layout.alpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        if (layout.alpha)
            png_set_swap_alpha(png);
        else
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(width) * 4;
}

// Reads the header through `source`; false when libpng stops.
bool pngHeader(png_structp png, png_infop info, PngSource &source, PngLayout &layout)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &source, &pngRead);
    pngLimits(png);
    png_read_info(png, info);
    return pngForm(png, info, layout);
}

// The rows libpng's progressive reader hands over: where each goes, and how many have come.
struct PngRows
{
    PngLayout layout;
    // The picture at its size, or null when the rows go through `row` into `shrinker`.
    QImage *image;
    png_bytep row;
    Shrinker *shrinker;
    qint64 expected;
    qint64 stored;
    // Set at the first image data: the form is set, and `left` bytes were not yet read.
    bool formed;
    size_t left;
};

// The rows that hold data: every row, or those of each pass that has columns.
qint64 pngRowsExpected(const PngLayout &layout)
{
    if (!layout.interlaced)
        return layout.size.height();
    qint64 rows = 0;
    for (int pass = 0; pass < 7; ++pass) {
        if (PNG_PASS_COLS(png_uint_32(layout.size.width()), pass) > 0)
            rows += PNG_PASS_ROWS(png_uint_32(layout.size.height()), pass);
    }
    return rows;
}

// At the first image data: the rows' form is set, and no more is read in this call, so that
// the image data comes in pieces.
void pngInfoRead(png_structp png, png_infop info)
{
    auto *rows = static_cast<PngRows *>(png_get_progressive_ptr(png));
    PngLayout layout;
    if (!pngForm(png, info, layout) || layout.size != rows->layout.size
        || layout.alpha != rows->layout.alpha || layout.interlaced != rows->layout.interlaced)
        png_error(png, "not the header read before");
    rows->formed = true;
    rows->left = png_process_data_pause(png, 0);
}

// A row of a pass is spread over the picture's width, its own pixels at their columns; the
// calls for rows the pass does not hold, with or without data, only show the picture coarser
// while it loads.
void pngRowRead(png_structp png, png_bytep data, png_uint_32 number, int pass)
{
    auto *rows = static_cast<PngRows *>(png_get_progressive_ptr(png));
    const int width = rows->layout.size.width();
    if (!data || number >= png_uint_32(rows->layout.size.height()))
        return;
    if (rows->layout.interlaced) {
        if (!PNG_ROW_IN_INTERLACE_PASS(number, pass))
            return;
        uchar *line = rows->image->scanLine(int(number));
        for (int x = int(PNG_PASS_START_COL(pass)); x < width; x += PNG_PASS_COL_OFFSET(pass))
            std::memcpy(line + 4 * x, data + 4 * x, 4);
    } else if (rows->shrinker) {
        std::memcpy(rows->row, data, 4 * size_t(width));
        rows->shrinker->add(reinterpret_cast<const QRgb *>(rows->row));
    } else {
        std::memcpy(rows->image->scanLine(int(number)), data, 4 * size_t(width));
    }
    ++rows->stored;
}

// Feeds `data` to libpng's progressive reader, the header whole and the image data in pieces,
// until the last row has come: what follows it is never inflated, whatever it holds (libpng's
// own reader inflates the rest of the stream once it has read the last row). False when
// libpng stops before then.
bool pngFeed(png_structp png, png_infop info, const QByteArray &data, PngRows &rows)
{
    // Enough for libpng to inflate a few rows at a time. Of what follows the last row in the
    // last piece, libpng inflates no more than a row's bytes before it stops on its own.
    constexpr size_t piece = 16 * 1024;
    if (setjmp(png_jmpbuf(png)))
        return rows.stored == rows.expected;
    auto *bytes = reinterpret_cast<png_bytep>(const_cast<char *>(data.constData()));
    const size_t size = size_t(data.size());
    png_set_progressive_read_fn(png, &rows, &pngInfoRead, &pngRowRead, nullptr);
    pngLimits(png);
    // The header and what follows it, each chunk whole, up to the image data.
    png_process_data(png, info, bytes, size);
    if (!rows.formed)
        return false;
    size_t at = size - rows.left;
    while (rows.stored < rows.expected && at < size) {
        const size_t length = std::min(piece, size - at);
        png_process_data(png, info, bytes + at, length);
        at += length;
    }
    return rows.stored == rows.expected;
}

struct PngReadStruct
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReadStruct()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngError, &pngWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngReadStruct(const PngReadStruct &) = delete;
    PngReadStruct &operator=(const PngReadStruct &) = delete;
};

PngSource sourceOf(const QByteArray &data)
{
    return {reinterpret_cast<const png_byte *>(data.constData()), size_t(data.size())};
}

// The header read through `read`; false when libpng refuses it or it holds no pixels.
bool readPngHeader(PngReadStruct &read, PngSource &source, PngLayout &layout)
{
    return read.info && pngHeader(read.png, read.info, source, layout) && !layout.size.isEmpty();
}

} // namespace

QSize jpegSize(const QByteArray &data)
{
    JpegSession session;
    jpeg_decompress_struct cinfo;
    jpegStart(session, cinfo);
    JpegOutput output = JpegOutput::Colour;
    const bool read = jpegHeader(session, cinfo, data, QSize(), output);
    const QSize size(int(cinfo.image_width), int(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
    return read && !size.isEmpty() ? size : QSize();
}

QImage decodeJpeg(const QByteArray &data, const QSize &box)
{
    JpegSession session;
    jpeg_decompress_struct cinfo;
    jpegStart(session, cinfo);
    JpegOutput output = JpegOutput::Colour;
    QImage picture;
    if (jpegHeader(session, cinfo, data, box, output) && cinfo.output_width > 0
        && cinfo.output_height > 0) {
        const QSize size(int(cinfo.image_width), int(cinfo.image_height));
        QImage image(int(cinfo.output_width), int(cinfo.output_height),
                     output == JpegOutput::Grey ? QImage::Format_Grayscale8
                                                : QImage::Format_RGB32);
        std::vector<JSAMPLE> cmykRow(output == JpegOutput::Cmyk ? 4 * cinfo.output_width : 0);
        if (!image.isNull() && jpegRows(session, cinfo, image, output, cmykRow.data())) {
            const QSize wanted = wantedSize(size, box);
            picture = image.size() == wanted
                ? std::move(image)
                : image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    // Not finished: whatever follows the rows (more scans included) is left unread.
    jpeg_destroy_decompress(&cinfo);
    return picture;
}

QSize pngSize(const QByteArray &data)
{
    PngReadStruct read;
    PngSource source = sourceOf(data);
    PngLayout layout;
    return readPngHeader(read, source, layout) ? layout.size : QSize();
}

QImage decodePng(const QByteArray &data, const QSize &box)
{
    PngReadStruct read;
    PngSource source = sourceOf(data);
    PngLayout layout;
    if (!readPngHeader(read, source, layout))
        return {};
    PngReadStruct push;
    if (!push.info)
        return {};
    const QSize wanted = wantedSize(layout.size, box);
    const QImage::Format format = layout.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    PngRows rows{layout, nullptr, nullptr, nullptr, pngRowsExpected(layout), 0, false, 0};
    if (wanted == layout.size || layout.interlaced) {
        // Each pass fills pixels all over the picture: the rows are held whole, then shrunk.
        if (wanted != layout.size
            && 4 * qint64(layout.size.width()) * layout.size.height() > decoderByteLimit)
            return {};
        QImage image(layout.size, format);
        rows.image = &image;
        if (image.isNull() || !pngFeed(push.png, push.info, data, rows))
            return {};
        if (wanted == layout.size)
            return image;
        Shrinker shrinker(layout.size, wanted, layout.alpha);
        if (shrinker.isNull())
            return {};
        for (int y = 0; y < image.height(); ++y)
            shrinker.add(reinterpret_cast<const QRgb *>(image.constScanLine(y)));
        return shrinker.take();
    }
    Shrinker shrinker(layout.size, wanted, layout.alpha);
    if (shrinker.isNull())
        return {};
    std::vector<png_byte> row(4 * size_t(layout.size.width()));
    rows.row = row.data();
    rows.shrinker = &shrinker;
    if (!pngFeed(push.png, push.info, data, rows))
        return {};
    return shrinker.take();
}

} // namespace Feedback
