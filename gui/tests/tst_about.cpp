/*
 * Checks the about data against application values that initTestCase sets once. A stage is
 * appended to the version after a space, an empty stage leaves the bare version, and name, company
 * and years come from the application and today's date.
 */
#include "gui/about.h"

#include <QtTest>

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void version_data();
    void version();
    void readsTheApplication();
};

void TestAbout::initTestCase()
{
    QCoreApplication::setApplicationName("Quill Sonvex");
    QCoreApplication::setApplicationVersion("2.4.1");
    QCoreApplication::setOrganizationName("Vantel");
}

void TestAbout::version_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("version");

    // A null QString stands for no stage; the row also checks that stage() returns it unchanged.
    QTest::newRow("release") << QString() << "2.4.1";
    QTest::newRow("beta") << "beta" << "2.4.1 beta";
}

void TestAbout::version()
{
    QFETCH(QString, stage);
    QFETCH(QString, version);

    const Gui::About about(stage);

    QCOMPARE(about.version(), version);
    QCOMPARE(about.stage(), stage);
}

void TestAbout::readsTheApplication()
{
    const Gui::About about;

    QCOMPARE(about.name(), QString("Quill Sonvex"));
    QCOMPARE(about.company(), QString("Vantel"));
    QCOMPARE(about.years(), QString::number(QDate::currentDate().year()));
}

QTEST_GUILESS_MAIN(TestAbout)
#include "tst_about.moc"
