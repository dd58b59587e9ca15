#include "base/version.h"

#include <QtTest>

using Base::Version;

class TestVersion : public QObject
{
    Q_OBJECT

private slots:
    void isLess_data();
    void isLess();
    void minimize_data();
    void minimize();
};

void TestVersion::isLess_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");
    QTest::addColumn<bool>("equal");
    QTest::newRow("numbers, not text") << "1.2.9" << "1.2.10" << false;
    QTest::newRow("missing parts are zero") << "1.2" << "1.2.0.0" << true;
    QTest::newRow("build counts") << "1.2.3.4" << "1.2.3.5" << false;
    QTest::newRow("major wins over the rest") << "1.9.9.9" << "2.0" << false;
    QTest::newRow("any separator") << "1-2-3" << "1.2.3" << true;
    QTest::newRow("leading blanks skipped") << "  3.1" << "3.1" << true;
    QTest::newRow("unreadable part ends reading") << "3.x.5" << "3.0.1" << false;
    QTest::newRow("prefix reads as zero") << "v9.9" << "0.0.0.1" << false;
    QTest::newRow("after the fourth ignored") << "1.2.3.4.9" << "1.2.3.4" << true;
    QTest::newRow("empty") << "" << "0.0.0.0" << true;
    QTest::newRow("largest int reads") << "2147483646" << "2147483647" << false;
    QTest::newRow("smallest int reads") << "-2147483648" << "0" << false;
    QTest::newRow("major beyond int is no version") << "2147483648" << "" << true;
    QTest::newRow("10,000 digits is no version") << QString(10000, '9') << "" << true;
    QTest::newRow("minor beyond int is no version") << "3.99999999999" << "0" << true;
    QTest::newRow("build beyond int is no version") << "3.1.2.2147483648" << "" << true;
    QTest::newRow("below the smallest int is no version") << "-2147483649.5" << "" << true;
    QTest::newRow("beyond int after the fourth ignored")
        << "1.2.3.4.99999999999" << "1.2.3.4" << true;
    QTest::newRow("thousands of parts, four read")
        << "1.2.3.4" + QString(".9").repeated(5000) << "1.2.3.5" << false;
    QTest::newRow("negative major") << "-1.5" << "0.0" << false;
    QTest::newRow("negative minor") << "1.-2" << "1.0" << false;
    QTest::newRow("plus sign") << "+2.1" << "2.1" << true;
    QTest::newRow("Arabic-Indic digits unreadable")
        << QString::fromUtf8("\u0662.\u0660") << "" << true;
    QTest::newRow("fullwidth digits unreadable")
        << QString::fromUtf8("\uFF12.\uFF10") << "" << true;
    QTest::newRow("non-ASCII digit ends reading")
        << QString::fromUtf8("2.\u0665") << "2.0" << true;
}

void TestVersion::isLess()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    QFETCH(bool, equal);
    QCOMPARE(Version::isLess(lower, higher), !equal);
    QVERIFY(!Version::isLess(higher, lower));
}

void TestVersion::minimize_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero patch dropped") << "3.0.0" << "3.0";
    QTest::newRow("build never shown") << "3.1.2.7" << "3.1.2";
    QTest::newRow("major alone") << "4" << "4.0";
    QTest::newRow("zero patch with build") << "2.5.0.9" << "2.5";
    QTest::newRow("unreadable") << "beta" << "0.0";
    QTest::newRow("largest int") << "2147483647.1" << "2147483647.1";
    QTest::newRow("beyond int") << QString(10000, '9') + ".0" << "0.0";
    QTest::newRow("thousands of parts") << "1.2.3" + QString(".9").repeated(5000) << "1.2.3";
}

void TestVersion::minimize()
{
    QFETCH(QString, version);
    QFETCH(QString, expected);
    QCOMPARE(Version::minimize(version), expected);
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
