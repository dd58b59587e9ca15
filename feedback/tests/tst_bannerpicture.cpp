#include "feedback/bannerpicture.h"

#include "bannershapes.h"
#include "feedback/fetcher.h"

#include <QtTest>

class TestBannerPicture : public QObject
{
    Q_OBJECT

private slots:
    void decodedSize_data();
    void decodedSize();
};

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
    row("2000x1000 progressive JPEG shrunk", BannerShapes::progressiveJpeg({2000, 1000}),
        {960, 480});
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

QTEST_MAIN(TestBannerPicture)
#include "tst_bannerpicture.moc"
