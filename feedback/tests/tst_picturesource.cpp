#include "feedback/picturesource.h"

#include "bannershapes.h"

#include <QImageReader>
#include <QtTest>

class TestPictureSource : public QObject
{
    Q_OBJECT

private slots:
    void boundsQtsReader_data();
    void boundsQtsReader();
};

namespace {

// The budget with what one read of the source lets Qt's GIF reader do past it (some 0.2 s of
// these codes), far below the 24 s it takes them all.
constexpr double spentSeconds = 2.0;

} // namespace

void TestPictureSource::boundsQtsReader_data()
{
    // Bytes read by Qt's reader of `format` through the source, whole: whether the thread's
    // processor time runs out first.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("spent");
    const auto row = [](const char *name, const std::string &bytes, const char *format,
                        bool spent) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << QByteArray(format) << spent;
    };
    row("GIF 728x90 of 2 MB of codes repeating a string of 4,091 pixels",
        BannerShapes::gifOfCodeChain({728, 90}, {0, 0, 728, 90}, 2093370), "gif", true);
    row("GIF 1x1 of 2 MB of codes repeating a string of 4,091 pixels",
        BannerShapes::gifOfCodeChain({1, 1}, {0, 0, 1, 1}, 2093370), "gif", true);
    row("drawn GIF 970x250", BannerShapes::drawnGif({970, 250}, 1), "gif", false);
    row("drawn GIF 2048x2048", BannerShapes::drawnGif({2048, 2048}, 1), "gif", false);
    row("drawn bitmap 2048x2048", BannerShapes::drawnBy({2048, 2048}, "banner.bmp"), "bmp", false);
    row("run-length coded bitmap 2048x2048", BannerShapes::runLengthBitmap({2048, 2048}), "bmp",
        false);
    row("drawn icon 256x256", BannerShapes::drawnBy({256, 256}, "banner.ico"), "ico", false);
}

// Qt's reader stops once the time is spent, and the source says so; within it, the reader makes
// what it makes of the bytes handed to it directly.
void TestPictureSource::boundsQtsReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(bool, spent);
    QVERIFY2(!bytes.isEmpty(), "the shape could not be made");
    Feedback::PictureSource source;
    source.start(&bytes);
    QImageReader reader(&source, format);
    reader.setAutoDetectImageFormat(false);
    const double started = Feedback::threadProcessorSeconds();
    const QImage made = reader.read();
    const double took = Feedback::threadProcessorSeconds() - started;
    QCOMPARE(source.spent(), spent);
    if (spent) {
        QVERIFY2(took < spentSeconds, qPrintable(QStringLiteral("%1 s to stop").arg(took)));
        return;
    }
    QVERIFY(!made.isNull());
    QCOMPARE(made, QImage::fromData(bytes, format.constData()));
}

QTEST_MAIN(TestPictureSource)
#include "tst_picturesource.moc"
