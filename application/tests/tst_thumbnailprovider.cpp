#include "application/thumbnailprovider.h"

#include "base/transform.h"

#include <QtTest>

using ViewModel::ThumbnailProvider;

namespace {

QImage picture(int seed)
{
    QImage image(16, 9, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 16 + seed) % 256, y * 28, seed));
    }
    return image;
}

// "" for none, "x" for text that is no picture, else the seed's picture.
QByteArray text(const QString &arg)
{
    if (arg.isEmpty())
        return {};
    if (arg == QLatin1String("x"))
        return QByteArrayLiteral("bm90IGEgcGljdHVyZQ==");
    return Base::Transform::pixmapToBase64(QPixmap::fromImage(picture(arg.toInt()))).toLatin1();
}

QImage requested(ThumbnailProvider &provider, const QString &id)
{
    QSize size;
    const QPixmap pixmap = provider.requestPixmap(id, &size, QSize());
    return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestThumbnailProvider : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
};

// Each step: "t<seed>" stores that picture's saved text, "p<seed>" the picture itself, "r"
// removes the id; then the id is requested twice, which must answer the same both times.
void TestThumbnailProvider::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("expected"); // seed of the picture answered; -1 for none

    QTest::newRow("saved text decodes on request") << QStringList{"t1"} << 1;
    QTest::newRow("removed before any request") << QStringList{"t1", "r"} << -1;
    QTest::newRow("new picture replaces the text") << QStringList{"t1", "p2"} << 2;
    QTest::newRow("new text replaces the picture") << QStringList{"p2", "t3"} << 3;
    QTest::newRow("empty text is ignored") << QStringList{"p2", "t"} << 2;
    QTest::newRow("undecodable text answers nothing") << QStringList{"tx"} << -1;
    QTest::newRow("nothing stored") << QStringList{} << -1;
}

void TestThumbnailProvider::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(int, expected);
    ThumbnailProvider provider;
    const QString id = QStringLiteral("id");
    for (const QString &step : steps) {
        const QString arg = step.mid(1);
        if (step.startsWith('t'))
            provider.addEncoded(id, text(arg));
        else if (step.startsWith('p'))
            provider.add(id, QPixmap::fromImage(picture(arg.toInt())));
        else
            provider.remove(id);
    }
    const QImage want = expected < 0 ? QImage() : picture(expected);
    QCOMPARE(requested(provider, id), want);
    QCOMPARE(requested(provider, id), want);
}

QTEST_MAIN(TestThumbnailProvider)
#include "tst_thumbnailprovider.moc"
