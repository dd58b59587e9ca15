/*
 * Checks how SoftwareUpdate::Parameters reads its three updater options from a full argument list
 * whose first entry is the program path. It also checks that the option names it publishes are the
 * ones it reads back. The table covers the "--name=value" and "--name value" forms, and options
 * mixed in among the application's own options and unknown ones. It also covers input that must
 * not count as an install: a missing or empty value, a single dash, and a name in another letter
 * case. The no-launch and updated options count by their presence alone, since their written value
 * is not read.
 */
#include "softwareupdate/parameters.h"

#include <QtTest>

class TestParameters : public QObject
{
    Q_OBJECT
private slots:
    void readsTheUpdaterOptions_data();
    void readsTheUpdaterOptions();
    void namesTheOptions();
};

void TestParameters::readsTheUpdaterOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("isInstall");
    QTest::addColumn<QString>("installDirectory");
    QTest::addColumn<bool>("directoryIsNull");
    QTest::addColumn<bool>("isNoLaunch");
    QTest::addColumn<bool>("isUpdated");

    // Every row starts with the program path, as a real argument list does.
    const QString app = QStringLiteral("/opt/app/app");
    // With no install option the directory is expected to be a null QString, not only an empty
    // one.
    QTest::newRow("none") << QStringList{app} << false << QString() << true << false << false;
    QTest::newRow("install")
        << QStringList{app, "--suinstall=/opt/app"} << true << "/opt/app" << false << false
        << false;
    QTest::newRow("install with blank in folder")
        << QStringList{app, "--suinstall=/opt/my app"} << true << "/opt/my app" << false << false
        << false;
    QTest::newRow("install value as next argument")
        << QStringList{app, "--suinstall", "/opt/app"} << true << "/opt/app" << false << false
        << false;
    QTest::newRow("install without launch")
        << QStringList{app, "--suinstall=/opt/app", "--sunolaunch=true"} << true << "/opt/app"
        << false << true << false;
    // Even "false" turns no-launch on; the same holds for --suupdated below, so only the option's
    // presence matters.
    QTest::newRow("no launch value not read")
        << QStringList{app, "--suinstall=/opt/app", "--sunolaunch=false"} << true << "/opt/app"
        << false << true << false;
    QTest::newRow("updated value not read")
        << QStringList{app, "--suupdated=false"} << false << QString() << true << false << true;
    // The application's own short and long options, values given as the next argument, and a
    // positional file do not stop the updater option from being found.
    QTest::newRow("among the application's options")
        << QStringList{app, "--appcast", "http://127.0.0.1/feed.xml", "-l", "de", "--log=app=t",
                       "--suupdated=true", "video.mp4"}
        << false << QString() << true << false << true;
    // An option the parser does not know does not end the search for later updater options.
    QTest::newRow("after an unknown option")
        << QStringList{app, "--bogus", "--suinstall=/opt/app"} << true << "/opt/app" << false
        << false << false;
    // A bare --suinstall as the last argument has no value to take, so install is off and the
    // directory stays null.
    QTest::newRow("install without value")
        << QStringList{app, "--suinstall"} << false << QString() << true << false << false;
    // An empty value also counts as no install, while the no-launch option beside it is still
    // read.
    QTest::newRow("install with empty value")
        << QStringList{app, "--suinstall=", "--sunolaunch=true"} << false << QString() << true
        << true << false;
    // Only the two-dash form with the exact lower-case name is recognised.
    QTest::newRow("single dash is not the option")
        << QStringList{app, "-suinstall=/opt/app"} << false << QString() << true << false << false;
    QTest::newRow("option name in another case")
        << QStringList{app, "--SUINSTALL=/opt/app"} << false << QString() << true << false << false;
}

void TestParameters::readsTheUpdaterOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, isInstall);
    QFETCH(QString, installDirectory);
    QFETCH(bool, directoryIsNull);
    QFETCH(bool, isNoLaunch);
    QFETCH(bool, isUpdated);

    const SoftwareUpdate::Parameters parameters(arguments);
    QCOMPARE(parameters.isInstall(), isInstall);
    QCOMPARE(parameters.installDirectory(), installDirectory);
    // Checked on its own because a null and an empty QString compare equal, so the comparison
    // above cannot tell them apart.
    QCOMPARE(parameters.installDirectory().isNull(), directoryIsNull);
    QCOMPARE(parameters.isNoLaunch(), isNoLaunch);
    QCOMPARE(parameters.isUpdated(), isUpdated);
}

void TestParameters::namesTheOptions()
{
    // The install command and the relaunch command are built from these names.
    const SoftwareUpdate::Parameters parameters(
        {"app", "--" + SoftwareUpdate::Parameters::installOptionName() + "=/x",
         "--" + SoftwareUpdate::Parameters::noLaunchOptionName() + "=true",
         "--" + SoftwareUpdate::Parameters::updatedOptionName() + "=true"});
    // Each built option name round-trips through the parser.
    QVERIFY(parameters.isInstall());
    QVERIFY(parameters.isNoLaunch());
    QVERIFY(parameters.isUpdated());
}

// No widgets are needed, so the test runs with a QCoreApplication only.
QTEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"
