/*
 * Tests Platform's OS detection and a few system facts. The OS comes from which marker files exist
 * in a configurable directory. cleanup points that directory back to /etc after each test
 * function.
 */
#include "base/platform.h"

#include <QTemporaryDir>
#include <QtTest>

using Base::Platform;

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void platformString_data();
    void platformString();
    void systemFacts();
};

void TestPlatform::cleanup()
{
    Platform::setConfigDirectory(QStringLiteral("/etc"));
}

void TestPlatform::platformString_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("os");
    // lsb-release wins over debian_version, and a Debian marker wins over fedora-release, so the
    // order of checks decides folders with mixed markers.
    QTest::newRow("ubuntu has both") << QStringList{"lsb-release", "debian_version"} << "ubuntu";
    QTest::newRow("debian version") << QStringList{"debian_version"} << "debian";
    QTest::newRow("debian release") << QStringList{"debian_release"} << "debian";
    QTest::newRow("fedora") << QStringList{"fedora-release"} << "fedora";
    QTest::newRow("debian before fedora") << QStringList{"fedora-release", "debian_version"}
                                          << "debian";
    // A folder without a known marker yields unknown.
    QTest::newRow("none") << QStringList{"os-release"} << "unknown";
}

void TestPlatform::platformString()
{
    QFETCH(QStringList, files);
    QFETCH(QString, os);

    QTemporaryDir etc;
    for (const QString &name : files)
        QVERIFY(QFile(etc.filePath(name)).open(QIODevice::WriteOnly));
    Platform::setConfigDirectory(etc.path());

    QCOMPARE(Platform::os(), os);
    // platform adds -64 to the OS name in every row, unknown included.
    QCOMPARE(Platform::platform(), os + "-64");
    QCOMPARE(Platform::isUbuntu(), files.contains("lsb-release"));
    QCOMPARE(Platform::isFedora(), files.contains("fedora-release"));

    // Checked on every call: the answer follows the folder's current content.
    for (const QString &name : files)
        QVERIFY(QFile::remove(etc.filePath(name)));
    QCOMPARE(Platform::platform(), QStringLiteral("unknown-64"));
}

void TestPlatform::systemFacts()
{
    // The version must be three dot-separated numbers; on failure the message shows the actual
    // string.
    QVERIFY2(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(Platform::version()).hasMatch(),
             qPrintable(Platform::version()));
    // Passing true gives AnyCountry, while false follows the system locale.
    QCOMPARE(Platform::systemCountry(true), QLocale::AnyCountry);
    QCOMPARE(Platform::systemCountry(false), QLocale::system().country());
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
