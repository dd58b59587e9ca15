/*
 * Checks that each asset bundle registers and unregisters on its own and holds well-formed files.
 * Bundles are removed and re-added through rcc's own functions. Drawings named in a list file are
 * size-checked at 1x and 2x. The icon, the spinners and the alert sound are checked by their
 * formats. initTestCase registers everything before any test reads a resource.
 */
#include "assets/assets.h"

#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTest>
#include <QtEndian>

// The bundles' own registration functions, as rcc names them.
int qInitResources_application_images();
int qCleanupResources_application_images();
int qInitResources_application_sound();
int qCleanupResources_application_sound();
int qInitResources_family_images();
int qCleanupResources_family_images();

class TestAssets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachBundleHoldsItsOwnFiles_data();
    void eachBundleHoldsItsOwnFiles();
    void drawings_data();
    void drawings();
    void fixedSizes_data();
    void fixedSizes();
    void iconHoldsEightSizes();
    void spinnersAnimate_data();
    void spinnersAnimate();
    void alertIsStereoPcmAt48k();
};

void TestAssets::initTestCase()
{
    QuillSonvex::initAssetResources();
    // Called twice on purpose: the repeated call must leave the registrations as they were.
    QuillSonvex::initAssetResources();
    // Supplies the status icon that eachBundleHoldsItsOwnFiles expects to stay present throughout.
    QuillSonvex::initSocialLinkResources();
}

// Taking one bundle away removes its files and no other's: each is registered on its own.
using ResourceFunction = int (*)();
// Lets plain function pointers travel through QTest data columns.
Q_DECLARE_METATYPE(ResourceFunction)

void TestAssets::eachBundleHoldsItsOwnFiles_data()
{
    QTest::addColumn<ResourceFunction>("cleanup");
    QTest::addColumn<ResourceFunction>("init");
    QTest::addColumn<QStringList>("own");
    QTest::newRow("application images")
        << &qCleanupResources_application_images << &qInitResources_application_images
        << QStringList{":/image/application-logo.png", ":/image/application-icon.ico",
                       ":/image/osx-messagebox-icon.png"};
    QTest::newRow("application sound") << &qCleanupResources_application_sound
                                       << &qInitResources_application_sound
                                       << QStringList{":/audio/alert.wav"};
    QTest::newRow("family images")
        << &qCleanupResources_family_images << &qInitResources_family_images
        << QStringList{":/image/spinner.gif", ":/image/plus.png", ":/image/dialog_info_icon.png"};
}

void TestAssets::eachBundleHoldsItsOwnFiles()
{
    QFETCH(ResourceFunction, cleanup);
    QFETCH(ResourceFunction, init);
    QFETCH(QStringList, own);
    // One or more files from each bundle plus a social-link icon; each row must remove exactly its
    // own entries and no others.
    const QStringList all{":/image/application-logo.png", ":/image/application-icon.ico",
                          ":/image/osx-messagebox-icon.png", ":/audio/alert.wav",
                          ":/image/spinner.gif", ":/image/plus.png",
                          ":/image/dialog_info_icon.png", ":/image/status-globe.png"};
    // Returns the paths that resolve now, in the order of all, so the comparisons check that order
    // too.
    const auto present = [&all] {
        QStringList found;
        for (const QString &path : all)
            if (QFile::exists(path))
                found << path;
        return found;
    };
    // All files must be present first, so a later mismatch points at the cleanup rather than at a
    // missing registration.
    QCOMPARE(present(), all);
    cleanup();
    QStringList others = all;
    // Leaves the files the other bundles must still provide while this row's bundle is gone.
    for (const QString &path : own)
        others.removeOne(path);
    QCOMPARE(present(), others);
    // Re-registering restores the full set, so the next row starts from the same state.
    init();
    QCOMPARE(present(), all);
}

void TestAssets::drawings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // The macro gives the list file's path; each non-empty, non-'#' line reads as a name, a space
    // and a side length.
    QFile list(QStringLiteral(SONVEX_IMAGE_LIST));
    QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(' '));
        const int side = fields.at(1).toInt();
        // The placeholder is 16:9 and the rest are square; for example, a side of 160 gives
        // 160x90.
        const QSize size = fields.at(0) == QLatin1String("details-content-placeholder")
            ? QSize(side, side * 9 / 16)
            : QSize(side, side);
        QTest::newRow(qPrintable(fields.at(0))) << fields.at(0) << size;
    }
}

void TestAssets::drawings()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QImage normal(QStringLiteral(":/image/%1.png").arg(name));
    const QImage doubled(QStringLiteral(":/image/%1@2x.png").arg(name));
    QCOMPARE(normal.size(), size);
    // The @2x file must be exactly double in both directions.
    QCOMPARE(doubled.size(), size * 2);
    // Something is drawn: not every pixel is fully transparent.
    bool drawn = false;
    // Both loops stop at the first pixel with any alpha.
    for (int y = 0; y < normal.height() && !drawn; ++y)
        for (int x = 0; x < normal.width() && !drawn; ++x)
            drawn = qAlpha(normal.pixel(x, y)) > 0;
    QVERIFY(drawn);
}

void TestAssets::fixedSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("logo") << ":/image/application-logo.png" << QSize(256, 256);
    QTest::newRow("logo@2x") << ":/image/application-logo@2x.png" << QSize(512, 512);
    QTest::newRow("message box") << ":/image/osx-messagebox-icon.png" << QSize(64, 64);
    QTest::newRow("message box@2x") << ":/image/osx-messagebox-icon@2x.png" << QSize(128, 128);
}

void TestAssets::fixedSizes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QCOMPARE(QImage(path).size(), size);
}

void TestAssets::iconHoldsEightSizes()
{
    QImageReader reader(QStringLiteral(":/image/application-icon.ico"));
    // The set comparison below also requires all eight images to have distinct square sides.
    QCOMPARE(reader.imageCount(), 8);
    QSet<int> sides;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), image.height());
        QVERIFY(image.hasAlphaChannel());
        sides.insert(image.width());
    }
    // The extra parentheses keep the braced list's commas from splitting the macro's arguments.
    QCOMPARE(sides, (QSet<int>{256, 128, 96, 64, 48, 32, 24, 16}));
}

void TestAssets::spinnersAnimate_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("side");
    QTest::newRow("spinner") << ":/image/spinner.gif" << 16;
    QTest::newRow("spinner@2x") << ":/image/spinner@2x.gif" << 32;
    QTest::newRow("white") << ":/image/white-spinner.gif" << 16;
    QTest::newRow("white@2x") << ":/image/white-spinner@2x.gif" << 32;
}

void TestAssets::spinnersAnimate()
{
    QFETCH(QString, path);
    QFETCH(int, side);
    QImageReader reader(path);
    QVERIFY(reader.supportsAnimation());
    // Twelve frames, and a loop count of -1, which means the animation repeats forever.
    QCOMPARE(reader.imageCount(), 12);
    QCOMPARE(reader.loopCount(), -1);
    const QImage first = reader.read();
    const QImage second = reader.read();
    QCOMPARE(first.size(), QSize(side, side));
    // Two differing frames show that the file really animates.
    QVERIFY(first != second);
}

void TestAssets::alertIsStereoPcmAt48k()
{
    QFile file(QStringLiteral(":/audio/alert.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // Bytes 4 to 7 hold the RIFF size and are skipped; the chunks start at byte 12.
    QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
    // Walk the chunks: sox may put others between "fmt " and "data".
    int at = 12;
    bool format = false;
    quint32 dataSize = 0;
    // Stops once fewer bytes remain than a chunk header's 8.
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        // Each chunk is a 4-byte id, a 4-byte little-endian body size, and then the body.
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const char *body = wav.constData() + at + 8;
        if (id == "fmt ") {
            const quint16 tag = qFromLittleEndian<quint16>(body);
            QVERIFY(tag == 1 || tag == 0xFFFE); // PCM, or PCM in the extensible form
            // In the fmt body, channels lie at offset 2, the sample rate at 4 and bits per sample
            // at 14, after the byte rate and block align.
            QCOMPARE(qFromLittleEndian<quint16>(body + 2), quint16(2));
            QCOMPARE(qFromLittleEndian<quint32>(body + 4), quint32(48000));
            QCOMPARE(qFromLittleEndian<quint16>(body + 14), quint16(16));
            format = true;
        } else if (id == "data") {
            dataSize = size;
        }
        // Bodies are padded to an even length: a chunk of size 9 moves the cursor by 8 + 9 + 1 =
        // 18.
        at += 8 + int(size) + int(size & 1);
    }
    QVERIFY(format);
    // The data chunk's exact byte count, so any change in the sound's length is caught.
    QCOMPARE(dataSize, quint32(166076));
}

QTEST_GUILESS_MAIN(TestAssets)
#include "tst_assets.moc"
