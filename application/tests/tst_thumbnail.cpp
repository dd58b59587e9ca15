#include "application/thumbnail.h"

#include <QImage>
#include <QtTest>

using ViewModel::Thumbnail;

namespace {

QPixmap filled(Qt::GlobalColor color)
{
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(color);
    return QPixmap::fromImage(image);
}

QImage imageOf(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestThumbnail : public QObject
{
    Q_OBJECT
private slots:
    void encodingOfAnOlderPictureIsDropped();
    void restoredTextShowsTheSavedPicture();
    void idStaysThroughPicturesAndChangesWithRestore();
};

// The item encodes on a worker and hands the text back later: the current picture's text is
// taken as given, an older picture's is dropped, and a text already there is kept.
void TestThumbnail::encodingOfAnOlderPictureIsDropped()
{
    Thumbnail thumbnail;
    thumbnail.setPicture(filled(Qt::red));
    const quint64 red = thumbnail.generation();
    thumbnail.setPicture(filled(Qt::blue));
    thumbnail.setEncoded(red, Thumbnail::encode(imageOf(filled(Qt::red))));
    QCOMPARE(thumbnail.text(), Thumbnail::encode(imageOf(filled(Qt::blue))));

    Thumbnail current;
    current.setPicture(filled(Qt::blue));
    current.setEncoded(current.generation(), "from the worker");
    QCOMPARE(current.text(), QByteArray("from the worker"));
    current.setEncoded(current.generation(), "late");
    QCOMPARE(current.text(), QByteArray("from the worker"));
}

void TestThumbnail::restoredTextShowsTheSavedPicture()
{
    Thumbnail saved;
    saved.setPicture(filled(Qt::green));

    Thumbnail restored;
    restored.restore(saved.text());
    QCOMPARE(restored.text(), saved.text());
    QCOMPARE(imageOf(restored.pixmap()), imageOf(filled(Qt::green)));

    Thumbnail nothingSaved;
    nothingSaved.restore({});
    QVERIFY(nothingSaved.id().isEmpty());
    QVERIFY(nothingSaved.pixmap().isNull());
    QVERIFY(nothingSaved.text().isEmpty());
}

// The provider keeps pictures by id: a new picture replaces the old under the same id, a
// restored one gets its own.
void TestThumbnail::idStaysThroughPicturesAndChangesWithRestore()
{
    Thumbnail thumbnail;
    QVERIFY(thumbnail.id().isEmpty());
    thumbnail.setPicture(filled(Qt::red));
    const QString first = thumbnail.id();
    QVERIFY(!first.isEmpty());
    thumbnail.setPicture(filled(Qt::blue));
    QCOMPARE(thumbnail.id(), first);

    thumbnail.restore(Thumbnail::encode(imageOf(filled(Qt::green))));
    QVERIFY(!thumbnail.id().isEmpty());
    QVERIFY(thumbnail.id() != first);
    QCOMPARE(imageOf(thumbnail.pixmap()), imageOf(filled(Qt::green)));
}

QTEST_MAIN(TestThumbnail)
#include "tst_thumbnail.moc"
