/*
 * Checks Base::Graphics: choosing an @2x resource name for dense screens, recognising JPEG and PNG
 * data by their leading bytes, tinting a pixmap and loading an icon file as a pixmap. QTEST_MAIN
 * provides the full GUI application that QPixmap needs.
 */
#include "base/graphics.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using Base::Graphics;

class TestGraphics : public QObject
{
    Q_OBJECT

private slots:
    void deviceDependentResource_data();
    void deviceDependentResource();
    void signatures_data();
    void signatures();
    void tintKeepsAlpha();
    void iconPixmapAtOwnSize();
};

// Rows show that any ratio above 1, 1.5 included, picks the @2x name with a lower-cased suffix,
// while ratio 1 or a type other than png and gif leaves the path as given.
void TestGraphics::deviceDependentResource_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("expected");
    QTest::newRow("png, any case") << "img/a.PNG" << 2.0 << "img/a@2x.png";
    QTest::newRow("gif") << "b.gif" << 1.5 << "b@2x.gif";
    QTest::newRow("ratio 1 unchanged") << "a.PNG" << 1.0 << "a.PNG";
    QTest::newRow("other type unchanged") << "c.jpg" << 2.0 << "c.jpg";
}

void TestGraphics::deviceDependentResource()
{
    QFETCH(QString, path);
    QFETCH(double, ratio);
    QFETCH(QString, expected);
    QCOMPARE(Graphics::deviceDependentResource(path, ratio), expected);
}

// Each "too short" row is a passing row minus its last byte, so a match needs at least one byte
// beyond the signature; an empty array matches neither type.
void TestGraphics::signatures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("jpeg");
    QTest::addColumn<bool>("png");
    QTest::newRow("jfif") << QByteArray("\xFF\xD8\xFF\xE0\x00", 5) << true << false;
    QTest::newRow("jpeg marker 01") << QByteArray("\xFF\xD8\xFF\x01\x00", 5) << true << false;
    QTest::newRow("exif is not accepted") << QByteArray("\xFF\xD8\xFF\xE1\x00", 5) << false << false;
    QTest::newRow("jpeg too short") << QByteArray("\xFF\xD8\xFF\xE0", 4) << false << false;
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n\x00", 9) << false << true;
    QTest::newRow("png too short") << QByteArray("\x89PNG\r\n\x1a\n", 8) << false << false;
    QTest::newRow("empty") << QByteArray() << false << false;
}

void TestGraphics::signatures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, jpeg);
    QFETCH(bool, png);
    QCOMPARE(Graphics::isJpeg(bytes), jpeg);
    QCOMPARE(Graphics::isPng(bytes), png);
}

// The opaque pixel takes the tint colour exactly, and the fully transparent one keeps alpha 0. The
// result is converted to ARGB32 so pixelColor compares plain, unpremultiplied values.
void TestGraphics::tintKeepsAlpha()
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(10, 20, 30, 255));
    image.setPixelColor(1, 0, QColor(10, 20, 30, 0));
    const QImage tinted =
        Graphics::tintPixmap(QPixmap::fromImage(image), Qt::red).toImage().convertToFormat(
            QImage::Format_ARGB32);
    QCOMPARE(tinted.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(tinted.pixelColor(1, 0).alpha(), 0);
}

// The pixmap keeps the file's own 7x5 size rather than being scaled to some icon size; a missing
// file gives a null pixmap.
void TestGraphics::iconPixmapAtOwnSize()
{
    QTemporaryDir dir;
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(dir.filePath("icon.png")));
    const QPixmap pixmap = Graphics::iconPixmap(dir.filePath("icon.png"));
    QCOMPARE(pixmap.size(), QSize(7, 5));
    QVERIFY(Graphics::iconPixmap(dir.filePath("missing.png")).isNull());
}

QTEST_MAIN(TestGraphics)
#include "tst_graphics.moc"
