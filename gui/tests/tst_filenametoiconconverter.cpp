/*
 * Checks that the converter turns a resource URL, a resource path or a file path into an icon with
 * a drawable pixmap, and that converting back returns the value unchanged. The data rows feed one
 * test. The "file" row is a marker that the test swaps for a PNG it writes into a temporary
 * folder.
 */
#include "gui/filenametoiconconverter.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using Mvvm::Qml::FilenameToIconConverter;

namespace {

// A resource that Qt's widget library always carries.
const QString kResource =
    QStringLiteral("/qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png");

} // namespace

class TestFilenameToIconConverter : public QObject
{
    Q_OBJECT

private slots:
    void loadsTheIcon_data();
    void loadsTheIcon();
    void wayBackPassesThrough();
};

void TestFilenameToIconConverter::loadsTheIcon_data()
{
    QTest::addColumn<QString>("source");

    QTest::newRow("resource URL") << "qrc:" + kResource;
    QTest::newRow("resource path") << ":" + kResource;
    // The test replaces this marker with the path of an 8×8 image it writes itself.
    QTest::newRow("file") << "file";
}

void TestFilenameToIconConverter::loadsTheIcon()
{
    QFETCH(QString, source);
    // The resource has to exist first, so that a missing resource is not reported as a converter
    // failure.
    QVERIFY(QFile::exists(":" + kResource));
    // The folder and the image inside it are deleted only when the test function returns, which is
    // after the conversion has read the image.
    QTemporaryDir folder;
    if (source == "file") {
        source = folder.filePath("dot.png");
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QVERIFY(image.save(source));
    }
    FilenameToIconConverter converter;

    const QVariant converted = converter.convert(nullptr, "icon", source);

    QVERIFY(converted.canConvert<QIcon>());
    // A pixmap that is not null shows that the image really loaded, not just that some icon came
    // back.
    QVERIFY(!converted.value<QIcon>().pixmap(8, 8).isNull());
}

void TestFilenameToIconConverter::wayBackPassesThrough()
{
    FilenameToIconConverter converter;

    QCOMPARE(converter.convertBack(nullptr, "icon", QVariant("qrc:/a.png")), QVariant("qrc:/a.png"));
}

QTEST_MAIN(TestFilenameToIconConverter)
#include "tst_filenametoiconconverter.moc"
