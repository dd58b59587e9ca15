#include "feedback/bannerpicture.h"

#include "bannershapes.h"
#include "feedback/fetcher.h"
#include "feedback/gifframe.h"
#include "feedbacktesting.h"

#include <QColorSpace>
#include <QImageReader>
#include <QtTest>

#include <ctime>
#include <optional>
#include <vector>

class TestBannerPicture : public QObject
{
    Q_OBJECT

private slots:
    void decodedSize_data();
    void decodedSize();
    void keepsOnlyThePixels_data();
    void keepsOnlyThePixels();
    void boundedByTheDecoder_data();
    void boundedByTheDecoder();
    void keepsTheColours_data();
    void keepsTheColours();
    void readsJpegAsQtDoes_data();
    void readsJpegAsQtDoes();
    void readsEveryPng_data();
    void readsEveryPng();
    void readsAsQtDoes_data();
    void readsAsQtDoes();
    void measuresGifsAsQtDoes_data();
    void measuresGifsAsQtDoes();
    void decodesGifsAsQtDoes_data();
    void decodesGifsAsQtDoes();
};

namespace {

// Letters in each text a shape holds: near the 8,000,000 bytes libpng inflates a text to.
constexpr int textLength = 7900000;

using FeedbackTesting::peakBoundMegabytes;
using FeedbackTesting::resetPeakMemory;
using FeedbackTesting::statusMegabytes;

// What a PNG whose rows are whole may cost whatever follows them: its rows take 0.02 s (some
// 0.2 s under a sanitizer), the 2,000 MiB of zeros after them 5.5 s more once inflated.
constexpr double tailFreeSeconds = 1.0;
// What a GIF whose codes stand for far more pixels than its frame may cost: the codes of the
// pixels Qt's reader draws take milliseconds, the 2 MB of them 19 to 24 s.
constexpr double codeChainSeconds = 1.0;
// What a GIF whose rows Qt's reader must be given whole may cost: the decode's processor-time
// budget and one read past it, far below what expanding those rows would take.
constexpr double budgetSpentSeconds = 2.0;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

void TestBannerPicture::decodedSize_data()
{
    // What comes out of the bytes: the size of the picture, or an invalid size for none.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected");
    const auto row = [](const char *name, const std::string &bytes, const QSize &expected) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << expected;
    };
    row("970x250 as it is", BannerShapes::png({970, 250}), {970, 250});
    row("728x90 as it is", BannerShapes::png({728, 90}), {728, 90});
    row("4096x4096 PNG shrunk into the banner's height", BannerShapes::png({4096, 4096}),
        {480, 480});
    row("4096x1024 PNG shrunk into the banner's width", BannerShapes::png({4096, 1024}),
        {1280, 320});
    // libpng cuts 16-bit samples to 8 and makes grey and palette pictures RGB a row at a time,
    // and the rows are shrunk as they come; an interlaced picture is held whole up to the
    // decoder's limit.
    row("16-bit RGB 4096x4096 PNG: shrunk while read", BannerShapes::deepPng({4096, 4096}, 2),
        {480, 480});
    row("16-bit grey 4096x4096 PNG: shrunk while read", BannerShapes::deepPng({4096, 4096}, 0),
        {480, 480});
    row("16-bit RGBA 1024x1024 PNG: held whole within the limit",
        BannerShapes::deepPng({1024, 1024}, 6), {480, 480});
    row("palette 4096x4096 PNG: shrunk while read", BannerShapes::palettePng({4096, 4096}),
        {480, 480});
    row("palette 2048x1024 PNG: held whole within the limit",
        BannerShapes::palettePng({2048, 1024}), {960, 480});
    row("interlaced RGBA 2048x2048 PNG: held whole within the decoder's limit",
        BannerShapes::interlacedPng({2048, 2048}), {480, 480});
    row("interlaced RGBA 4096x4096 PNG: above the decoder's limit",
        BannerShapes::interlacedPng({4096, 4096}), QSize());
    row("interlaced RGBA 1024x1024 PNG: held whole within the limit",
        BannerShapes::interlacedPng({1024, 1024}), {480, 480});
    row("64x64 PNG of ten 8 MB compressed texts",
        BannerShapes::pngWithTexts({64, 64}, "zTXt", 10, textLength, false), {64, 64});
    row("2000x1000 progressive JPEG shrunk", BannerShapes::progressiveJpeg({2000, 1000}),
        {960, 480});
    // The decoder passes a comment or application segment whose length says less than the
    // length field itself as those four bytes, and reads every scan after it.
    for (const int marker : {0xFE, 0xE0, 0xE1, 0xEE}) {
        for (const int length : {0, 1, 2}) {
            const QByteArray name = QStringLiteral("progressive JPEG of 1,000 more scans after "
                                                   "segment %1 of length %2")
                                        .arg(marker, 0, 16)
                                        .arg(length)
                                        .toLatin1();
            row(name.constData(), BannerShapes::jpegWithSegment({970, 250}, marker, length, 1000),
                QSize());
        }
    }
    row("progressive JPEG after an APP0 segment of length 0",
        BannerShapes::jpegWithSegment({970, 250}, 0xE0, 0, 0), {970, 250});
    row("4096x4096 progressive JPEG: held whole on the way",
        BannerShapes::progressiveJpeg({4096, 4096}), QSize());
    row("transparent but for 200x50: that part",
        BannerShapes::pngDrawnIn({970, 250}, {300, 100, 200, 50}), {200, 50});
    QVector<QPoint> lineAndDot{{800, 120}};
    for (int y = 50; y < 200; ++y)
        lineAndDot.append({100, y});
    row("transparent but for a line and a dot beside its middle",
        BannerShapes::pngWithDots({970, 250}, lineAndDot), {701, 150});
    row("fully transparent", BannerShapes::pngDrawnIn({970, 250}, {}), QSize());
    row("7 px drawn", BannerShapes::pngDrawnIn({970, 250}, {10, 10, 7, 40}), QSize());
    row("bitmap header of 4096x4096 cut after 1 KB", BannerShapes::cutBitmap({4096, 4096}, 1024),
        QSize());
    row("bitmap of 970x250 cut after 1 KB", BannerShapes::cutBitmap({970, 250}, 1024), QSize());
    row("whole bitmap of 970x250", BannerShapes::cutBitmap({970, 250}, 54 + 2912 * 250),
        {970, 250});
    // Qt's reader turns a top-down bitmap the right way up, and reads OS/2's header.
    row("top-down bitmap of 970x250",
        BannerShapes::bitmap({970, 250}, BannerShapes::BitmapHeader::TopDown), {970, 250});
    row("top-down bitmap of 100x5000: a side above the limit",
        BannerShapes::bitmap({100, 5000}, BannerShapes::BitmapHeader::TopDown), QSize());
    row("OS/2 bitmap of 970x250", BannerShapes::bitmap({970, 250}, BannerShapes::BitmapHeader::Os2),
        {970, 250});
    row("OS/2 bitmap of 970x250 cut after 1 KB",
        BannerShapes::bitmap({970, 250}, BannerShapes::BitmapHeader::Os2, 1024), QSize());
    row("GIF with a 4096x4096 screen", BannerShapes::gifWithScreen({4096, 4096}, true), QSize());
    row("GIF with an opaque 4096x4096 screen", BannerShapes::gifWithScreen({4096, 4096}, false),
        QSize());
    row("GIF with a 970x250 screen and one pixel drawn",
        BannerShapes::gifWithScreen({970, 250}, true), QSize());
    row("GIF with an opaque 970x250 screen", BannerShapes::gifWithScreen({970, 250}, false),
        {970, 250});
    row("whole icon of 64x32", BannerShapes::icon({64, 32}), {64, 32});
    row("icon whose entry claims 3 GB past its bytes", BannerShapes::icon({64, 32}, 0xB9000676),
        QSize());
    row("icon whose entry claims one byte more than it holds",
        BannerShapes::icon({64, 32}, quint32(BannerShapes::png({64, 32}).size() + 1)), QSize());
    for (const auto &[name, bytes] : BannerShapes::refusedBanners())
        row(name.c_str(), bytes, QSize());
    // What an icon entry makes is the picture it holds, whatever the directory says; a PNG is
    // read as any PNG is, shrunk while read.
    row("icon listing 16x16, holding a 3000x3000 PNG: shrunk while read",
        BannerShapes::iconHolding(BannerShapes::blackPng({3000, 3000})), {480, 480});
    // Formats whose cost no header tells, read by plugins a desktop commonly has.
    row("SVGZ", BannerShapes::svgz(), QSize());
    row("TIFF", BannerShapes::encodedAs({300, 100}, "tiff"), QSize());
    row("WebP", BannerShapes::encodedAs({300, 100}, "webp"), QSize());
    // Such a JPEG is held whole while it is read, so it is taken only up to the whole-picture
    // limit, as a progressive one.
    row("sequential 2048x1024 JPEG of a scan for each component",
        BannerShapes::sequentialJpegInScans({2048, 1024}), {960, 480});
    row("no picture", "plain text", QSize());
}

void TestBannerPicture::decodedSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    QVERIFY2(!bytes.isEmpty(), "the shape could not be made");
    const QImage picture = Feedback::decodeBanner(bytes.toStdString());
    QCOMPARE(picture.isNull() ? QSize() : picture.size(), expected);
}

void TestBannerPicture::keepsOnlyThePixels_data()
{
    // A 64x64 picture that holds more than its pixels: Qt's reader would inflate and keep it.
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *name, const std::string &bytes) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes);
    };
    row("ten zTXt texts of 8 MB before the image",
        BannerShapes::pngWithTexts({64, 64}, "zTXt", 10, textLength, false));
    row("ten iTXt texts of 8 MB after the image",
        BannerShapes::pngWithTexts({64, 64}, "iTXt", 10, textLength, true));
    row("a hundred tEXt texts of 16 KB",
        BannerShapes::pngWithTexts({64, 64}, "tEXt", 100, 16384, false));
    row("a colour profile", BannerShapes::pngWithProfile());
    row("an icon holding ten zTXt texts of 8 MB",
        BannerShapes::iconHolding(
            BannerShapes::pngWithTexts({64, 64}, "zTXt", 10, textLength, false)));
}

// As a banner and as a logo, a PNG makes its pixels and nothing more: no text nor colour
// profile is read, so the decoding takes no more memory than the picture.
void TestBannerPicture::keepsOnlyThePixels()
{
    QFETCH(QByteArray, bytes);
    const std::string picture = bytes.toStdString();
    using Decode = QImage (*)(const std::string &);
    const Decode asLogo = [](const std::string &bytes) { return Feedback::decodePicture(bytes); };
    for (const Decode decode : {Decode(&Feedback::decodeBanner), asLogo}) {
        const bool peakKnown = resetPeakMemory();
        const double before = statusMegabytes("VmRSS:");
        const QImage decoded = decode(picture);
        const double peak = statusMegabytes("VmHWM:") - before;
        QCOMPARE(decoded.size(), QSize(64, 64));
        QCOMPARE(decoded.text(QStringLiteral("Comment")), QString());
        QVERIFY(!decoded.colorSpace().isValid());
        if (peakKnown)
            QVERIFY2(peak < 50, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
    }
}

void TestBannerPicture::boundedByTheDecoder_data()
{
    // Shapes whose headers tell little of what decoding them costs: what stops them is the
    // decoder's own count of scans or of memory. The sizes made as a banner and as a logo
    // (read into 75 px high), invalid for none.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("banner");
    QTest::addColumn<QSize>("logo");
    // The processor time a decode may take, for shapes whose cost the bytes hide; 0: unchecked
    // (a photo at the memory limit takes seconds under a sanitizer).
    QTest::addColumn<double>("seconds");
    // Whether the decode may also be refused: Qt's reader's work on it lies near the budget of
    // processor time it may take.
    QTest::addColumn<bool>("mayBeRefused");
    const auto row = [](const QByteArray &name, const std::string &bytes, const QSize &banner,
                        const QSize &logo, double seconds = 0, bool mayBeRefused = false) {
        QTest::newRow(name.constData())
            << QByteArray::fromStdString(bytes) << banner << logo << seconds << mayBeRefused;
    };
    using BannerShapes::JpegRecipe;
    const QSize small(512, 256);
    const QSize smallLogo(150, 75);
    JpegRecipe sequential{small, 3, false, false, true, true, 1};
    JpegRecipe progressive{small, 3, true, false, true, false, 1};
    JpegRecipe oneScan{small, 3, false, false, true, false, 1};
    const std::string inScans = BannerShapes::jpegOf(sequential);
    const std::string progression = BannerShapes::jpegOf(progressive);
    // Every code below a frame's start, in a restart interval: the decoder resyncs to the
    // scans behind it, which a walk by the marker's length would not count.
    for (int code = 0x01; code < 0xC0; ++code) {
        const QString hex = QString::number(code, 16);
        row(QStringLiteral("1,000 scans behind marker %1, sequential in scans").arg(hex).toLatin1(),
            BannerShapes::jpegWithHiddenScans(inScans, code, 1000), QSize(), QSize());
        row(QStringLiteral("1,000 scans behind marker %1, progressive").arg(hex).toLatin1(),
            BannerShapes::jpegWithHiddenScans(progression, code, 1000), QSize(), QSize());
    }
    // Under the limit the same shapes are read: it is the count that stops them.
    row("50 scans behind marker 2, sequential in scans",
        BannerShapes::jpegWithHiddenScans(inScans, 0x02, 50), small, smallLogo);
    row("50 scans behind marker 2, progressive",
        BannerShapes::jpegWithHiddenScans(progression, 0x02, 50), small, smallLogo);
    // The count's bound itself, the scans past the picture's own repeating its last scan's
    // header: 101 scans of this picture visit some 200,000 blocks, far within the limit on
    // block visits, so that only the count of scans tells the two apart.
    row("progressive of 100 scans: as many as the decoder takes",
        BannerShapes::jpegOfScans(small, 100), small, smallLogo);
    row("progressive of 101 scans: one past them", BannerShapes::jpegOfScans(small, 101), QSize(),
        QSize());
    // One interleaved scan: the decoder reads its rows and stops, the rest unread.
    row("1,000 scans behind marker 2 after one interleaved scan",
        BannerShapes::jpegWithHiddenScans(BannerShapes::jpegOf(oneScan), 0x02, 1000), small,
        smallLogo);
    // A first scan of fewer components than the frame makes the decoder keep every coefficient
    // of the whole picture, 2 bytes a sample, however small the picture is read.
    const QSize big(4096, 4096);
    for (const int components : {3, 4}) {
        for (const bool progressiveScans : {false, true}) {
            row(QStringLiteral("4096x4096 of %1 full components, partial first scan, %2")
                    .arg(components)
                    .arg(progressiveScans ? "progressive" : "sequential")
                    .toLatin1(),
                BannerShapes::jpegOf({big, components, progressiveScans, false, true, true, 0}),
                QSize(), QSize());
        }
        // The file ends after that scan: one scan, of a sequential frame.
        row(QStringLiteral("4096x4096 of %1 full components, the first alone its only scan")
                .arg(components)
                .toLatin1(),
            BannerShapes::jpegFirstScanOnly(
                BannerShapes::jpegOf({big, components, false, false, true, true, 0})),
            QSize(), QSize());
        row(QStringLiteral("4096x4096 of %1 components in one scan").arg(components).toLatin1(),
            BannerShapes::jpegOf({big, components, false, false, true, false, 0}), {480, 480},
            {75, 75});
    }
    row("grey 4096x4096 progressive", BannerShapes::jpegOf({big, 1, true, false, true, false, 0}),
        QSize(), QSize());
    row("grey 4096x4096 sequential", BannerShapes::jpegOf({big, 1, false, false, true, false, 0}),
        {480, 480}, {75, 75});
    row("2048x1024 4:2:0, partial first scan: 6 MiB of coefficients",
        BannerShapes::jpegOf({{2048, 1024}, 3, false, false, false, true, 0}), {960, 480},
        {150, 75});
    // Arithmetic coding is refused whatever its scans: its decoder spends hundreds of
    // nanoseconds a block on a refinement scan of no bytes.
    row("arithmetic progressive 970x250",
        BannerShapes::jpegOf({{970, 250}, 3, true, true, false, false, 0}), QSize(), QSize());
    row("arithmetic progressive, 1,000 scans behind marker 2",
        BannerShapes::jpegWithHiddenScans(
            BannerShapes::jpegOf({small, 3, true, true, true, false, 1}), 0x02, 1000),
        QSize(), QSize());
    row("arithmetic 4096x4096 CMYK, partial first scan",
        BannerShapes::jpegOf({big, 4, false, true, true, true, 0}), QSize(), QSize());
    for (const int length : {0, 1}) {
        const std::string plain = BannerShapes::jpegOf({small, 3, true, false, true, false, 1});
        row(QStringLiteral("line count segment of length %1").arg(length).toLatin1(),
            BannerShapes::jpegWithLineCount(plain, length), small, smallLogo);
        row(QStringLiteral("line count segment of length %1, 1,000 hidden scans")
                .arg(length)
                .toLatin1(),
            BannerShapes::jpegWithLineCount(
                BannerShapes::jpegWithHiddenScans(progression, 0x02, 1000), length),
            QSize(), QSize());
    }
    // Refinement scans, each visiting every block whatever its bytes: stopped by the decoder's
    // count of block visits, each scan counted before its blocks are visited.
    using BannerShapes::ScanCopy;
    const QSize refinedFrame(4096, 3968);
    row("4096x3968 grey, 98 Huffman refinement scans of an end-of-band run each (35 KB)",
        BannerShapes::jpegRefinedAgain(refinedFrame, false, 98, ScanCopy::Data), QSize(), QSize());
    row("4096x3968 grey, 98 Huffman refinement scans, the table written again before each",
        BannerShapes::jpegRefinedAgain(refinedFrame, false, 98, ScanCopy::TablesAndData), QSize(),
        QSize());
    row("4096x3968 grey, 98 arithmetic refinement scans of no data (1 KB)",
        BannerShapes::jpegRefinedAgain(refinedFrame, true, 98, ScanCopy::Header), QSize(), QSize());
    row("4096x3968 grey, 99 arithmetic refinement scans of no data: 101 scans",
        BannerShapes::jpegRefinedAgain(refinedFrame, true, 99, ScanCopy::Header), QSize(), QSize());
    // 65,536 blocks a scan: 45 scans visit 2,949,120 blocks, 46 scans 3,014,656, past the
    // decoder's 3,000,000.
    row("2048x2048 grey, 43 refinement scans: 45 scans in all",
        BannerShapes::jpegRefinedAgain({2048, 2048}, false, 43, ScanCopy::Data), {480, 480},
        {75, 75});
    row("2048x2048 grey, 44 refinement scans: 46 scans in all",
        BannerShapes::jpegRefinedAgain({2048, 2048}, false, 44, ScanCopy::Data), QSize(), QSize());
    // Photos in the standard progression (libjpeg's, which cjpeg -progressive and jpegtran
    // -progressive write too), each as large as the decoder's memory limit lets it be: a block
    // of grey, CMYK or YCbCr's Y is visited 6 times, some 1.6 million visits in all.
    struct Photo
    {
        QSize size;
        int components;
        bool fullChroma;
        const char *maker;
        QSize banner;
        QSize logo;
    };
    for (const Photo &photo : {Photo{{4096, 2720}, 3, false, "libjpeg", {722, 480}, {112, 75}},
                               Photo{{4096, 2720}, 3, false, "cjpeg", {722, 480}, {112, 75}},
                               Photo{{2720, 2048}, 3, true, "jpegtran", {637, 480}, {99, 75}},
                               Photo{{4096, 4032}, 1, false, "libjpeg", {487, 480}, {76, 75}},
                               Photo{{4096, 4032}, 1, false, "jpegtran", {487, 480}, {76, 75}},
                               Photo{{2048, 2040}, 4, false, "jpegtran", {481, 480}, {75, 75}}}) {
        row(QStringLiteral("%1x%2 photo of %3 components%4, progressive by %5")
                .arg(photo.size.width())
                .arg(photo.size.height())
                .arg(photo.components)
                .arg(photo.fullChroma ? ", full colour" : "")
                .arg(QLatin1String(photo.maker))
                .toLatin1(),
            BannerShapes::progressivePhoto(photo.size, photo.components, photo.fullChroma,
                                           photo.maker),
            photo.banner, photo.logo);
    }
    // PNG: read a row at a time, whatever its depth or what follows its rows.
    row("16-bit RGBA 4096x4096 PNG", BannerShapes::deepPng({4096, 4096}, 6), {480, 480}, {75, 75});
    row("8-bit RGBA 4096x4096 PNG", BannerShapes::pngDrawnIn({4096, 4096}, {0, 0, 4096, 4096}),
        {480, 480}, {75, 75});
    row("64x64 PNG whose data inflates 64 MiB past its rows",
        BannerShapes::blackPng({64, 64}, 64 << 20), {64, 64}, {64, 64});
    row("1280x480 PNG whose data inflates 256 MiB past its rows",
        BannerShapes::blackPng({1280, 480}, qint64(256) << 20), {1280, 480}, {200, 75});
    row("interlaced RGBA 4096x4096 PNG", BannerShapes::interlacedPng({4096, 4096}), QSize(),
        QSize());
    // The rows are whole: nothing after the last is inflated, nor read, whatever it holds (two
    // gigabytes of zeros in two megabytes, a broken chunk, a stream that never ends), in a
    // banner, a logo or an icon alike.
    using BannerShapes::PngTail;
    const struct
    {
        PngTail tail;
        const char *where;
    } tails[] = {
        {PngTail::SameChunk, "in the rows' IDAT"},
        {PngTail::LaterChunks, "in IDATs of its own"},
        {PngTail::BadLaterChecksum, "in IDATs of its own, the first with a wrong checksum"},
        {PngTail::NeverEnds, "and never ends"}};
    for (const auto &[tail, where] : tails) {
        row(QStringLiteral("1280x480 PNG whose stream runs 2,000 MiB of zeros past its rows %1")
                .arg(QLatin1String(where))
                .toLatin1(),
            BannerShapes::pngRunningPast({1280, 480}, 2000, tail), {1280, 480}, {200, 75},
            tailFreeSeconds);
        row(QStringLiteral("icon holding a 256x256 PNG whose stream runs 2,000 MiB of zeros past "
                           "its rows %1")
                .arg(QLatin1String(where))
                .toLatin1(),
            BannerShapes::iconHolding(BannerShapes::pngRunningPast({256, 256}, 2000, tail)),
            {256, 256}, {75, 75}, tailFreeSeconds);
    }
    row("1x1 PNG whose stream runs 2,000 MiB of zeros past its rows",
        BannerShapes::pngRunningPast({1, 1}, 2000, PngTail::SameChunk), QSize(), {1, 1},
        tailFreeSeconds);
    row("interlaced 1280x480 PNG whose stream runs 2,000 MiB of zeros past its rows and never "
        "ends",
        BannerShapes::pngRunningPast({1280, 480}, 2000, PngTail::NeverEnds, true), {1280, 480},
        {200, 75}, tailFreeSeconds);
    // GIF: Qt's reader is given the data up to where the codes have stood for every pixel of
    // the frame it draws, whatever they stand for after it (2 MB of a string of 4,091 pixels
    // again and again).
    constexpr int chainBytes = 2093370;
    const struct
    {
        const char *name;
        QSize screen;
        QRect frame;
        bool interlaced;
        QSize banner;
        QSize logo;
    } chains[] = {
        {"728x90", {728, 90}, {0, 0, 728, 90}, false, {728, 90}, {606, 75}},
        {"728x90 interlaced", {728, 90}, {0, 0, 728, 90}, true, {728, 90}, {606, 75}},
        {"4096x1024", {4096, 1024}, {0, 0, 4096, 1024}, false, {1280, 320}, {300, 75}},
        {"4096x1024 interlaced", {4096, 1024}, {0, 0, 4096, 1024}, true, {1280, 320}, {300, 75}},
        {"1x1", {1, 1}, {0, 0, 1, 1}, false, QSize(), {1, 1}},
        {"65535x65535 frame right of a 728x90 screen", {728, 90}, {728, 0, 65535, 65535}, false,
         {728, 90}, {606, 75}},
        {"65535x65535 frame below a 728x90 screen", {728, 90}, {0, 90, 65535, 65535}, false,
         {728, 90}, {606, 75}},
        {"65535x65535 frame over a 728x90 screen", {728, 90}, {0, 0, 65535, 65535}, false,
         {728, 90}, {606, 75}},
        {"65535x65535 frame over a 728x90 screen, interlaced", {728, 90}, {0, 0, 65535, 65535},
         true, {728, 90}, {606, 75}},
    };
    for (const auto &chain : chains) {
        row(QStringLiteral("GIF %1 of 2 MB of codes repeating a string of 4,091 pixels")
                .arg(QLatin1String(chain.name))
                .toLatin1(),
            BannerShapes::gifOfCodeChain(chain.screen, chain.frame, chainBytes, chain.interlaced),
            chain.banner, chain.logo, codeChainSeconds);
    }
    // Rows far wider than the screen, each of which Qt's reader must be given whole: 268
    // million pixels before the frame is covered, the most a frame's rows on a screen can be,
    // some 0.5 to 1 s of Qt's reader's work: shown, or stopped by the processor time Qt's
    // reader may take.
    row("GIF 65535x4096 frame over a 1024x4096 screen of 2 MB of codes repeating a string of "
        "4,091 pixels",
        BannerShapes::gifOfCodeChain({1024, 4096}, {0, 0, 65535, 4096}, chainBytes),
        {120, 480}, {18, 75}, budgetSpentSeconds, true);
}

void TestBannerPicture::boundedByTheDecoder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, banner);
    QFETCH(QSize, logo);
    QFETCH(double, seconds);
    QFETCH(bool, mayBeRefused);
    QVERIFY2(!bytes.isEmpty(), "the shape could not be made");
    const std::string picture = bytes.toStdString();
    const QSize logoBox(Feedback::pictureSideLimit, 75);
    for (const bool asBanner : {true, false}) {
        const bool peakKnown = resetPeakMemory();
        const double before = statusMegabytes("VmRSS:");
        const double started = threadSeconds();
        const QImage decoded = asBanner ? Feedback::decodeBanner(picture)
                                        : Feedback::decodePicture(picture, logoBox);
        const double took = threadSeconds() - started;
        const double peak = statusMegabytes("VmHWM:") - before;
        if (seconds > 0)
            QVERIFY2(took < seconds, qPrintable(QStringLiteral("%1 s to decode").arg(took)));
        if (!(mayBeRefused && decoded.isNull()))
            QCOMPARE(decoded.isNull() ? QSize() : decoded.size(), asBanner ? banner : logo);
        // The decoder's limit, with the picture it makes and room to spare; far below what
        // a whole 4096x4096 coefficient buffer or picture takes.
        if (peakKnown)
            QVERIFY2(peak < peakBoundMegabytes(50),
                     qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
    }
}

void TestBannerPicture::keepsTheColours_data()
{
    // Each form the decoders turn into Qt's pixels, read whole and shrunk: the colour in the
    // middle of the picture.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QColor>("colour");
    const auto row = [](const char *name, const std::string &bytes, const QColor &colour) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << colour;
    };
    const QColor field(0xE8, 0xD8, 0xF8);
    const QColor dark(0x5A, 0x2E, 0x9A);
    const int grey = qGray(field.rgb());
    for (const QSize &size : {QSize(970, 250), QSize(2600, 1000)}) {
        const bool shrunk = size.width() > Feedback::bannerWidthLimit;
        const auto name = [&](const char *kind) {
            return QByteArray(kind) + (shrunk ? ", shrunk" : ", whole");
        };
        row(name("YCbCr JPEG"), BannerShapes::jpegOf({size, 3, false, false, false, false, 0}),
            field);
        row(name("CMYK JPEG"), BannerShapes::jpegOf({size, 4, false, false, true, false, 0}),
            field);
        row(name("grey JPEG"), BannerShapes::jpegOf({size, 1, true, false, true, false, 0}),
            QColor(grey, grey, grey));
        row(name("RGB PNG"), BannerShapes::png(size), field);
        row(name("16-bit RGBA PNG"), BannerShapes::deepPng(size, 6), dark);
        row(name("palette PNG"), BannerShapes::palettePng(size), dark);
        row(name("interlaced RGBA PNG"), BannerShapes::interlacedPng(size), dark);
        row(name("translucent PNG"), BannerShapes::translucentPng(size, 128),
            QColor(0x5A, 0x2E, 0x9A, 128));
    }
}

void TestBannerPicture::keepsTheColours()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QColor, colour);
    const QImage banner = Feedback::decodeBanner(bytes.toStdString());
    QVERIFY(!banner.isNull());
    const QColor middle = banner.pixelColor(banner.width() / 2, banner.height() / 2);
    // JPEG's loss and the rounding of premultiplied samples stay within a few steps.
    const auto near = [](int a, int b) { return qAbs(a - b) <= 6; };
    QVERIFY2(near(middle.red(), colour.red()) && near(middle.green(), colour.green())
                 && near(middle.blue(), colour.blue()) && near(middle.alpha(), colour.alpha()),
             qPrintable(QStringLiteral("%1 for %2")
                            .arg(middle.name(QColor::HexArgb), colour.name(QColor::HexArgb))));
}

void TestBannerPicture::readsJpegAsQtDoes_data()
{
    // A picture of sharp edges at a banner's size and at sizes the decoder reads at 7/8 and at
    // 4/8 before it shrinks them into the banner (at 3/8 and 1/8 into the logo).
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("banner");
    QTest::addColumn<QSize>("logo");
    const struct
    {
        QSize size;
        QSize banner;
        QSize logo;
    } sizes[] = {{{970, 250}, {970, 250}, {291, 75}},
                 {{1600, 600}, {1280, 480}, {200, 75}},
                 {{2600, 1000}, {1248, 480}, {195, 75}}};
    for (const auto &[size, banner, logo] : sizes) {
        for (const bool progressive : {false, true}) {
            for (const bool fullChroma : {false, true}) {
                const QByteArray name = QStringLiteral("%1x%2, %3, %4")
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(progressive ? "progressive" : "sequential")
                                            .arg(fullChroma ? "4:4:4" : "4:2:0")
                                            .toLatin1();
                const std::string jpeg = BannerShapes::edgedJpeg(
                    {size, 3, progressive, false, fullChroma, false, 0});
                QTest::newRow(name.constData())
                    << QByteArray::fromStdString(jpeg) << banner << logo;
            }
        }
    }
}

// As banner and as logo, every pixel as Qt's own reader makes it of the same bytes at the size
// shown (the two agree to the level), within what two readers of one JPEG may differ by:
// libjpeg's fast transform or its plain upsampling of halved colour, in place of the ones used,
// moves pixels of this picture by up to 77 levels, 3 on average. Read at an eighth and enlarged
// to the size shown, it is off by 44 to 75 on average, by up to 183 to 232.
void TestBannerPicture::readsJpegAsQtDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, banner);
    QFETCH(QSize, logo);
    QVERIFY2(!bytes.isEmpty(), "the shape could not be made");
    const std::string picture = bytes.toStdString();
    const QSize logoBox(Feedback::pictureSideLimit, 75);
    for (const bool asBanner : {true, false}) {
        const QImage made = (asBanner ? Feedback::decodeBanner(picture)
                                      : Feedback::decodePicture(picture, logoBox))
                                .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(made.size(), asBanner ? banner : logo);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer, "jpeg");
        reader.setScaledSize(made.size());
        const QImage expected = reader.read().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(expected.size(), made.size());
        qint64 sum = 0;
        int most = 0;
        for (int y = 0; y < made.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(made.constScanLine(y));
            const auto *wanted = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < made.width(); ++x) {
                for (const int shift : {0, 8, 16}) {
                    const int difference = qAbs(int((line[x] >> shift) & 0xFF)
                                                - int((wanted[x] >> shift) & 0xFF));
                    sum += difference;
                    most = std::max(most, difference);
                }
            }
        }
        const double mean = double(sum) / (3.0 * made.width() * made.height());
        QVERIFY2(mean < 8 && most < 128,
                 qPrintable(QStringLiteral("%1: %2 levels apart on average, %3 at most")
                                .arg(asBanner ? "banner" : "logo")
                                .arg(mean, 0, 'f', 2)
                                .arg(most)));
    }
}

void TestBannerPicture::readsEveryPng_data()
{
    // Every depth of every colour type, plain and interlaced, with and without a transparent
    // colour or palette alphas: the sizes give passes of every length, empty ones included.
    QTest::addColumn<QByteArray>("bytes");
    const std::vector<std::pair<int, std::vector<int>>> kinds = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const QSize &size : {QSize(1, 1), QSize(3, 2), QSize(37, 23)}) {
        for (const auto &[colourType, depths] : kinds) {
            for (const int depth : depths) {
                for (const bool interlaced : {false, true}) {
                    for (const bool transparency : {false, true}) {
                        // No tRNS with alpha; Qt's reader makes a 16-bit RGB picture with a
                        // transparent colour translucent where no pixel has that colour.
                        if (transparency
                            && (colourType == 4 || colourType == 6
                                || (colourType == 2 && depth == 16)))
                            continue;
                        const QByteArray name = QStringLiteral("%1x%2, type %3, %4-bit%5%6")
                                                    .arg(size.width())
                                                    .arg(size.height())
                                                    .arg(colourType)
                                                    .arg(depth)
                                                    .arg(interlaced ? ", interlaced" : "")
                                                    .arg(transparency ? ", tRNS" : "")
                                                    .toLatin1();
                        QTest::newRow(name.constData())
                            << QByteArray::fromStdString(BannerShapes::pngOfKind(
                                   size, depth, colourType, interlaced, transparency));
                    }
                }
            }
        }
    }
}

// Every pixel as Qt's own reader makes it, premultiplied (a transparent pixel has no colour),
// within the rounding of 16-bit samples to 8 bits, colour and alpha.
void TestBannerPicture::readsEveryPng()
{
    QFETCH(QByteArray, bytes);
    constexpr QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    const QImage expected = QImage::fromData(bytes, "png").convertToFormat(format);
    QVERIFY(!expected.isNull());
    const QImage picture = Feedback::decodePicture(bytes.toStdString()).convertToFormat(format);
    QCOMPARE(picture.size(), expected.size());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb made = picture.pixel(x, y);
            const QRgb wanted = expected.pixel(x, y);
            const auto near = [](int a, int b) { return qAbs(a - b) <= 2; };
            QVERIFY2(near(qRed(made), qRed(wanted)) && near(qGreen(made), qGreen(wanted))
                         && near(qBlue(made), qBlue(wanted)) && near(qAlpha(made), qAlpha(wanted)),
                     qPrintable(QStringLiteral("%1 for %2 at %3,%4")
                                    .arg(made, 8, 16, QLatin1Char('0'))
                                    .arg(wanted, 8, 16, QLatin1Char('0'))
                                    .arg(x)
                                    .arg(y)));
        }
    }
}

void TestBannerPicture::readsAsQtDoes_data()
{
    // Pictures Qt's readers make, as encoders write them.
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *name, const std::string &bytes) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes);
    };
    row("GIF 970x250", BannerShapes::drawnGif({970, 250}, 1));
    row("GIF 728x90 of 10 frames", BannerShapes::drawnGif({728, 90}, 10));
    row("GIF 1280x480 of 3 frames", BannerShapes::drawnGif({1280, 480}, 3));
    row("GIF 1600x600 of 3 frames", BannerShapes::drawnGif({1600, 600}, 3));
    row("bitmap 970x250", BannerShapes::drawnBy({970, 250}, "banner.bmp"));
    row("bitmap 1600x600", BannerShapes::drawnBy({1600, 600}, "banner.bmp"));
    row("run-length coded bitmap 970x250", BannerShapes::runLengthBitmap({970, 250}));
    row("icon 256x256", BannerShapes::drawnBy({256, 256}, "banner.ico"));
    const std::string drawn = BannerShapes::drawnBy({1600, 600}, "banner.png");
    row("GIF 1600x600 by ImageMagick, interlaced",
        BannerShapes::convertedToGif(drawn, {QStringLiteral("-interlace"), QStringLiteral("GIF")}));
}

// As banner and as logo, every pixel as Qt's own reader makes it of the same bytes, at the size
// shown: of an animation, its first frame.
void TestBannerPicture::readsAsQtDoes()
{
    QFETCH(QByteArray, bytes);
    QVERIFY2(!bytes.isEmpty(), "the picture could not be made");
    const std::string picture = bytes.toStdString();
    const QSize logoBox(Feedback::pictureSideLimit, 75);
    for (const bool asBanner : {true, false}) {
        const QImage made = asBanner ? Feedback::decodeBanner(picture)
                                     : Feedback::decodePicture(picture, logoBox);
        QVERIFY(!made.isNull());
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer);
        reader.setScaledSize(made.size());
        QCOMPARE(made, reader.read());
    }
}

namespace {

// The blocks of a GIF from its logical screen to its first frame's descriptor: a two-colour
// table when `colours`, then `blocks` as they are, then the descriptor of a frame at `frame`.
QByteArray gifUpToFrame(const QSize &screen, const QByteArray &blocks, const QRect &frame,
                        bool colours = true)
{
    QByteArray gif("GIF89a");
    QDataStream out(&gif, QIODevice::WriteOnly | QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(screen.width()) << quint16(screen.height()) << quint8(colours ? 0x80 : 0)
        << quint8(0) << quint8(0);
    if (colours)
        out << quint8(0) << quint8(0) << quint8(0) << quint8(0xFF) << quint8(0xFF) << quint8(0xFF);
    out.writeRawData(blocks.constData(), blocks.size());
    out << quint8(0x2C) << quint16(frame.x()) << quint16(frame.y()) << quint16(frame.width())
        << quint16(frame.height()) << quint8(0);
    return gif;
}

// The codes of a white pixel and the end of the file, after a frame's descriptor.
const QByteArray onePixel("\x02\x02\x4C\x01\x00\x3B", 6);

} // namespace

void TestBannerPicture::measuresGifsAsQtDoes_data()
{
    // Shapes of the blocks before the first frame, and of the screen the frame is painted on.
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *name, const QByteArray &bytes) {
        QTest::newRow(name) << bytes;
    };
    const QRect frame(0, 0, 970, 250);
    row("screen as large as the frame", gifUpToFrame({970, 250}, {}, frame) + onePixel);
    row("screen of 0x0", gifUpToFrame({0, 0}, {}, {10, 20, 30, 40}) + onePixel);
    row("screen far larger than the frame", gifUpToFrame({30000, 3000}, {}, {500, 7, 100, 100}));
    row("screen ten times the frame and 2000", gifUpToFrame({2000, 2000}, {}, {3, 4, 10, 10}));
    row("screen a pixel more than that", gifUpToFrame({2010, 2010}, {}, {3, 4, 10, 10}));
    row("screen ten times a wide frame", gifUpToFrame({4010, 100}, {}, {0, 0, 400, 5}));
    row("frame past the screen", gifUpToFrame({100, 100}, {}, {90, 95, 50, 60}));
    row("no colour table", gifUpToFrame({970, 250}, {}, frame, false) + onePixel);
    row("graphic control, comment, plain text and looping extensions",
        gifUpToFrame({640, 480},
                     QByteArray("!\xF9\x04\x01\x00\x00\x00\x00", 8)
                         + QByteArray("!\xFE\x03"
                                      "abc\x02"
                                      "de\x00",
                                      10)
                         + QByteArray("!\x01\x0C"
                                      "0123456789ab\x01"
                                      "x\x00",
                                      18)
                         + QByteArray("!\xFF\x0B"
                                      "NETSCAPE2.0\x03\x01\x00\x00\x00",
                                      19),
                     {0, 0, 64, 48}));
    row("graphic control whose first block says 0",
        gifUpToFrame({300, 200}, QByteArray("!\xF9\x00\x00", 4), {1, 1, 30, 20}));
    row("application extension whose first block says 0",
        gifUpToFrame({300, 200},
                     QByteArray("!\xFF\x00\x01"
                                "z\x00",
                                6),
                     {1, 1, 30, 20}));
    row("application extension whose first block says 2",
        gifUpToFrame({300, 200},
                     QByteArray("!\xFF\x02"
                                "ab\x01"
                                "z\x00",
                                8),
                     {1, 1, 30, 20}));
    row("extension running past the end",
        gifUpToFrame({300, 200},
                     QByteArray("!\xFE\xF0"
                                "abc",
                                6),
                     {0, 0, 30, 20}));
    row("unknown block before the frame",
        gifUpToFrame({300, 200}, QByteArray("\x00", 1), {0, 0, 30, 20}));
    row("trailer before the frame", gifUpToFrame({300, 200}, QByteArray(";", 1), {0, 0, 30, 20}));
    row("descriptor cut a byte short", gifUpToFrame({300, 200}, {}, {0, 0, 30, 20}).chopped(1));
    row("nothing after the descriptor", gifUpToFrame({300, 200}, {}, {0, 0, 30, 20}));
    row("header and screen cut", gifUpToFrame({300, 200}, {}, {0, 0, 30, 20}, false).left(12));
    row("drawn GIF of 3 frames", QByteArray::fromStdString(BannerShapes::drawnGif({1280, 480}, 3)));
    row("frame 65535x4096 over a 1024x4096 screen",
        QByteArray::fromStdString(
            BannerShapes::gifOfCodeChain({1024, 4096}, {0, 0, 65535, 4096}, 20000)));
}

// The size of a GIF is read without Qt's reader, as Qt's reader gives it.
void TestBannerPicture::measuresGifsAsQtDoes()
{
    QFETCH(QByteArray, bytes);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer, "gif");
    QCOMPARE(Feedback::gifPictureSize(bytes), reader.size());
}

void TestBannerPicture::decodesGifsAsQtDoes_data()
{
    // GIFs as encoders write them, all regular, the first frame decoded here; and whether to
    // change them too (codes that stand for millions of pixels cost Qt's reader too much for
    // thousands of changes).
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("changed");
    const auto row = [](const char *name, const std::string &bytes, bool changed = true) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << changed;
    };
    const std::string drawn = BannerShapes::drawnBy({160, 60}, "banner.png");
    const std::string seeThrough = BannerShapes::pngDrawnIn({160, 60}, {30, 10, 90, 30});
    const auto converted = [](const std::string &picture, const QStringList &options) {
        return BannerShapes::convertedToGif(picture, options);
    };
    const QStringList interlaced{QStringLiteral("-interlace"), QStringLiteral("GIF")};
    const QStringList onScreen{QStringLiteral("-page"), QStringLiteral("200x90+17+21")};
    row("by ffmpeg", BannerShapes::drawnGif({160, 60}, 1));
    row("by ffmpeg, the first of 3 frames", BannerShapes::drawnGif({160, 60}, 3));
    row("by ffmpeg, the frame's own colours",
        BannerShapes::withFrameColours(BannerShapes::drawnGif({160, 60}, 1)));
    row("by ImageMagick", converted(drawn, {}));
    row("by ImageMagick, interlaced", converted(drawn, interlaced));
    row("by ImageMagick, interlaced, 6 rows",
        converted(BannerShapes::drawnBy({160, 6}, "banner.png"), interlaced));
    row("by ImageMagick, 4 colours", converted(drawn, {QStringLiteral("-colors"), "4"}));
    row("by ImageMagick, 16 colours, interlaced",
        converted(drawn, QStringList{QStringLiteral("-colors"), "16"} + interlaced));
    row("by ImageMagick, transparent", converted(seeThrough, {}));
    row("by ImageMagick, transparent, interlaced", converted(seeThrough, interlaced));
    row("by ImageMagick, on a larger screen", converted(drawn, onScreen));
    row("by ImageMagick, transparent, on a larger screen", converted(seeThrough, onScreen));
    // Frames Qt's reader writes in part: past the screen's edges, or on past their own rows.
    const QStringList pastTheEdges{QStringLiteral("-page"), QStringLiteral("100x40+30+10")};
    row("by ImageMagick, a frame past the screen's edges", converted(drawn, pastTheEdges));
    row("by ImageMagick, a frame past the screen's edges, interlaced",
        converted(drawn, pastTheEdges + interlaced));
    row("codes past a frame smaller than the screen",
        BannerShapes::gifOfCodeChain({64, 48}, {0, 0, 16, 8}, 600), false);
    row("codes past a frame smaller than the screen, interlaced",
        BannerShapes::gifOfCodeChain({64, 48}, {0, 0, 16, 8}, 600, true), false);
    row("codes past a frame wider than the screen",
        BannerShapes::gifOfCodeChain({64, 48}, {5, 3, 100, 30}, 600), false);
}

// The first frame of a regular GIF is decoded here, every pixel as Qt's reader makes it, and so
// is every regular GIF among the same bytes changed or cut anywhere; the others go to Qt's
// reader.
void TestBannerPicture::decodesGifsAsQtDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, changed);
    QVERIFY2(!bytes.isEmpty(), "the GIF could not be made");
    const auto qtReads = [](QByteArray gif) {
        QBuffer buffer(&gif);
        buffer.open(QIODevice::ReadOnly);
        return QImageReader(&buffer, "gif").read();
    };
    const std::optional<QImage> made = Feedback::regularGifFirstFrame(bytes);
    QVERIFY2(made, "not read as regular");
    QCOMPARE(*made, qtReads(bytes));
    QCOMPARE(Feedback::decodePicture(bytes.toStdString()), qtReads(bytes));
    if (!changed)
        return;
    std::vector<QByteArray> variants;
    const int step = std::max(1, bytes.size() / 300);
    for (int at = 0; at < bytes.size(); at += at < 64 ? 1 : step) {
        for (const int flip : {0x01, 0x10, 0x80, 0xFF}) {
            QByteArray one = bytes;
            one[at] = char(quint8(one[at]) ^ flip);
            variants.push_back(one);
        }
        QByteArray zero = bytes;
        zero[at] = 0;
        variants.push_back(zero);
        variants.push_back(bytes.left(at));
    }
    int regular = 0;
    for (const QByteArray &one : variants) {
        const std::optional<QImage> frame = Feedback::regularGifFirstFrame(one);
        if (!frame)
            continue;
        ++regular;
        if (*frame != qtReads(one))
            QFAIL(qPrintable(QStringLiteral("differs from Qt's reader, changed as %1")
                                 .arg(QString::fromLatin1(one.toBase64()))));
    }
    // Most changes of colours and of the descriptor keep a GIF regular.
    QVERIFY2(regular > 0, "no changed GIF was regular");
}

QTEST_MAIN(TestBannerPicture)
#include "tst_bannerpicture.moc"
