// Installer mode run as the updater's install command runs it: a process of its own,
// started from the unpacked update's folder.
#include "softwareupdate/installer.h"

#include "installertesting.h"
#include "softwareupdate/handoff.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using SoftwareUpdate::HandOff;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a script that never starts
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

} // namespace
using namespace InstallerTesting;

class TestInstallerHarness : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installsInItsOwnProcess_data();
    void installsInItsOwnProcess();

private:
    std::unique_ptr<QTemporaryDir> mWork;
    // Apart from mWork, whose listing tells whether the installer left anything behind.
    std::unique_ptr<QTemporaryDir> mMarkerDir;
    QString mSource;
    QString mTarget;
    QString mScript;
    QString mMarker;
};

void TestInstallerHarness::initTestCase()
{
    // The harness's names: both look for the hand-off record in the same data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateInstaller"));
}

void TestInstallerHarness::init()
{
    mWork = std::make_unique<QTemporaryDir>();
    QVERIFY(mWork->isValid());
    mSource = mWork->filePath("update/quillsonvex");
    mTarget = mWork->filePath("app");
    mMarkerDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mMarkerDir->isValid());
    mMarker = mMarkerDir->filePath("relaunched");
    const QFileInfo harness(QStringLiteral(INSTALLER_HARNESS));
    mScript = harness.baseName() + ".sh";
    QVERIFY(QDir().mkpath(mSource));
    QVERIFY(QFile::copy(harness.absoluteFilePath(), mSource + "/" + harness.fileName()));
    QVERIFY(writeFile(mSource + "/" + mScript, recorderScript(mMarker, "new")));
    QVERIFY(writeFile(mSource + "/share/new.txt", "new"));
    QVERIFY(writeFile(mTarget + "/" + mScript, recorderScript(mMarker, "old")));
    QVERIFY(writeFile(mTarget + "/old.txt", "old"));
}

void TestInstallerHarness::cleanup()
{
    QFile::remove(HandOff::recordPath());
    mWork.reset();
    mMarkerDir.reset();
}

void TestInstallerHarness::installsInItsOwnProcess_data()
{
    QTest::addColumn<bool>("handedOff");
    QTest::addColumn<bool>("noLaunch");
    QTest::addColumn<bool>("unreadableFile");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("installed and started again") << true << false << false << 0;
    QTest::newRow("installed, not started") << true << true << false << 0;
    QTest::newRow("bare suinstall")
        << false << false << false << 10 + int(SoftwareUpdate::Installer::HandOffError);
    QTest::newRow("unreadable file in the update")
        << true << false << true << 10 + int(SoftwareUpdate::Installer::CopyDirectoryError);
}

void TestInstallerHarness::installsInItsOwnProcess()
{
    QFETCH(bool, handedOff);
    QFETCH(bool, noLaunch);
    QFETCH(bool, unreadableFile);
    QFETCH(int, exitCode);

    if (unreadableFile)
        QVERIFY(makeSocket(mSource + "/share/socket"));
    if (handedOff)
        QVERIFY(HandOff::write(mSource, mTarget));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);

    QProcess installer;
    installer.setProgram(mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName());
    QStringList arguments{"--suinstall=" + mTarget};
    if (noLaunch)
        arguments << "--sunolaunch=true";
    installer.setArguments(arguments);
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start();
    QVERIFY(installer.waitForFinished(60000));
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(installer.exitCode(), exitCode);

    const bool installed = exitCode == 0;
    QCOMPARE(snapshot(mTarget), installed ? newCopy : oldCopy);
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "update"}));
    if (installed && !noLaunch) {
        QVERIFY(QTest::qWaitFor([this] { return QFileInfo::exists(mMarker); }, EventTimeout));
        QFile marker(mMarker);
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(marker.readAll()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{mTarget + "/" + mScript, "--suupdated=true"}));
    } else {
        // A relaunch would have been started before the process ended.
        QTest::qWait(500);
        QVERIFY(!QFileInfo::exists(mMarker));
    }
}

QTEST_GUILESS_MAIN(TestInstallerHarness)
#include "tst_installerharness.moc"
