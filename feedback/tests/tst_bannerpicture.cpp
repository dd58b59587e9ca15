#include "feedback/bannerpicture.h"

#include "bannershapes.h"
#include "feedback/fetcher.h"

#include <QColorSpace>
#include <QtTest>

class TestBannerPicture : public QObject
{
    Q_OBJECT

private slots:
    void decodedSize_data();
    void decodedSize();
    void keepsOnlyThePixels_data();
    void keepsOnlyThePixels();
};

namespace {

// Letters in each text a shape holds: near the 8,000,000 bytes libpng inflates a text to.
constexpr int textLength = 7900000;

// The kilobytes of `field` ("VmRSS:", "VmHWM:") in /proc/self/status.
double statusMegabytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// The process's peak resident memory starts again from what it holds now; false when the
// kernel does not offer it.
bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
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
    // Qt reads 16-bit samples whole, as 64-bit pixels, and scales them after; grey and palette
    // pictures too, through a 32-bit copy; and interlaced ones.
    row("16-bit RGB 4096x4096 PNG: held whole on the way", BannerShapes::deepPng({4096, 4096}, 2),
        QSize());
    row("16-bit grey 4096x4096 PNG: held whole on the way", BannerShapes::deepPng({4096, 4096}, 0),
        QSize());
    row("16-bit RGBA 1024x1024 PNG: held whole within the limit",
        BannerShapes::deepPng({1024, 1024}, 6), {480, 480});
    row("palette 4096x4096 PNG: held whole on the way", BannerShapes::palettePng({4096, 4096}),
        QSize());
    row("palette 2048x1024 PNG: held whole within the limit",
        BannerShapes::palettePng({2048, 1024}), {960, 480});
    row("interlaced RGBA 2048x2048 PNG: held whole on the way",
        BannerShapes::interlacedPng({2048, 2048}), QSize());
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
    // What Qt decodes of an icon entry is the picture it holds, whatever the directory says:
    // the reader cannot shrink it while it reads.
    row("icon listing 16x16, holding a 3000x3000 PNG: held whole on the way",
        BannerShapes::iconHolding(BannerShapes::blackPng({3000, 3000})), QSize());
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
    for (const Decode decode :
         {Decode(&Feedback::decodeBanner), Decode(&Feedback::decodePicture)}) {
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

QTEST_MAIN(TestBannerPicture)
#include "tst_bannerpicture.moc"
