/*
 * Runs Installer in its install mode: the command line names an installation with --suinstall, and
 * the folder set through ApplicationFolder holds the unpacked update. Each test builds, under a
 * fresh temporary folder, an update and an installation whose start scripts record 'new' or 'old'
 * into a shared marker file. It then writes a HandOff record linking the two, calls install and
 * waits, bounded, for quitRequested. Results are read three ways: the signal order captured by
 * InstallerLog, text snapshots of the folders, and the event action and label of each analytics
 * hit kept by a RecordingSender. Cases cover hand-off checks, copy failure, modes under a umask,
 * links, removal of leftover working folders and the moment the start script runs.
 */
#include "softwareupdate/installer.h"

#include "feedback/analytics.h"
#include "feedback/tests/feedbacktesting.h"
#include "installertesting.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/extract/lzma_decode.h"
#include "softwareupdate/extract/minizip_unzip.h"
#include "softwareupdate/extract/tests/archive_test_support.h"
#include "softwareupdate/handoff.h"
#include "softwareupdate/parameters.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QUuid>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using SoftwareUpdate::HandOff;
using SoftwareUpdate::Installer;
using namespace InstallerTesting;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: an installer that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Keeps signal names in the order they were emitted. A failure is logged with its error as a
// number, so rows can compare it as an int.
struct InstallerLog
{
    explicit InstallerLog(Installer *installer)
    {
        QObject::connect(installer, &Installer::started, [this] { names << "started"; });
        QObject::connect(installer, &Installer::completed, [this] { names << "completed"; });
        QObject::connect(installer, &Installer::failed, [this](Installer::Error error) {
            names << QStringLiteral("failed %1").arg(int(error));
        });
        QObject::connect(installer, &Installer::quitRequested,
                         [this] { names << "quitRequested"; });
    }
    QStringList names;
};

} // namespace

class TestInstaller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void handOffDecides_data();
    void handOffDecides();
    void withoutInstallOptionOnlyQuits();
    void failedCopyKeepsOldCopy();
    void installationNamedThroughLink();
    void installedCopyIsNoMoreOpenThanTheUmask_data();
    void installedCopyIsNoMoreOpenThanTheUmask();
    void hiddenFileIsMaskedAndLinksAreNot();
    void linksLeadIntoTheInstalledCopy_data();
    void linksLeadIntoTheInstalledCopy();
    void leftoversOfInterruptedInstallsGo();
    void foldersOfTheUpdateNamedAsLeftoversStay();
    void shellBehaviorChoosesTheMoment_data();
    void shellBehaviorChoosesTheMoment();
    void refusedInstallStartsTheInstalledVersion_data();
    void refusedInstallStartsTheInstalledVersion();

private:
    // Runs install with "--suinstall=<target>" and waits, bounded, for quitRequested.
    QStringList runInstall(const QString &target);
    [[nodiscard]] QStringList eventActions() const;

    // A new temporary folder for each test, removed in cleanup.
    std::unique_ptr<QTemporaryDir> mWork;
    QString mSource;
    QString mTarget;
    QSharedPointer<Feedback::Analytics> mAnalytics;
    // Shared with mAnalytics. It keeps every hit, so eventActions can read them back.
    std::shared_ptr<FeedbackTesting::RecordingSender> mSender;
};

void TestInstaller::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateInstallerMode"));
    // Makes Installer::Error known to the meta-type system under this name, which queued delivery
    // of that type needs.
    qRegisterMetaType<Installer::Error>("Installer::Error");
}

void TestInstaller::init()
{
    // Layout: the update under update/quillsonvex, the installation under app, and the marker that
    // both start scripts write to, beside them.
    mWork = std::make_unique<QTemporaryDir>();
    QVERIFY(mWork->isValid());
    mSource = mWork->filePath("update/quillsonvex");
    mTarget = mWork->filePath("app");
    const QString script = Installer::startScriptName();
    // The two scripts differ only in the word they record, so the marker tells which copy started.
    QVERIFY(writeFile(mSource + "/" + script, recorderScript(mWork->filePath("marker"), "new")));
    QVERIFY(writeFile(mSource + "/lib/new.txt", "new"));
    QVERIFY(writeFile(mTarget + "/" + script, recorderScript(mWork->filePath("marker"), "old")));
    // Replaced by the update's file of that name.
    QVERIFY(writeFile(mTarget + "/lib/new.txt", "old"));
    // The installer copies from this folder, so it names the update.
    SoftwareUpdate::ApplicationFolder::setPath(mSource);
    mSender = std::make_shared<FeedbackTesting::RecordingSender>();
    mAnalytics = Feedback::Analytics::create(mSender, "UA-00000000-0", "client", "Quill Sonvex",
                                             "1.0", QStringList{"https://127.0.0.1:1/collect"});
}

void TestInstaller::cleanup()
{
    // Waits, bounded, for work still on the global pool before the analytics and folders it may
    // touch are dropped.
    QThreadPool::globalInstance()->waitForDone(EventTimeout);
    mAnalytics.reset();
    // Removes any hand-off record a test left behind, so the next test can't pick it up.
    QFile::remove(HandOff::recordPath());
    // Cleared so the fixture's folder isn't named after it is removed.
    SoftwareUpdate::ApplicationFolder::setPath(QString());
    mWork.reset();
}

QStringList TestInstaller::runInstall(const QString &target)
{
    // Arguments as the application would receive them; the --suinstall value names the
    // installation.
    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(
        QStringList{"quillsonvex", "--suinstall=" + target});
    Installer installer(parameters, "uuid");
    installer.setCopyDelay(std::chrono::milliseconds(0));
    InstallerLog log(&installer);
    installer.install();
    // On timeout a marker entry is added, so the comparison fails with a readable list instead of
    // hanging.
    if (!QTest::qWaitFor([&log] { return log.names.contains("quitRequested"); }, EventTimeout))
        log.names << "<no quitRequested>";
    return log.names;
}

QStringList TestInstaller::eventActions() const
{
    QStringList actions;
    // Flattens each hit's query pairs in order, keeping only the event action 'ea' and the label
    // 'el'. One failure therefore yields 'Failed' followed by its label.
    for (const auto &hit : mSender->queries()) {
        for (const auto &item : hit) {
            if (item.first == "ea" || item.first == "el")
                actions << item.second;
        }
    }
    return actions;
}

void TestInstaller::handOffDecides_data()
{
    QTest::addColumn<QString>("recordSource");
    QTest::addColumn<QString>("recordTarget");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("targetScript");
    QTest::addColumn<bool>("installs");
    // When it does not install: the error it fails with.
    QTest::addColumn<int>("error");

    // Each row differs from the valid first row in one respect. An invalid record ends in
    // HandOffError and leaves the installation as it was.
    const int noHandOff = int(Installer::HandOffError);
    // recordSource and recordTarget are folder names under the work folder. An empty source means
    // no record is written.
    QTest::newRow("named by the updater") << "update/quillsonvex"
                                          << "app" << 0 << 0600 << false << true << true << 0;
    // Nine minutes is accepted and eleven is not, so the age limit lies between the two.
    QTest::newRow("nine minutes old") << "update/quillsonvex"
                                      << "app" << 9 * 60 << 0600 << false << true << true << 0;
    QTest::newRow("no record") << ""
                               << "" << 0 << 0600 << false << true << false << noHandOff;
    QTest::newRow("another installation")
        << "update/quillsonvex"
        << "update" << 0 << 0600 << false << true << false << noHandOff;
    QTest::newRow("another update") << "update"
                                    << "app" << 0 << 0600 << false << true << false << noHandOff;
    QTest::newRow("eleven minutes old")
        << "update/quillsonvex"
        << "app" << 11 * 60 << 0600 << false << true << false << noHandOff;
    // A modification time an hour in the future is refused as well.
    QTest::newRow("written in the future")
        << "update/quillsonvex"
        << "app" << -3600 << 0600 << false << true << false << noHandOff;
    // Mode 0644, which lets others read the record, is refused, while 0600 passes.
    QTest::newRow("others may read it")
        << "update/quillsonvex"
        << "app" << 0 << 0644 << false << true << false << noHandOff;
    // A record reached through a symlink is refused, even when the file behind it is valid.
    QTest::newRow("a link to a record")
        << "update/quillsonvex"
        << "app" << 0 << 0600 << true << true << false << noHandOff;
    // Handed off, but not an installation of this application: refused, with its cause.
    QTest::newRow("no start script in the installation")
        << "update/quillsonvex"
        << "app" << 0 << 0600 << false << false << false << int(Installer::RefusedError);
}

void TestInstaller::handOffDecides()
{
    QFETCH(QString, recordSource);
    QFETCH(QString, recordTarget);
    QFETCH(int, ageSeconds);
    QFETCH(int, mode);
    QFETCH(bool, linked);
    QFETCH(bool, targetScript);
    QFETCH(bool, installs);
    QFETCH(int, error);

    // Without its start script, the target doesn't look like an installation of this application.
    if (!targetScript)
        QVERIFY(QFile::remove(mTarget + "/" + Installer::startScriptName()));
    const QString record = HandOff::recordPath();
    QFile::remove(record);
    if (!recordSource.isEmpty()) {
        QVERIFY(HandOff::write(mWork->filePath(recordSource), mWork->filePath(recordTarget)));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Sets the record's modification time ageSeconds in the past: 660 gives eleven minutes
        // ago, and -3600 gives one hour ahead.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
        file.close();
        // chmod after writing, so the mode under test is exactly the row's, whatever write
        // created.
        QVERIFY(::chmod(QFile::encodeName(record).constData(), mode_t(mode)) == 0);
        if (linked) {
            // Moves the real record aside and puts a symlink in its place, so the content stays
            // valid and only the link differs.
            QVERIFY(QFile::rename(record, record + ".real"));
            QVERIFY(QFile::link(record + ".real", record));
        }
    }
    const QStringList before = snapshot(mTarget);

    const QStringList names = runInstall(mTarget);

    // In every row, whether accepted or not, the record is consumed and gone afterwards.
    QVERIFY(!QFileInfo(record).isFile());
    if (installs) {
        QCOMPARE(names, (QStringList{"started", "completed", "quitRequested"}));
        // On success, the installation holds exactly the update's files.
        QCOMPARE(snapshot(mTarget), snapshot(mSource));
        QCOMPARE(eventActions(), (QStringList{"Started", "Completed"}));
    } else {
        // A refusal emits no started. The analytics label ends with the same number as the failed
        // signal.
        QCOMPARE(names, (QStringList{QStringLiteral("failed %1").arg(error), "quitRequested"}));
        QCOMPARE(snapshot(mTarget), before);
        QCOMPARE(eventActions(),
                 (QStringList{"Started", "Failed",
                              QStringLiteral("SoftwareUpdate::Installer: failed, code: %1")
                                  .arg(error)}));
    }
    // Nothing is left beside the installation.
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "update"}));
}

void TestInstaller::withoutInstallOptionOnlyQuits()
{
    // An empty --suinstall value names no installation.
    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(
        QStringList{"quillsonvex", "--suinstall="});
    Installer installer(parameters, "uuid");
    InstallerLog log(&installer);
    installer.install();
    // Only quitRequested is emitted, though analytics still records a start and a failure with its
    // own label.
    QCOMPARE(log.names, QStringList{"quitRequested"});
    QCOMPARE(eventActions(),
             (QStringList{"Started", "Failed",
                          "SoftwareUpdate::Installer: no install parameter, quiting"}));
}

void TestInstaller::failedCopyKeepsOldCopy()
{
    // A socket in the update makes the copy fail with CopyDirectoryError.
    QVERIFY(makeSocket(mSource + "/lib/socket"));
    QVERIFY(HandOff::write(mSource, mTarget));
    const QStringList before = snapshot(mTarget);

    const QStringList names = runInstall(mTarget);

    QCOMPARE(
        names,
        (QStringList{"started", QStringLiteral("failed %1").arg(int(Installer::CopyDirectoryError)),
                     "quitRequested"}));
    // The failed copy leaves the old installation untouched and no working folder beside it.
    QCOMPARE(snapshot(mTarget), before);
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "update"}));
    QCOMPARE(eventActions(),
             (QStringList{"Started", "Failed", "SoftwareUpdate::Installer: failed, code: 2"}));
}

void TestInstaller::installationNamedThroughLink()
{
    // The installation is named through a symlink placed in the update folder.
    const QString link = mWork->filePath("update/current");
    QVERIFY(QFile::link(mTarget, link));
    QVERIFY(HandOff::write(mSource, link));

    QCOMPARE(runInstall(link), (QStringList{"started", "completed", "quitRequested"}));
    // The folder behind the link was replaced, not the link.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(snapshot(mTarget), snapshot(mSource));
}

void TestInstaller::installedCopyIsNoMoreOpenThanTheUmask_data()
{
    QTest::addColumn<QString>("packer");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("script");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("folder");

    // Left open by whatever unpacked it (an earlier version wrote 0666 for files without a
    // mode): the script 0777, the text 0666, the folder 0777.
    QTest::newRow("open update, umask 022") << "" << 022 << 0755 << 0644 << 0755;
    QTest::newRow("open update, umask 077") << "" << 077 << 0700 << 0600 << 0700;
    // Folders made while the copy fills them stay open to it.
    QTest::newRow("open update, umask 0222") << "" << 0222 << 0555 << 0444 << 0555;
    // Unpacked here from entries without a Unix mode.
    QTest::newRow("7zz -mtr=off, umask 022") << "7zz" << 022 << 0644 << 0644 << 0755;
    QTest::newRow("7zz -mtr=off, umask 077") << "7zz" << 077 << 0600 << 0600 << 0700;
    QTest::newRow("zip by MS-DOS, umask 022") << "msdos" << 022 << 0644 << 0644 << 0755;
    QTest::newRow("zip by MS-DOS, umask 077") << "msdos" << 077 << 0600 << 0600 << 0700;
}

void TestInstaller::installedCopyIsNoMoreOpenThanTheUmask()
{
    QFETCH(QString, packer);
    QFETCH(int, umask);
    QFETCH(int, script);
    QFETCH(int, text);
    QFETCH(int, folder);

    const QString scriptName = Installer::startScriptName();
    const auto setMode = [](const QString &path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    // The source is opened fully: 0777 for the script and the folder, 0666 for the text file.
    QVERIFY(setMode(mSource + "/" + scriptName, 0777));
    QVERIFY(setMode(mSource + "/lib/new.txt", 0666));
    QVERIFY(setMode(mSource + "/lib", 0777));
    // The umask is in force for both the unpacking below and the install.
    const archive_test::umask_scope mask{mode_t(umask)};
    // With a packer, the update is rebuilt from an archive whose entries carry no Unix mode, so
    // the unpacker decides the modes.
    if (!packer.isEmpty()) {
        const std::string source = QFile::encodeName(mSource).toStdString();
        const std::string archive = QFile::encodeName(mWork->filePath("update.archive")).toStdString();
        if (packer == "7zz")
            archive_test::run_tool({"7zz", "a", "-bd", "-t7z", "-mtr=off", archive, "."}, source);
        else
            archive_test::pack_msdos_zip(archive, source);
        // The update is removed, then unpacked again into the same path, and the archive is
        // deleted so it isn't copied.
        QVERIFY(QDir(mSource).removeRecursively());
        archive_test::recording_delegate delegate;
        QCOMPARE(packer == "7zz" ? vantel::lzmacxx::decode(delegate, archive, source)
                                 : vantel::minizipcxx::unzip(delegate, archive, source),
                 0);
        QVERIFY(QFile::remove(mWork->filePath("update.archive")));
    }
    QVERIFY(HandOff::write(mSource, mTarget));

    QCOMPARE(runInstall(mTarget), (QStringList{"started", "completed", "quitRequested"}));

    // lstat reads a link's own mode. Masking with 07777 keeps the permission, setuid, setgid and
    // sticky bits and drops the file type.
    const auto modeOf = [this](const QString &name) {
        struct stat info {};
        ::lstat(QFile::encodeName(mTarget + "/" + name).constData(), &info);
        return int(info.st_mode & 07777);
    };
    // Worked: 0777 & ~022 = 0755 and 0666 & ~077 = 0600. Entries with no mode come out as 0644
    // files, so even the script isn't executable, and as 0755 folders under 022.
    QCOMPARE(modeOf(scriptName), script);
    QCOMPARE(modeOf("lib/new.txt"), text);
    QCOMPARE(modeOf("lib"), folder);
    // Besides the modes, the content must still match the update.
    QCOMPARE(snapshot(mTarget), snapshot(mSource));
}

void TestInstaller::hiddenFileIsMaskedAndLinksAreNot()
{
    // Left open by whatever unpacked it, beside a link to a file that is not the update's.
    QVERIFY(writeFile(mSource + "/.hidden", "hidden", QFileDevice::Permissions(0x6666)));
    QVERIFY(writeFile(mWork->filePath("outside.txt"), "outside", QFileDevice::Permissions(0x6666)));
    // lib/outside leads out of the update, and lib/hidden is a relative link back to .hidden.
    QVERIFY(QFile::link(mWork->filePath("outside.txt"), mSource + "/lib/outside"));
    QVERIFY(QFile::link("../.hidden", mSource + "/lib/hidden"));
    QVERIFY(HandOff::write(mSource, mTarget));
    // With umask 022, an open 0666 file masks to 0644.
    const archive_test::umask_scope mask{022};
    const auto modeOf = [](const QString &path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0
            ? int(info.st_mode & 07777)
            : -1;
    };
    // Each file as the copy holds it open, and the folder around it then.
    QMutex seenLock;
    QStringList seen;
    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(
        QStringList{"quillsonvex", "--suinstall=" + mTarget});
    Installer installer(parameters, "uuid");
    installer.setCopyDelay(std::chrono::milliseconds(0));
    // Called for each file the copy holds open, together with its staging folder. It records the
    // name, the folder's mode and the file's mode in octal. The expected list holds only the three
    // regular files, so links get no call.
    installer.setCopyObserver([&](const QString &staging, const QString &file) {
        const QMutexLocker locker(&seenLock);
        seen << QStringLiteral("%1 %2 %3")
                    .arg(QFileInfo(file).fileName())
                    .arg(modeOf(staging), 0, 8)
                    .arg(modeOf(file), 0, 8);
    });
    InstallerLog log(&installer);
    installer.install();
    QVERIFY(QTest::qWaitFor([&log] { return log.names.contains("quitRequested"); }, EventTimeout));
    QCOMPARE(log.names, (QStringList{"started", "completed", "quitRequested"}));

    // Both lists are sorted, so the order of the calls doesn't matter.
    seen.sort();
    // The staging folder is 0700 while files are written, and .hidden is already masked to 0666 &
    // ~022 = 0644 when seen.
    QStringList expected{".hidden 700 644", Installer::startScriptName() + " 700 600",
                         "new.txt 700 600"};
    expected.sort();
    QCOMPARE(seen, expected);
    QCOMPARE(modeOf(mTarget + "/.hidden"), 0644);
    // The file behind the outside link keeps 0666, so no masking is done through a link.
    QCOMPARE(modeOf(mWork->filePath("outside.txt")), 0666);
    // Both links are copied as links.
    QVERIFY(QFileInfo(mTarget + "/lib/outside").isSymLink());
    QVERIFY(QFileInfo(mTarget + "/lib/hidden").isSymLink());
    QCOMPARE(snapshot(mTarget), snapshot(mSource));
}

void TestInstaller::linksLeadIntoTheInstalledCopy_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("text");
    // Where it leads in the installation; empty for the installation itself.
    QTest::addColumn<QString>("leadsTo");

    // Each link's text is relative. leadsTo is where it must resolve inside the installation; for
    // example bin/app -> ../lib/app resolves to app/lib/app.
    QTest::newRow("sub/up -> ../x") << "sub/up"
                                    << "../x"
                                    << "x";
    QTest::newRow("bin/app -> ../lib/app") << "bin/app"
                                           << "../lib/app"
                                           << "lib/app";
    QTest::newRow("self -> .") << "self"
                               << "."
                               << "";
    QTest::newRow("bin/up -> ..") << "bin/up"
                                  << ".."
                                  << "";
    QTest::newRow("a sibling folder") << "share/lib"
                                      << "../lib"
                                      << "lib";
    // A bare name resolves in the link's own folder: lib/again -> app becomes lib/app.
    QTest::newRow("into its own folder") << "lib/again"
                                         << "app"
                                         << "lib/app";
}

void TestInstaller::linksLeadIntoTheInstalledCopy()
{
    QFETCH(QString, link);
    QFETCH(QString, text);
    QFETCH(QString, leadsTo);

    QVERIFY(writeFile(mSource + "/x", "x"));
    QVERIFY(writeFile(mSource + "/lib/app", "app"));
    QVERIFY(QDir().mkpath(mSource + "/sub"));
    QVERIFY(QDir().mkpath(mSource + "/bin"));
    QVERIFY(QDir().mkpath(mSource + "/share"));
    QVERIFY(QFile::link(text, mSource + "/" + link));
    QVERIFY(HandOff::write(mSource, mTarget));

    QCOMPARE(runInstall(mTarget), (QStringList{"started", "completed", "quitRequested"}));
    // What the updated application's next quit does with the unpacked update.
    QVERIFY(QDir(mWork->filePath("update")).removeRecursively());

    const QString installed = mTarget + "/" + link;
    QVERIFY(QFileInfo(installed).isSymLink());
    // The link is resolved after the update is gone, so it must lead into the installed copy and
    // not back to the update.
    const QString resolved = QFileInfo(installed).canonicalFilePath();
    // An empty canonical path means the link leads nowhere.
    QVERIFY2(!resolved.isEmpty(), qPrintable(installed + " leads nowhere"));
    QCOMPARE(resolved, QFileInfo(mTarget + "/" + leadsTo).canonicalFilePath());
}

void TestInstaller::leftoversOfInterruptedInstallsGo()
{
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    const QDir work(mWork->path());
    QVERIFY(writeFile(work.filePath("outside/keep.txt"), "keep"));
    // A copy cut short, an old copy parked by the two-rename swap, one replacing in place, and
    // one holding a link out.
    const QString cutShort = ".app.update-" + uuid();
    const QString parked = ".app.update-" + uuid() + ".previous";
    const QString inPlace = ".app.update-" + uuid();
    const QString linkingOut = ".app.update-" + uuid();
    // A copy cut short beside the installation still holding a partial file.
    QVERIFY(writeFile(work.filePath(cutShort + "/lib/part.bin"), "part"));
    QVERIFY(writeFile(work.filePath(parked + "/old.txt"), "old"));
    const QStringList oldCopy = snapshot(mTarget);
    // inPlace lies inside the installation itself, with a copy folder and an old folder.
    QVERIFY(writeFile(mTarget + "/" + inPlace + "/copy/lib/new.txt", "new"));
    QVERIFY(QDir().mkpath(mTarget + "/" + inPlace + "/old"));
    QVERIFY(QDir().mkpath(work.filePath(linkingOut)));
    // The link out must be removed as a link, and outside/keep.txt must survive.
    QVERIFY(QFile::link(work.filePath("outside"), work.filePath(linkingOut + "/out")));
    // Not ours to remove: other names, a link named like a leftover, another account's.
    // The user's, named as leftovers are but for a line break at the end.
    QStringList kept{".app.update-notauuid", ".other.update-" + uuid(),
                     "app.update-" + uuid(), ".app.update-" + uuid().toUpper(),
                     ".app.update-" + uuid() + "\n", ".app.update-" + uuid() + ".previous\n"};
    // Each kept name gets a mine.txt, which is checked afterwards to be intact.
    for (const QString &name : kept)
        QVERIFY(writeFile(work.filePath(name + "/mine.txt"), "mine"));
    const QString linked = ".app.update-" + uuid();
    // A symlink named like a leftover and leading to outside is also kept.
    QVERIFY(QFile::link(work.filePath("outside"), work.filePath(linked)));
    kept << linked;
    // Changing a folder's owner needs root, so this case runs only as root.
    if (::geteuid() == 0) {
        const QString others = ".app.update-" + uuid();
        QVERIFY(writeFile(work.filePath(others + "/mine.txt"), "mine"));
        QVERIFY(::chown(QFile::encodeName(work.filePath(others)).constData(), 65534, 65534) == 0);
        kept << others;
    }
    QVERIFY(HandOff::write(mSource, mTarget));

    QCOMPARE(runInstall(mTarget), (QStringList{"started", "completed", "quitRequested"}));

    kept << "app"
         << "outside"
         << "update";
    kept.sort();
    // System adds special entries such as broken links to the listing, so nothing escapes the
    // comparison.
    QStringList left = work.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot);
    left.sort();
    // Joined with spaces, so a mismatch prints both lists whole, with any trailing line breaks in
    // names.
    QCOMPARE(left.join(' '), kept.join(' '));
    // The in-place leftover, created after oldCopy was taken, is expected to be gone along with
    // the old files that the update replaced.
    QCOMPARE(snapshot(mTarget), updated(oldCopy, snapshot(mSource)));
    QCOMPARE(snapshot(work.filePath("outside")), QStringList{"keep.txt=keep"});
    // Each kept entry named like a leftover is either a link or still holds only its mine.txt.
    for (const QString &name : kept.filter(".update-"))
        QVERIFY2(QFileInfo(work.filePath(name)).isSymLink()
                     || snapshot(work.filePath(name)) == QStringList{"mine.txt=mine"},
                 qPrintable(name));
}

void TestInstaller::foldersOfTheUpdateNamedAsLeftoversStay()
{
    // Installed by an earlier update, named as an install's own folders are.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // These folders ship in the update, so the first install puts them in the installation.
    QVERIFY(writeFile(mSource + "/.app.update-" + uuid + "/readme.txt", "readme"));
    QVERIFY(writeFile(mSource + "/.app.update-" + uuid + "/old/notes.txt", "notes"));
    QVERIFY(writeFile(mSource + "/.app.update-" + uuid + ".previous/readme.txt", "readme"));
    QVERIFY(HandOff::write(mSource, mTarget));
    QCOMPARE(runInstall(mTarget), (QStringList{"started", "completed", "quitRequested"}));
    const QStringList installed = snapshot(mTarget);
    QCOMPARE(installed, snapshot(mSource));

    // A later update that fails leaves the installation whole, those folders in it.
    QVERIFY(makeSocket(mSource + "/lib/socket"));
    QVERIFY(HandOff::write(mSource, mTarget));
    QCOMPARE(
        runInstall(mTarget),
        (QStringList{"started", QStringLiteral("failed %1").arg(int(Installer::CopyDirectoryError)),
                     "quitRequested"}));
    QCOMPARE(snapshot(mTarget), installed);
}

void TestInstaller::shellBehaviorChoosesTheMoment_data()
{
    QTest::addColumn<int>("behavior");
    QTest::addColumn<bool>("startsAtQuit");
    QTest::addColumn<bool>("startsAtDestruction");

    // With CallOnQuit the script starts when the event loop quits. With CallOnDestructor it starts
    // only when the Installer is destroyed.
    QTest::newRow("at quit") << int(Installer::CallOnQuit) << true << false;
    QTest::newRow("from the destructor") << int(Installer::CallOnDestructor) << false << true;
}

void TestInstaller::shellBehaviorChoosesTheMoment()
{
    QFETCH(int, behavior);
    QFETCH(bool, startsAtQuit);
    QFETCH(bool, startsAtDestruction);

    QVERIFY(HandOff::write(mSource, mTarget));
    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(
        QStringList{"quillsonvex", "--suinstall=" + mTarget});
    // Held in a unique_ptr so the test chooses when the destructor runs.
    auto installer = std::make_unique<Installer>(parameters, "uuid");
    // CallOnQuit is the default before any set.
    QCOMPARE(installer->shellBehavior(), Installer::CallOnQuit);
    installer->setShellBehavior(Installer::ShellBehavior(behavior));
    installer->setCopyDelay(std::chrono::milliseconds(0));
    InstallerLog log(installer.get());
    installer->install();
    QVERIFY(QTest::qWaitFor([&log] { return log.names.contains("quitRequested"); }, EventTimeout));
    QCOMPARE(log.names, (QStringList{"started", "completed", "quitRequested"}));

    // The installed copy's script, started again with the "updated" option.
    const QString marker = mWork->filePath("marker");
    // A quit posted before exec makes the event loop run once and return, which is the quit that
    // CallOnQuit waits for.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // The marker must appear in time when a start at quit is expected, and must stay absent for
    // 500 ms otherwise.
    QCOMPARE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); },
                             startsAtQuit ? EventTimeout : 500),
             startsAtQuit);
    // Removing the marker lets the next check see only a start made by the destructor.
    QVERIFY(!startsAtQuit || QFile::remove(marker));
    // Destroying the installer is the moment CallOnDestructor starts the script.
    installer.reset();
    QCOMPARE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); },
                             startsAtDestruction ? EventTimeout : 500),
             startsAtDestruction);
    QCOMPARE(log.names.filter("failed"), QStringList());
}

void TestInstaller::refusedInstallStartsTheInstalledVersion_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("cause");

    // Each cause is a substring expected in the failure description.
    QTest::newRow("an update holding a working folder")
        << "shipped" << ".app.update-0f0e0d0c-0b0a-4909-8807-060504030201, named and laid out";
    QTest::newRow("an update without the start script")
        << "no script" << "quillsonvex holds no " + Installer::startScriptName();
    QTest::newRow("an update inside the installation") << "inside" << "overlap";
    QTest::newRow("an earlier install that cannot be finished")
        << "unfinished" << "can't finish what an earlier install left";
}

void TestInstaller::refusedInstallStartsTheInstalledVersion()
{
    QFETCH(QString, refused);
    QFETCH(QString, cause);

    // A fixed working-folder name inside the installation, so the shipped case can put a folder of
    // that same name in the update.
    const QString work = mTarget + "/.app.update-0f0e0d0c-0b0a-4909-8807-060504030201";
    QString source = mSource;
    if (refused == "shipped") {
        // The update ships a folder named and laid out like that working folder.
        QVERIFY(writeFile(mSource + "/" + QFileInfo(work).fileName() + "/journal", "1 78\n"));
        QVERIFY(writeFile(mSource + "/" + QFileInfo(work).fileName() + "/new/x", "x"));
    } else if (refused == "no script") {
        QVERIFY(QFile::remove(mSource + "/" + Installer::startScriptName()));
    } else if (refused == "inside") {
        // The update is copied inside the installation and the application folder is pointed at
        // it, so source and target overlap.
        source = mTarget + "/quillsonvex";
        QCOMPARE(QProcess::execute("cp", {"-a", mSource, source}), 0);
        SoftwareUpdate::ApplicationFolder::setPath(source);
    } else {
        // An earlier release's working folder, mended by name, whose place aside is taken.
        QVERIFY(writeFile(work + "/new/x", "x"));
        // With new and old subfolders, this folder looks like an install left unfinished.
        QVERIFY(QDir().mkpath(work + "/old"));
        QVERIFY(writeFile(work + ".set-aside/taken.txt", "taken"));
    }
    QVERIFY(HandOff::write(source, mTarget));
    const QStringList before = snapshot(mTarget);

    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(
        QStringList{"quillsonvex", "--suinstall=" + mTarget});
    auto installer = std::make_unique<Installer>(parameters, "uuid");
    installer->setCopyDelay(std::chrono::milliseconds(0));
    InstallerLog log(installer.get());
    QString description;
    // The failed signal's second argument carries the cause, which InstallerLog doesn't keep.
    connect(installer.get(), &Installer::failed, this,
            [&description](Installer::Error, const QString &why) { description = why; });
    installer->install();
    QVERIFY(QTest::qWaitFor([&log] { return log.names.contains("quitRequested"); }, EventTimeout));
    QCOMPARE(log.names, (QStringList{QStringLiteral("failed %1").arg(int(Installer::RefusedError)),
                                     "quitRequested"}));
    QVERIFY2(description.contains(cause), qPrintable(description));
    // A refused install changes nothing in the installation.
    QCOMPARE(snapshot(mTarget), before);

    // At quit, the installed version starts again, not as an updated one.
    const QString marker = mWork->filePath("marker");
    // The same single-pass quit triggers the start at quit.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, EventTimeout));
    QFile started(marker);
    QVERIFY(started.open(QIODevice::ReadOnly));
    // The marker must hold one line: the path of the installation's own script.
    QCOMPARE(QString::fromUtf8(started.readAll()).split('\n', Qt::SkipEmptyParts),
             QStringList{mTarget + "/" + Installer::startScriptName()});
    // filter keeps only the failure label, whose number is checked as written.
    QCOMPARE(eventActions().filter("failed, code"),
             QStringList{"SoftwareUpdate::Installer: failed, code: 5"});
}

QTEST_GUILESS_MAIN(TestInstaller)
#include "tst_installer.moc"
