// Installer mode run as the updater's install command runs it: a process of its own,
// started from the unpacked update's folder.
#include "softwareupdate/installer.h"

#include "installertesting.h"
#include "softwareupdate/handoff.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using SoftwareUpdate::HandOff;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a script that never starts
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// "nobody": the account the harness runs as where root would pass every permission.
constexpr uid_t OtherAccount = 65534;

// Gives `path` and everything below it, links themselves included, to `account`.
bool ownTree(const QString &path, uid_t account)
{
    bool ok = ::lchown(QFile::encodeName(path).constData(), account, account) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), account, account) == 0 && ok;
    return ok;
}

// The exit status of `program`, its output left out.
int quietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(EventTimeout) && process.exitStatus() == QProcess::NormalExit
        ? process.exitCode()
        : -1;
}

// The entries of `entries`, as snapshot lists them, without `folder` and what lies below it.
QStringList without(const QStringList &entries, const QString &folder)
{
    QStringList rest;
    for (const QString &entry : entries) {
        if (!entry.startsWith(folder + "=") && !entry.startsWith(folder + "/"))
            rest << entry;
    }
    return rest;
}

// `folder` and what lies below it, from `entries`, named as if moved to `aside`.
QStringList movedTo(const QStringList &entries, const QString &folder, const QString &aside)
{
    QStringList moved;
    for (const QString &entry : entries) {
        if (entry.startsWith(folder + "=") || entry.startsWith(folder + "/"))
            moved << aside + entry.mid(folder.size());
    }
    return moved;
}

// What cp -a keeps of an entry besides its contents: owner and group, mode, the modification
// time when `withTime`, and every extended attribute (its ACLs among them) with its value.
QStringList metadataOf(const QString &path, bool withTime)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return {"missing"};
    QStringList metadata{QStringLiteral("owner %1:%2").arg(info.st_uid).arg(info.st_gid),
                         QStringLiteral("mode %1").arg(info.st_mode & 07777, 0, 8)};
    if (withTime)
        metadata << QStringLiteral("modified %1.%2").arg(info.st_mtim.tv_sec).arg(
            info.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
    QByteArray names(4096, '\0');
    const ssize_t size = ::llistxattr(name.constData(), names.data(), size_t(names.size()));
    QStringList attributes;
    for (const QByteArray &attribute : names.left(int(qMax<ssize_t>(size, 0))).split('\0')) {
        if (attribute.isEmpty())
            continue;
        QByteArray value(4096, '\0');
        const ssize_t got = ::lgetxattr(name.constData(), attribute.constData(), value.data(),
                                        size_t(value.size()));
        attributes << attribute + " " + value.left(int(got)).toHex();
    }
    // In the order of their names: the file system keeps them in its own.
    attributes.sort();
    return metadata + attributes;
}

// A POSIX ACL as the kernel stores it in "system.posix_acl_access" or "..._default": each
// entry's tag, permissions and account, in order.
enum AclTag : quint16 { Owner = 0x01, Account = 0x02, Group = 0x04, Mask = 0x10, Others = 0x20 };

struct AclEntry
{
    AclTag tag;
    quint16 permissions;
    quint32 account;
};

QByteArray aclValue(std::initializer_list<AclEntry> entries)
{
    QByteArray value;
    QDataStream stream(&value, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << quint32(2);
    for (const AclEntry &entry : entries)
        stream << quint16(entry.tag) << entry.permissions << entry.account;
    return value;
}

bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(),
                       size_t(value.size()), 0)
        == 0;
}

// The same time, to the nanosecond, for the last access and modification of `path`.
bool setTimes(const QString &path, long nanoseconds)
{
    const struct timespec time
    {
        1000000000, nanoseconds
    };
    const struct timespec times[2]{time, time};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                       AT_SYMLINK_NOFOLLOW)
        == 0;
}

// The harness on a file system without an exchange: the library comes before a sanitizer's
// runtime.
QStringList noExchange()
{
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    return {QStringLiteral("LD_PRELOAD=" NO_EXCHANGE_LIBRARY),
            "ASAN_OPTIONS=" + sanitizer + (sanitizer.isEmpty() ? "" : ":")
                + "verify_asan_link_order=0"};
}

bool privateMountsHere()
{
    return ::geteuid() == 0
        && QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) == 0;
}

// Stopped by a signal (SIGSTOP), as the kernel shows it.
bool isStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && text.mid(end + 2, 1) == "T";
}

// What snapshot lists, but for the installer's working folders and those set aside.
QStringList withoutWorkFolders(const QStringList &entries)
{
    QStringList kept;
    for (const QString &entry : entries) {
        if (!entry.startsWith(".app.update-"))
            kept << entry;
    }
    return kept;
}

// The installer's mark for the folder `work`, as its journals begin.
QByteArray markOf(const QString &work)
{
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(work).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_INO | STATX_BTIME, &info)
        != 0)
        return {};
    const QByteArray birth = (info.stx_mask & STATX_BTIME)
        ? QByteArray::number(qlonglong(info.stx_btime.tv_sec)) + '.'
            + QByteArray::number(info.stx_btime.tv_nsec)
        : QByteArray("-");
    return "work " + QByteArray::number(info.stx_dev_major) + ':'
        + QByteArray::number(info.stx_dev_minor) + ' '
        + QByteArray::number(qulonglong(info.stx_ino)) + ' ' + birth;
}

qulonglong serialOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Rows `exchange`, `move` for an install in place killed before each of its five moves with an
// exchange, and without one before each move from `firstWithout` on (move 1 is the swap tried);
// `then` ends each row's name.
void addCutOffRows(int firstWithout, const char *then)
{
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<int>("move");
    for (int move = 1; move <= 5; ++move)
        QTest::addRow("killed before move %d%s", move, then) << true << move;
    for (int move = firstWithout; move <= 6; ++move)
        QTest::addRow("no exchange, killed before move %d%s", move, then) << false << move;
}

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
    void installsWhereverTheAccountMayWrite_data();
    void installsWhereverTheAccountMayWrite();
    void fullFileSystemKeepsTheOldCopy();
    void mountInsideLosesNothing_data();
    void mountInsideLosesNothing();
    void cutOffReplacementIsMended_data();
    void cutOffReplacementIsMended();
    void oldCopyDeeperThanTheOpenFileLimit();
    void reshapedFolderKeepsItsEntries_data();
    void reshapedFolderKeepsItsEntries();
    void anotherAccountsFileIsCopied();
    void fileSystemWithoutHardLinksInstalls();
    void keptFoldersKeepTheirMetadata_data();
    void keptFoldersKeepTheirMetadata();
    void copiedCutOffInstallationInstallsWhole_data();
    void copiedCutOffInstallationInstallsWhole();
    void folderShapedAsTheWorkingFolder_data();
    void folderShapedAsTheWorkingFolder();
    void earlierReleasesCutOffIsMended_data();
    void earlierReleasesCutOffIsMended();
    void untrustedJournalIsNotFollowed_data();
    void untrustedJournalIsNotFollowed();
    void startFinishesACutOffInstall_data();
    void startFinishesACutOffInstall();
    void oneInstallerAtATime_data();
    void oneInstallerAtATime();
    void powerLossKeepsWhatTheJournalNames_data();
    void powerLossKeepsWhatTheJournalNames();

private:
    // The relaunch the harness started: the installation's script, with the "updated" option
    // when `updated`.
    void checkRelaunch(bool updated);
    void checkNoRelaunch();
    // The harness installing the update over the installation mounted on itself, in a
    // namespace of its own, after `setUp` (shell commands run there first); `environment`
    // added to the harness's own.
    void runInPlace(QProcess &installer, const QString &setUp,
                    const QStringList &environment = {});
    // The harness installing the update over `target`, in the test's own namespace, without
    // the copy's wait; `environment` added to the harness's own. With `memoryFile`, the harness
    // writes there the most memory it held, in KiB.
    void runInstaller(QProcess &installer, const QString &target,
                      const QStringList &environment = {}, const QString &memoryFile = {});
    // The harness as a normal start of the application in `folder`.
    void runStart(QProcess &start, const QString &folder);
    // The installer killed before its `move`-th move, in place: the installation a mount point
    // with an exchange, or without one (the first move then is the swap tried).
    void cutOffInPlace(bool exchange, int move);

    // A working folder of the installation, named as the installer names it.
    [[nodiscard]] QString workFolder() const;

    // The data folder of the hand-off record, apart from mWork; the account's own when the
    // harness runs as another.
    QString mDataHome;
    QByteArray mSavedDataHome;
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
    mDataHome = mMarkerDir->filePath("data");
    mSavedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(mDataHome));
    const QFileInfo harness(QStringLiteral(INSTALLER_HARNESS));
    mScript = harness.baseName() + ".sh";
    QVERIFY(QDir().mkpath(mSource));
    QVERIFY(QFile::copy(harness.absoluteFilePath(), mSource + "/" + harness.fileName()));
    QVERIFY(writeFile(mSource + "/" + mScript, recorderScript(mMarker, "new")));
    QVERIFY(writeFile(mSource + "/share/new.txt", "new"));
    QVERIFY(writeFile(mTarget + "/" + mScript, recorderScript(mMarker, "old")));
    QVERIFY(writeFile(mTarget + "/old.txt", "old"));
    // The update's file of the same name replaces it; the user's own beside it stay.
    QVERIFY(writeFile(mTarget + "/share/new.txt", "old"));
    QVERIFY(writeFile(mTarget + "/share/presets/mine.preset", "mine"));
    QVERIFY(writeFile(mTarget + "/zz-my-notes.txt", "notes"));
}

void TestInstallerHarness::cleanup()
{
    QFile::remove(HandOff::recordPath());
    if (mSavedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", mSavedDataHome);
    if (mWork)
        QFile::setPermissions(mWork->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner);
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
    QCOMPARE(snapshot(mTarget), installed ? updated(oldCopy, newCopy) : oldCopy);
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "update"}));
    // After a failed copy the old version, intact, is started again.
    if (handedOff && !noLaunch)
        checkRelaunch(installed);
    else
        checkNoRelaunch();
}

void TestInstallerHarness::checkRelaunch(bool updated)
{
    QVERIFY(QTest::qWaitFor([this] { return QFileInfo::exists(mMarker); }, EventTimeout));
    QFile marker(mMarker);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QStringList expected{mTarget + "/" + mScript};
    if (updated)
        expected << "--suupdated=true";
    QCOMPARE(QString::fromUtf8(marker.readAll()).split('\n', Qt::SkipEmptyParts), expected);
}

void TestInstallerHarness::checkNoRelaunch()
{
    // A relaunch would have been started before the process ended.
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(mMarker));
}

void TestInstallerHarness::installsWhereverTheAccountMayWrite_data()
{
    QTest::addColumn<bool>("asOtherAccount");
    QTest::addColumn<bool>("parentWritable");
    QTest::addColumn<bool>("mountPoint");
    QTest::addColumn<bool>("unreadableFile");
    QTest::addColumn<bool>("rootsFolderInOldCopy");
    // The umask the installer runs with, or 0 for the test's own.
    QTest::addColumn<int>("umask");
    // The mode of a folder of the user's in a folder the update replaces, or -1 for none.
    QTest::addColumn<int>("closedMode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("cause");

    const int copyFailed = 10 + int(SoftwareUpdate::Installer::CopyDirectoryError);
    QTest::newRow("a parent the account cannot write")
        << true << false << false << false << false << 0 << -1 << 0 << "";
    QTest::newRow("a parent the account cannot write, a file that cannot be copied")
        << true << false << false << true << false << 0 << -1 << copyFailed
        << "not a file, folder or link";
    // Moving a folder into another takes writing to it: the old entries moved aside before it
    // are put back.
    QTest::newRow("a parent the account cannot write, an old folder it cannot move")
        << true << false << false << false << true << 0 << -1 << copyFailed
        << "Permission denied";
    QTest::newRow("a mount point") << false << true << true << false << false << 0 << -1 << 0
                                   << "";
    QTest::newRow("a mount point, a file that cannot be copied")
        << false << true << true << true << false << 0 << -1 << copyFailed
        << "not a file, folder or link";
    QTest::newRow("an old copy the account cannot remove")
        << true << true << false << false << true << 0 << -1
        << 10 + int(SoftwareUpdate::Installer::RemoveDirectoryError) << "Permission denied";
    // The staging folders are made open to their maker whatever the umask.
    QTest::newRow("umask 0222") << true << true << false << false << false << 0222 << -1 << 0
                                << "";
    QTest::newRow("umask 0222, a parent the account cannot write")
        << true << false << false << false << false << 0222 << -1 << 0 << "";
    // Opened to its owner to be read and removed; the user's copy keeps its mode.
    for (const int mode : {0000, 0100, 0200, 0500}) {
        QTest::addRow("a folder of the user's with mode %04o", mode)
            << true << true << false << false << false << 0 << mode << 0 << "";
        QTest::addRow("a folder of the user's with mode %04o, a parent the account cannot write",
                      mode)
            << true << false << false << false << false << 0 << mode << 0 << "";
    }
}

void TestInstallerHarness::installsWhereverTheAccountMayWrite()
{
    QFETCH(bool, asOtherAccount);
    QFETCH(bool, parentWritable);
    QFETCH(bool, mountPoint);
    QFETCH(bool, unreadableFile);
    QFETCH(bool, rootsFolderInOldCopy);
    QFETCH(int, umask);
    QFETCH(int, closedMode);
    QFETCH(int, exitCode);
    QFETCH(QString, cause);

    const bool root = ::geteuid() == 0;
    if (closedMode >= 0 && !root)
        QSKIP("only root can run the installer as an account that owns the folder");
    if (closedMode >= 0)
        QVERIFY(writeFile(mTarget + "/share/closed/kept.txt", "kept"));
    if (rootsFolderInOldCopy)
        QVERIFY(writeFile(mSource + "/roots/file.txt", "new"));
    if (rootsFolderInOldCopy && !root)
        QSKIP("only root can leave a folder in the installation that the account cannot write");
    if (mountPoint
        && QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0)
        QSKIP("no private mount namespace here for a mount point");

    if (unreadableFile)
        QVERIFY(makeSocket(mSource + "/share/socket"));
    // Root passes every permission: the harness runs as "nobody", which owns the update and
    // the installation, and, when it may write it, their parent.
    const bool switchAccount = asOtherAccount && root;
    if (switchAccount) {
        QVERIFY(ownTree(mWork->filePath("update"), OtherAccount));
        QVERIFY(ownTree(mTarget, OtherAccount));
        QVERIFY(ownTree(mMarkerDir->path(), OtherAccount));
        if (parentWritable)
            QVERIFY(ownTree(mWork->path(), OtherAccount));
    } else if (!parentWritable) {
        QVERIFY(QFile::setPermissions(mWork->path(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QVERIFY(QFile::setPermissions(mWork->path(), QFile::permissions(mWork->path())
                                                     | QFileDevice::ReadOther
                                                     | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(mMarkerDir->path(),
                                  QFile::permissions(mMarkerDir->path()) | QFileDevice::ExeOther));
    if (rootsFolderInOldCopy) {
        QVERIFY(writeFile(mTarget + "/roots/file.txt", "root's", QFileDevice::ReadOwner));
    }
    const auto closedFolder = QFile::encodeName(mTarget + "/share/closed");
    if (closedMode >= 0)
        QVERIFY(::chmod(closedFolder.constData(), mode_t(closedMode)) == 0);
    QVERIFY(HandOff::write(mSource, mTarget));
    if (switchAccount)
        QVERIFY(ownTree(mDataHome, OtherAccount));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);

    QStringList command{mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName(),
                        "--suinstall=" + mTarget};
    if (switchAccount) {
        command = QStringList{"setpriv", "--reuid=" + QString::number(OtherAccount),
                              "--regid=" + QString::number(OtherAccount), "--clear-groups", "--"}
            + command;
    }
    if (umask != 0) {
        command = QStringList{"sh", "-c", "umask \"$0\" && exec \"$@\"",
                              QString::number(umask, 8)}
            + command;
    }
    if (mountPoint) {
        // The installation mounted on itself, in a namespace of the installer's own.
        command = QStringList{"unshare", "-m", "--propagation", "private", "sh", "-c",
                              "mount --bind \"$0\" \"$0\" && exec \"$@\"", mTarget}
            + command;
    }
    QProcess installer;
    installer.setProgram(command.takeFirst());
    installer.setArguments(command);
    installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    installer.start();
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == exitCode, qPrintable(errors));
    QVERIFY2(errors.contains(cause), qPrintable(errors));

    const bool installed = exitCode != 10 + int(SoftwareUpdate::Installer::CopyDirectoryError);
    if (installed && rootsFolderInOldCopy) {
        // Installed; of the old copy, what the account could not remove stays beside it.
        QCOMPARE(snapshot(mTarget), updated(oldCopy, newCopy));
        const QStringList left = QDir(mWork->path()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left.size(), 3);
        QVERIFY(left.at(0).startsWith(".app.update-"));
        QCOMPARE(snapshot(mWork->filePath(left.at(0))),
                 (QStringList{"roots/file.txt=root's", "roots=<dir>"}));
    } else {
        QCOMPARE(snapshot(mTarget), installed ? updated(oldCopy, newCopy) : oldCopy);
        QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden
                                               | QDir::NoDotAndDotDot),
                 (QStringList{"app", "update"}));
    }
    if (closedMode >= 0) {
        struct stat info {};
        QVERIFY(::lstat(closedFolder.constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 07777), closedMode);
    }
    checkRelaunch(installed);
}

void TestInstallerHarness::fullFileSystemKeepsTheOldCopy()
{
    if (::geteuid() != 0
        || QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0)
        QSKIP("no private mount namespace here for a small file system");
    // The installation on a 512 KiB file system, the update holding 1 MiB: the namespace's
    // shell mounts it, puts the old copy on it, runs the install and compares what is left.
    const QString disk = mWork->filePath("disk");
    const QString saved = mMarkerDir->filePath("saved");
    QVERIFY(QDir().mkpath(disk));
    QVERIFY(QFile::rename(mTarget, saved));
    QVERIFY(QDir().mkpath(disk + "/app"));
    mTarget = disk + "/app";
    QVERIFY(writeFile(mSource + "/share/big.bin", QByteArray(1 << 20, 'x')));
    QVERIFY(HandOff::write(mSource, mTarget));

    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=512k none \"$1\" && cp -a \"$2\" \"$1/app\" || exit 97\n"
        "\"$3\" --suinstall=\"$1/app\"; status=$?\n"
        "diff -r \"$2\" \"$1/app\" >&2 || exit 99\n"
        "[ \"$(ls -A \"$1\")\" = app ] || exit 98\n"
        "exit $status\n");
    QProcess installer;
    installer.setProgram("unshare");
    installer.setArguments(
        {"-m", "--propagation", "private", "sh", "-c", script, "sh", disk, saved,
         mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName()});
    installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    installer.start();
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 10 + int(SoftwareUpdate::Installer::CopyDirectoryError),
             qPrintable(errors));
    QVERIFY2(errors.contains("No space left on device"), qPrintable(errors));
    checkRelaunch(false);
}

void TestInstallerHarness::runInPlace(QProcess &installer, const QString &setUp,
                                      const QStringList &environment)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : environment)
        variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
    installer.setProcessEnvironment(variables);
    installer.setProgram("unshare");
    installer.setArguments(
        {"-m", "--propagation", "private", "sh", "-c",
         setUp + " && exec \"$0\" --suinstall=\"$1\"",
         mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName(), mTarget});
    installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    installer.start();
}

void TestInstallerHarness::mountInsideLosesNothing_data()
{
    // Where, from the installation.
    QTest::addColumn<QString>("mountAt");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("cause");
    // What stays beside the installation.
    QTest::addColumn<QStringList>("beside");

    // Left where it is while the update's entries replace the others.
    QTest::newRow("in a folder the update lacks") << "data" << 0 << "" << QStringList();
    // Replacing the folder around it would take the user's files out of the installation.
    QTest::newRow("in a folder the update replaces")
        << "share/docs" << 10 + int(SoftwareUpdate::Installer::CopyDirectoryError)
        << "share/docs is a mount point" << QStringList();
    // An interrupted install's leftover is emptied up to the mount, and stays.
    const QString leftover = ".app.update-0f0e0d0c-0b0a-4909-8807-060504030201";
    QTest::newRow("in a leftover beside the installation")
        << "../" + leftover + "/data" << 0 << "" << QStringList{leftover};
}

void TestInstallerHarness::mountInsideLosesNothing()
{
    QFETCH(QString, mountAt);
    QFETCH(int, exitCode);
    QFETCH(QString, cause);
    QFETCH(QStringList, beside);

    if (::geteuid() != 0
        || QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0)
        QSKIP("no private mount namespace here for a mount");
    // The user's documents, bound into the installation in the installer's namespace.
    const QString documents = mMarkerDir->filePath("docs");
    QVERIFY(writeFile(documents + "/a.txt", "a"));
    QVERIFY(writeFile(documents + "/deep/b.txt", "b"));
    QVERIFY(QDir().mkpath(mTarget + "/" + mountAt));
    QVERIFY(HandOff::write(mSource, mTarget));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);

    QProcess installer;
    runInPlace(installer, "mount --bind '" + documents + "' '" + mTarget + "/" + mountAt + "'");
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == exitCode, qPrintable(errors));
    QVERIFY2(errors.contains(cause), qPrintable(errors));

    QCOMPARE(snapshot(documents), (QStringList{"a.txt=a", "deep/b.txt=b", "deep=<dir>"}));
    QCOMPARE(snapshot(mTarget), exitCode == 0 ? updated(oldCopy, newCopy) : oldCopy);
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (beside + QStringList{"app", "update"}));
    checkRelaunch(exitCode == 0);
}

void TestInstallerHarness::cutOffReplacementIsMended_data()
{
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<int>("move");
    QTest::addColumn<int>("signal");

    // The update's five moves in place, the installation a mount point: "share" exchanged and
    // the old one moved aside, the harness put where nothing was, the start script exchanged
    // and the old one moved aside.
    for (int move = 1; move <= 5; ++move)
        QTest::addRow("killed before move %d", move) << true << move << int(SIGKILL);
    // Asked to end half way, the installer ends once the moves are over.
    for (int move : {2, 4})
        QTest::addRow("terminated before move %d", move) << true << move << int(SIGTERM);
    // Without an exchange: the swap tried, then in place the old "share" moved aside and the
    // new one in, the harness put in, the old start script given a second name in the working
    // folder and the new one renamed over it.
    for (int move = 1; move <= 6; ++move)
        QTest::addRow("no exchange, killed before move %d", move) << false << move << int(SIGKILL);
    QTest::addRow("no exchange, terminated before move 3") << false << 3 << int(SIGTERM);
}

void TestInstallerHarness::cutOffReplacementIsMended()
{
    QFETCH(bool, exchange);
    QFETCH(int, move);
    QFETCH(int, signal);

    if (::geteuid() != 0
        || QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0)
        QSKIP("no private mount namespace here for a replacement in place");
    QVERIFY(HandOff::write(mSource, mTarget));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);
    const QString bindItself = exchange
        ? "mount --bind '" + mTarget + "' '" + mTarget + "'"
        : QStringLiteral("true");
    QStringList environment{
        QStringLiteral("SONVEX_TEST_SIGNAL_BEFORE_MOVE=%1 %2").arg(move).arg(signal)};
    if (!exchange) {
        // The library comes before a sanitizer's runtime.
        const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
        environment << QStringLiteral("LD_PRELOAD=" NO_EXCHANGE_LIBRARY)
                    << "ASAN_OPTIONS=" + sanitizer + (sanitizer.isEmpty() ? "" : ":")
                + "verify_asan_link_order=0";
    }

    QProcess cutOff;
    runInPlace(cutOff, bindItself, environment);
    QVERIFY(cutOff.waitForFinished(EventTimeout));
    QCOMPARE(cutOff.exitStatus(), QProcess::CrashExit);
    if (signal == SIGTERM)
        QCOMPARE(snapshot(mTarget).filter(QRegularExpression("^[^.]")),
                 updated(oldCopy, newCopy));

    // The installation starts, with the user's own files in it; without an exchange, a
    // folder may be in the working folder between its two renames.
    QCOMPARE(QProcess::execute("sh", {mTarget + "/" + mScript}), 0);
    QVERIFY(QFile::remove(mMarker));
    const QStringList cut = snapshot(mTarget);
    for (const QString own : {"old.txt=old", "share/presets/mine.preset=mine",
                              "zz-my-notes.txt=notes"}) {
        const bool aside = std::any_of(cut.begin(), cut.end(), [&own](const QString &entry) {
            return entry.startsWith('.') && entry.endsWith("/" + own);
        });
        QVERIFY2(cut.contains(own) || (!exchange && aside), qPrintable(own));
    }

    // The next hand-off finishes the cut-off one and installs whole.
    QVERIFY(HandOff::write(mSource, mTarget));
    QProcess installer;
    runInPlace(installer, bindItself);
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    QCOMPARE(snapshot(mTarget), updated(oldCopy, newCopy));
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "update"}));
    checkRelaunch(true);
}

void TestInstallerHarness::oldCopyDeeperThanTheOpenFileLimit()
{
    if (QProcess::execute("prlimit", {"--nofile=64:64", "true"}) != 0)
        QSKIP("no prlimit here to lower the open-file limit");
    // The user's, 100 folders deep in a folder the update replaces: kept in the new copy, but
    // the old copy's folders, each held open while the one inside goes, outnumber the limit.
    QString deep = mTarget + "/share";
    for (int depth = 0; depth < 100; ++depth)
        deep += "/d";
    QVERIFY(writeFile(deep + "/end.txt", "end"));
    QVERIFY(HandOff::write(mSource, mTarget));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);

    QProcess installer;
    installer.setProgram("prlimit");
    installer.setArguments(
        {"--nofile=64:64", mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName(),
         "--suinstall=" + mTarget});
    installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    installer.start();
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 10 + int(SoftwareUpdate::Installer::RemoveDirectoryError),
             qPrintable(errors));
    QVERIFY2(errors.contains("Too many open files"), qPrintable(errors));
    QCOMPARE(snapshot(mTarget), updated(oldCopy, newCopy));
    checkRelaunch(true);
}

void TestInstallerHarness::reshapedFolderKeepsItsEntries_data()
{
    QTest::addColumn<QString>("folder");
    // What the update has in its place: a link to a folder of its own, or a file.
    QTest::addColumn<bool>("link");
    // Names beside it that the installation and the update already hold.
    QTest::addColumn<QString>("installationHolds");
    QTest::addColumn<QString>("updateHolds");
    QTest::addColumn<QString>("aside");
    QTest::addColumn<bool>("inPlace");

    for (const bool inPlace : {false, true}) {
        const char *path = inPlace ? "in place" : "by the swap";
        QTest::addRow("a folder turned into a link, %s", path)
            << "plugins" << true << "" << "" << "plugins.kept" << inPlace;
        QTest::addRow("a folder turned into a file, %s", path)
            << "x" << false << "" << "" << "x.kept" << inPlace;
        QTest::addRow("a folder in a replaced one turned into a file, %s", path)
            << "share/y" << false << "" << "" << "share/y.kept" << inPlace;
        QTest::addRow("a folder turned into a link, its first names taken, %s", path)
            << "plugins" << true << "plugins.kept" << "plugins.kept-2" << "plugins.kept-3"
            << inPlace;
    }
}

void TestInstallerHarness::reshapedFolderKeepsItsEntries()
{
    QFETCH(QString, folder);
    QFETCH(bool, link);
    QFETCH(QString, installationHolds);
    QFETCH(QString, updateHolds);
    QFETCH(QString, aside);
    QFETCH(bool, inPlace);

    if (inPlace
        && (::geteuid() != 0
            || QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0))
        QSKIP("no private mount namespace here for a replacement in place");
    // The user's files, and an old release's own, in a folder the update has no more.
    QVERIFY(writeFile(mTarget + "/" + folder + "/mine.so", "mine"));
    QVERIFY(writeFile(mTarget + "/" + folder + "/deep/notes.txt", "notes"));
    if (link) {
        QVERIFY(writeFile(mSource + "/lib/plugins/a.so", "a"));
        QVERIFY(QFile::link(QDir(QFileInfo(mSource + "/" + folder).path())
                                .relativeFilePath(mSource + "/lib/plugins"),
                            mSource + "/" + folder));
    } else {
        QVERIFY(writeFile(mSource + "/" + folder, "new"));
    }
    if (!installationHolds.isEmpty())
        QVERIFY(writeFile(mTarget + "/" + installationHolds + "/earlier.so", "earlier"));
    if (!updateHolds.isEmpty())
        QVERIFY(writeFile(mSource + "/" + updateHolds, "new"));
    QVERIFY(HandOff::write(mSource, mTarget));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);

    QProcess installer;
    if (inPlace) {
        runInPlace(installer, "mount --bind '" + mTarget + "' '" + mTarget + "'");
    } else {
        installer.setProgram(mSource + "/"
                             + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName());
        installer.setArguments({"--suinstall=" + mTarget});
        installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        installer.start();
    }
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    QStringList expected = updated(without(oldCopy, folder), newCopy)
        + movedTo(oldCopy, folder, aside);
    expected.sort();
    QCOMPARE(snapshot(mTarget), expected);
    QCOMPARE(QFileInfo(mTarget + "/" + folder).isSymLink(), link);
    // Named where the notice takes it from.
    QVERIFY2(errors.contains(folder + QStringLiteral(" \u2192 ") + aside), qPrintable(errors));
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "update"}));
    checkRelaunch(true);
}

void TestInstallerHarness::anotherAccountsFileIsCopied()
{
    if (::geteuid() != 0)
        QSKIP("only root can give the installation a file of another account");
    QFile protection(QStringLiteral("/proc/sys/fs/protected_hardlinks"));
    if (!protection.open(QIODevice::ReadOnly) || protection.readAll().trimmed() != "1")
        QSKIP("the kernel links any readable file here");
    // Root's file among the user's presets, in a folder the update replaces: the kernel links
    // it for its owner alone. The harness runs as "nobody", which owns the rest.
    const QString preset = mTarget + "/share/presets/root.preset";
    QVERIFY(writeFile(preset, "root's", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                          | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(setAttribute(preset, "user.origin", "root"));
    QVERIFY(setTimes(preset, 250000000));
    QVERIFY(ownTree(mWork->path(), OtherAccount));
    QVERIFY(ownTree(mMarkerDir->path(), OtherAccount));
    QVERIFY(::lchown(QFile::encodeName(preset).constData(), 0, 0) == 0);
    QVERIFY(HandOff::write(mSource, mTarget));
    QVERIFY(ownTree(mDataHome, OtherAccount));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);
    QStringList metadata = metadataOf(preset, true);

    QProcess installer;
    installer.setProgram("setpriv");
    installer.setArguments(
        {"--reuid=" + QString::number(OtherAccount), "--regid=" + QString::number(OtherAccount),
         "--clear-groups", "--",
         mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName(),
         "--suinstall=" + mTarget});
    installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    installer.start();
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    QCOMPARE(snapshot(mTarget), updated(oldCopy, newCopy));
    // A copy, with all but its owner, which only root could give it.
    metadata.first() = QStringLiteral("owner %1:%1").arg(OtherAccount);
    QCOMPARE(metadataOf(preset, true), metadata);
    checkRelaunch(true);
}

void TestInstallerHarness::fileSystemWithoutHardLinksInstalls()
{
    const QStringList systemTools{"/usr/sbin", "/sbin", "/usr/bin", "/bin"};
    const QString makeExfat = QStandardPaths::findExecutable("mkfs.exfat", systemTools);
    const QString mountExfat = QStandardPaths::findExecutable("mount.exfat-fuse", systemTools);
    const QString loop = QStandardPaths::findExecutable("losetup", systemTools);
    if (::geteuid() != 0 || makeExfat.isEmpty() || mountExfat.isEmpty() || loop.isEmpty()
        || quietly(loop, {"--find"}) != 0
        || QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0)
        QSKIP("no exFAT through FUSE and a loop device in a private mount namespace here");
    // A portable installation on an exFAT stick, which has no hard links, no exchange and no
    // owners: the namespace's shell mounts the image through a loop device, puts the old copy on
    // it and runs the install; once the relaunch has marked itself, it copies the result out.
    const QString image = mMarkerDir->filePath("stick.img");
    const QString stick = mWork->filePath("stick");
    const QString saved = mMarkerDir->filePath("saved");
    const QString result = mMarkerDir->filePath("result");
    QVERIFY(QDir().mkpath(stick));
    QVERIFY(setTimes(mTarget + "/share/presets/mine.preset", 0));
    QVERIFY(QFile::rename(mTarget, saved));
    {
        // Room for the old copy, the update's copy beside it and the copy the swap sets aside,
        // whatever a build makes of the harness's size (a sanitizer's is 40 times as large).
        const auto bytesIn = [](const QString &tree) {
            qint64 bytes = 0;
            QDirIterator files(tree, QDir::Files | QDir::Hidden | QDir::System,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                files.next();
                bytes += files.fileInfo().size();
            }
            return bytes;
        };
        const qint64 bytes = bytesIn(saved) + 2 * bytesIn(mSource);
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(bytes + (64 << 20)));
    }
    QCOMPARE(quietly(makeExfat, {image}), 0);
    // The hand-off names the installation where the namespace mounts the stick.
    mTarget = stick + "/app";
    QVERIFY(QDir().mkpath(mTarget));
    QVERIFY(HandOff::write(mSource, mTarget));
    const QStringList oldCopy = snapshot(saved);
    const QStringList newCopy = snapshot(mSource);

    const QString script = QStringLiteral(
        "device=$(\"$7\" --find --show \"$1\") || exit 97\n"
        "\"$8\" -o nonempty \"$device\" \"$2\" >/dev/null; mounted=$?\n"
        "\"$7\" --detach \"$device\"\n"
        "[ $mounted = 0 ] || exit 97\n"
        "trap 'umount --lazy \"$2\"' EXIT\n"
        "cp -R --preserve=timestamps \"$3\" \"$2/app\" || exit 97\n"
        "\"$4\" --suinstall=\"$2/app\"; status=$?\n"
        // A bound far beyond a loaded machine's start of a shell script.
        "tries=0; while [ ! -e \"$5\" ] && [ $tries -lt 1200 ]; do\n"
        "  sleep 0.1; tries=$((tries + 1)); done\n"
        "cp -R --preserve=timestamps \"$2/app\" \"$6\" || exit 96\n"
        "exit $status\n");
    QProcess installer;
    installer.setProgram("unshare");
    installer.setArguments(
        {"-m", "--propagation", "private", "sh", "-c", script, "sh", image, stick, saved,
         mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName(), mMarker,
         result, loop, mountExfat});
    installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    installer.start();
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    QCOMPARE(snapshot(result), updated(oldCopy, newCopy));
    // A copy, with the time the stick keeps.
    QCOMPARE(QFileInfo(result + "/share/presets/mine.preset").lastModified().toSecsSinceEpoch(),
             qint64(1000000000));
    checkRelaunch(true);
}

void TestInstallerHarness::keptFoldersKeepTheirMetadata_data()
{
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("by the swap") << false;
    QTest::newRow("in place") << true;
}

void TestInstallerHarness::keptFoldersKeepTheirMetadata()
{
    QFETCH(bool, inPlace);

    if (::geteuid() != 0)
        QSKIP("only root can update an installation holding another account's folders");
    if (inPlace && QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0)
        QSKIP("no private mount namespace here for a replacement in place");
    // Root updates an installation that another account keeps its folders in: one the update
    // lacks, one in a folder the update replaces, and one in that; the installation's own
    // folder is that account's too.
    const QString top = mTarget + "/presets";
    const QString inner = mTarget + "/share/userdir";
    const QString deeper = inner + "/sub";
    QVERIFY(writeFile(top + "/a.preset", "a"));
    QVERIFY(writeFile(inner + "/own.txt", "own"));
    QVERIFY(writeFile(deeper + "/deeper.txt", "deeper"));
    QVERIFY(ownTree(mTarget, OtherAccount));
    QVERIFY(::lchown(QFile::encodeName(mTarget + "/share").constData(), 0, 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(top).constData(), 02770) == 0);
    QVERIFY(::chmod(QFile::encodeName(deeper).constData(), 0750) == 0);
    QVERIFY(::chmod(QFile::encodeName(mTarget).constData(), 0775) == 0);
    // Its owner and another account may read it, the group nothing: the mode's group bits are
    // the ACL's mask. What is made in it takes the default ACL.
    constexpr quint32 NoAccount = quint32(-1);
    QVERIFY(setAttribute(inner, "system.posix_acl_access",
                         aclValue({{Owner, 7, NoAccount}, {Account, 5, 65533},
                                   {Group, 0, NoAccount}, {Mask, 5, NoAccount},
                                   {Others, 0, NoAccount}})));
    QVERIFY(setAttribute(inner, "system.posix_acl_default",
                         aclValue({{Owner, 7, NoAccount}, {Group, 5, NoAccount},
                                   {Others, 0, NoAccount}})));
    const QStringList folders{top, inner, deeper};
    for (const QString &folder : folders) {
        QVERIFY(setAttribute(folder, "user.note", QFile::encodeName(folder)));
        QVERIFY(setTimes(folder, 123456789));
    }
    QVERIFY(setAttribute(mTarget, "user.note", "installation"));
    QVERIFY(HandOff::write(mSource, mTarget));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);
    QStringList metadata;
    for (const QString &folder : folders)
        metadata << folder << metadataOf(folder, true);
    metadata << mTarget << metadataOf(mTarget, false);

    QProcess installer;
    if (inPlace) {
        runInPlace(installer, "mount --bind '" + mTarget + "' '" + mTarget + "'");
    } else {
        installer.setProgram(mSource + "/"
                             + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName());
        installer.setArguments({"--suinstall=" + mTarget});
        installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        installer.start();
    }
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    QCOMPARE(snapshot(mTarget), updated(oldCopy, newCopy));
    QStringList kept;
    for (const QString &folder : folders)
        kept << folder << metadataOf(folder, true);
    kept << mTarget << metadataOf(mTarget, false);
    QCOMPARE(kept, metadata);
    checkRelaunch(true);
}

void TestInstallerHarness::runInstaller(QProcess &installer, const QString &target,
                                        const QStringList &environment, const QString &memoryFile)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("SONVEX_TEST_COPY_DELAY_MS", "0");
    for (const QString &variable : environment)
        variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
    if (!memoryFile.isEmpty())
        variables.insert("SONVEX_TEST_MEMORY_FILE", memoryFile);
    installer.setProcessEnvironment(variables);
    installer.setProgram(mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName());
    installer.setArguments({"--suinstall=" + target});
    installer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    installer.start();
}

void TestInstallerHarness::runStart(QProcess &start, const QString &folder)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("SONVEX_TEST_APPLICATION_FOLDER", folder);
    start.setProcessEnvironment(variables);
    start.setProgram(mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName());
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start();
}

void TestInstallerHarness::cutOffInPlace(bool exchange, int move)
{
    QVERIFY(HandOff::write(mSource, mTarget));
    QStringList environment{
        QStringLiteral("SONVEX_TEST_SIGNAL_BEFORE_MOVE=%1 %2").arg(move).arg(int(SIGKILL)),
        QStringLiteral("SONVEX_TEST_COPY_DELAY_MS=0")};
    if (!exchange)
        environment << noExchange();
    const QString setUp = exchange ? "mount --bind '" + mTarget + "' '" + mTarget + "'"
                                   : QStringLiteral("true");
    QProcess cutOff;
    runInPlace(cutOff, setUp, environment);
    QVERIFY(cutOff.waitForFinished(EventTimeout));
    QCOMPARE(cutOff.exitStatus(), QProcess::CrashExit);
}

QString TestInstallerHarness::workFolder() const
{
    return mTarget + "/.app.update-0f0e0d0c-0b0a-4909-8807-060504030201";
}

void TestInstallerHarness::copiedCutOffInstallationInstallsWhole_data()
{
    // Each cut-off state in place that holds a journal: without an exchange, only after the
    // swap tried.
    addCutOffRows(2, ", then copied");
}

void TestInstallerHarness::copiedCutOffInstallationInstallsWhole()
{
    QFETCH(bool, exchange);
    QFETCH(int, move);

    if (!privateMountsHere())
        QSKIP("no private mount namespace here for a replacement in place");
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);
    cutOffInPlace(exchange, move);
    if (QTest::currentTestFailed())
        return;

    // Restored from a backup on another disk: every entry a new file, its serial number new.
    const QString moved = mWork->filePath("moved/app");
    QVERIFY(QDir().mkpath(mWork->filePath("moved")));
    QCOMPARE(QProcess::execute("cp", {"-a", mTarget, moved}), 0);
    QCOMPARE(snapshot(moved), snapshot(mTarget));
    mTarget = moved;

    QVERIFY(HandOff::write(mSource, mTarget));
    QProcess installer;
    runInstaller(installer, mTarget);
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    // Whole, with every file of the user's; what the copied working folder held is set aside.
    const QStringList installed = snapshot(mTarget);
    QCOMPARE(withoutWorkFolders(installed), updated(oldCopy, newCopy));
    const QStringList left = QDir(mTarget).entryList(QStringList{".app.update-*"},
                                                      QDir::AllEntries | QDir::Hidden);
    for (const QString &name : left)
        QVERIFY2(name.endsWith(".set-aside"), qPrintable(name));
    QCOMPARE(QDir(mWork->filePath("moved")).entryList(QDir::AllEntries | QDir::Hidden
                                                      | QDir::NoDotAndDotDot),
             QStringList{"app"});
    checkRelaunch(true);
}

void TestInstallerHarness::folderShapedAsTheWorkingFolder_data()
{
    // Whether the update holds it; else the installation does, from an earlier update.
    QTest::addColumn<bool>("inUpdate");
    // Its files, from the folder.
    QTest::addColumn<QStringList>("files");

    QTest::newRow("an update holding a journal and new")
        << true << QStringList{"journal", "new/x.txt"};
    QTest::newRow("an update holding a journal and old")
        << true << QStringList{"journal", "old/y.txt"};
    QTest::newRow("an update holding new and old") << true << QStringList{"new/x.txt", "old/y.txt"};
    QTest::newRow("an update holding a copy") << true << QStringList{"copy/x.txt"};
    QTest::newRow("an installation holding a journal and new")
        << false << QStringList{"journal", "new/x.txt"};
    QTest::newRow("an installation holding a journal and old")
        << false << QStringList{"journal", "old/y.txt"};
}

void TestInstallerHarness::folderShapedAsTheWorkingFolder()
{
    QFETCH(bool, inUpdate);
    QFETCH(QStringList, files);

    const QString name = QFileInfo(workFolder()).fileName();
    const QString folder = (inUpdate ? mSource : mTarget) + "/" + name;
    // A journal of the update's own, naming its entry as an earlier release's did.
    for (const QString &file : files)
        QVERIFY(writeFile(folder + "/" + file, file == "journal" ? "1234 782e747874\n" : "mine"));
    const QStringList oldCopy = snapshot(mTarget);

    if (inUpdate) {
        // Installed, it would be read as an install cut off: refused by its name, the old
        // version started again.
        QVERIFY(HandOff::write(mSource, mTarget));
        QProcess refused;
        runInstaller(refused, mTarget);
        QVERIFY(refused.waitForFinished(EventTimeout));
        const QString errors = QString::fromUtf8(refused.readAllStandardError());
        QCOMPARE(refused.exitStatus(), QProcess::NormalExit);
        QVERIFY2(refused.exitCode() == 10 + int(SoftwareUpdate::Installer::RefusedError),
                 qPrintable(errors));
        QVERIFY2(errors.contains(name + ", named and laid out as the installer's working folder"),
                 qPrintable(errors));
        QCOMPARE(snapshot(mTarget), oldCopy);
        checkRelaunch(false);
        QVERIFY(QFile::remove(mMarker));
        QVERIFY(QDir(folder).removeRecursively());
    }

    // The next update installs, and what the installation holds of this kind stays as it is.
    const QStringList newCopy = snapshot(mSource);
    QVERIFY(HandOff::write(mSource, mTarget));
    QProcess installer;
    runInstaller(installer, mTarget);
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    QCOMPARE(snapshot(mTarget), updated(oldCopy, newCopy));
    checkRelaunch(true);
}

void TestInstallerHarness::earlierReleasesCutOffIsMended_data()
{
    // How many of the installation's entries the earlier release had moved to "old", in name
    // order, and how many of the update's it had moved in after all of them.
    QTest::addColumn<int>("movedAside");
    QTest::addColumn<int>("movedIn");

    QTest::newRow("cut off while the old entries went aside") << 2 << 0;
    QTest::newRow("cut off while the new ones came in") << 4 << 1;
}

void TestInstallerHarness::earlierReleasesCutOffIsMended()
{
    QFETCH(int, movedAside);
    QFETCH(int, movedIn);

    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);
    // That release's working folder: "new", the update, and "old", every entry of the
    // installation, the start script and the user's own among them, no journal.
    const QString work = workFolder();
    QVERIFY(QDir().mkpath(work + "/old"));
    QCOMPARE(QProcess::execute("cp", {"-a", mSource, work + "/new"}), 0);
    QStringList oldNames = QDir(mTarget).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    oldNames.sort();
    QCOMPARE(oldNames.size(), 4);
    for (const QString &name : oldNames.mid(0, movedAside))
        QVERIFY(QFile::rename(mTarget + "/" + name, work + "/old/" + name));
    QStringList newNames = QDir(work + "/new").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    newNames.sort();
    for (const QString &name : newNames.mid(0, movedIn))
        QVERIFY(QFile::rename(work + "/new/" + name, mTarget + "/" + name));

    // The moved-aside entries come back by name, the rest is set aside, and the update installs.
    QVERIFY(HandOff::write(mSource, mTarget));
    QProcess installer;
    runInstaller(installer, mTarget);
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    QCOMPARE(withoutWorkFolders(snapshot(mTarget)), updated(oldCopy, newCopy));
    QVERIFY(!QFileInfo::exists(work));
    QVERIFY(QFileInfo(work + ".set-aside/new").isDir());
    checkRelaunch(true);
}

void TestInstallerHarness::untrustedJournalIsNotFollowed_data()
{
    // "name": a journal with the mark of its own folder naming `name` by the serial number of
    // `serialFrom` in it (the folder itself when empty); else a journal of 512 MiB, or a named
    // pipe.
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("serialFrom");

    QTest::newRow("a name of ..") << "name" << QByteArray("..") << "";
    QTest::newRow("a name ending past a NUL") << "name" << QByteArray("..\0x", 4) << "";
    QTest::newRow("a name through the user's link") << "name" << QByteArray("docs/a.txt")
                                                    << "new/docs/a.txt";
    QTest::newRow("512 MiB") << "huge" << QByteArray() << "";
    QTest::newRow("a named pipe") << "fifo" << QByteArray() << "";
}

void TestInstallerHarness::untrustedJournalIsNotFollowed()
{
    QFETCH(QString, journal);
    QFETCH(QByteArray, name);
    QFETCH(QString, serialFrom);

    // The user's documents outside the installation, and the user's link to them in it.
    const QString documents = mWork->filePath("documents");
    QVERIFY(writeFile(documents + "/a.txt", "mine"));
    QVERIFY(QFile::link(documents, mTarget + "/docs"));
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);
    const QString work = workFolder();
    QVERIFY(writeFile(work + "/new/docs/a.txt", "not the user's"));
    QVERIFY(QDir().mkpath(work + "/old"));
    const QByteArray journalPath = QFile::encodeName(work + "/journal");
    if (journal == "name") {
        const qulonglong serial = serialOf(serialFrom.isEmpty() ? work : work + "/" + serialFrom);
        QVERIFY(writeFile(work + "/journal",
                          markOf(work) + '\n' + QByteArray::number(serial) + ' ' + name.toHex()
                              + '\n'));
    } else if (journal == "huge") {
        QVERIFY(writeFile(work + "/journal", markOf(work) + '\n'));
        QVERIFY(::truncate(journalPath.constData(), 512LL << 20) == 0);
    } else {
        QVERIFY(::mkfifo(journalPath.constData(), 0600) == 0);
    }

    QVERIFY(HandOff::write(mSource, mTarget));
    const QString memoryFile = mMarkerDir->filePath("memory");
    QProcess installer;
    runInstaller(installer, mTarget, {}, memoryFile);
    QVERIFY(installer.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(installer.readAllStandardError());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(installer.exitCode() == 0, qPrintable(errors));
    // Never read whole: far below what a journal of 512 MiB costs in memory.
    QFile memory(memoryFile);
    QVERIFY(memory.open(QIODevice::ReadOnly));
    const int kibibytes = memory.readAll().trimmed().toInt();
    QVERIFY2(kibibytes > 0 && kibibytes < 256 * 1024, qPrintable(QString::number(kibibytes)));

    QCOMPARE(snapshot(documents), QStringList{"a.txt=mine"});
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "documents", "update"}));
    // The folder set aside where its journal bears the mark, else kept as it is, as any
    // folder of the installation the update lacks.
    const QString kept = journal == "name" ? work + ".set-aside" : work;
    QVERIFY(!QFileInfo::exists(journal == "name" ? work : work + ".set-aside"));
    struct stat info {};
    QVERIFY(::lstat(QFile::encodeName(kept + "/journal").constData(), &info) == 0);
    QCOMPARE(S_ISFIFO(info.st_mode), journal == "fifo");
    QVERIFY(QFile::remove(kept + "/journal"));
    QCOMPARE(withoutWorkFolders(snapshot(mTarget)), updated(oldCopy, newCopy));
    checkRelaunch(true);
}

void TestInstallerHarness::startFinishesACutOffInstall_data()
{
    addCutOffRows(1, "");
}

void TestInstallerHarness::startFinishesACutOffInstall()
{
    QFETCH(bool, exchange);
    QFETCH(int, move);

    if (!privateMountsHere())
        QSKIP("no private mount namespace here for a replacement in place");
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);
    cutOffInPlace(exchange, move);
    if (QTest::currentTestFailed())
        return;
    // Each folder of the installation is there, whichever copy of it.
    for (const QString &entry : oldCopy) {
        if (entry.endsWith("=<dir>"))
            QVERIFY2(QFileInfo(mTarget + "/" + entry.section('=', 0, 0)).isDir(),
                     qPrintable(entry));
    }

    QProcess start;
    runStart(start, mTarget);
    QVERIFY(start.waitForFinished(EventTimeout));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 0);
    // What the hand-off would have found is finished: with the copy complete, the update is
    // in place; cut off before the swap, the old copy stays and its staging folder goes.
    const bool installed = exchange || move > 1;
    QCOMPARE(snapshot(mTarget), installed ? updated(oldCopy, newCopy) : oldCopy);
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "update"}));
}

void TestInstallerHarness::oneInstallerAtATime_data()
{
    // What comes while the first installer is stopped: a second installer, or a start.
    QTest::addColumn<bool>("second");
    // Where the first is stopped: before its second move in place, or once it has swapped
    // the update in whole.
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("a second installer while the first moves in place") << true << true;
    QTest::newRow("a second installer after the first swapped") << true << false;
    QTest::newRow("a start while the first moves in place") << false << true;
}

void TestInstallerHarness::oneInstallerAtATime()
{
    QFETCH(bool, second);
    QFETCH(bool, inPlace);

    if (inPlace && !privateMountsHere())
        QSKIP("no private mount namespace here for a replacement in place");
    const QStringList oldCopy = snapshot(mTarget);
    const QStringList newCopy = snapshot(mSource);
    QVERIFY(HandOff::write(mSource, mTarget));
    const QString bindItself = "mount --bind '" + mTarget + "' '" + mTarget + "'";
    QProcess first;
    if (inPlace) {
        runInPlace(first, bindItself,
                   {QStringLiteral("SONVEX_TEST_SIGNAL_BEFORE_MOVE=2 %1").arg(int(SIGSTOP)),
                    QStringLiteral("SONVEX_TEST_COPY_DELAY_MS=0")});
    } else {
        runInstaller(first, mTarget,
                     {QStringLiteral("SONVEX_TEST_SIGNAL_WHEN_COMPLETED=%1").arg(int(SIGSTOP))});
    }
    QVERIFY(first.waitForStarted(EventTimeout));
    QVERIFY(QTest::qWaitFor([&first] { return isStopped(first.processId()); }, EventTimeout));
    const QStringList meanwhile = snapshot(mTarget);

    QProcess other;
    if (second) {
        // Handed off again: the second finds the installation held, leaves it to the first
        // and ends without a word.
        QVERIFY(HandOff::write(mSource, mTarget));
        if (inPlace)
            runInPlace(other, bindItself, {QStringLiteral("SONVEX_TEST_COPY_DELAY_MS=0")});
        else
            runInstaller(other, mTarget);
    } else {
        runStart(other, mTarget);
    }
    QVERIFY(other.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(other.readAllStandardError());
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QVERIFY2(other.exitCode() == (second ? 2 : 1), qPrintable(errors));
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QCOMPARE(snapshot(mTarget), meanwhile);
    checkNoRelaunch();

    QVERIFY(::kill(pid_t(first.processId()), SIGCONT) == 0);
    QVERIFY(first.waitForFinished(EventTimeout));
    const QString firstErrors = QString::fromUtf8(first.readAllStandardError());
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QVERIFY2(first.exitCode() == 0, qPrintable(firstErrors));
    QCOMPARE(snapshot(mTarget), updated(oldCopy, newCopy));
    QCOMPARE(QDir(mWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app", "update"}));
    checkRelaunch(true);
}

void TestInstallerHarness::powerLossKeepsWhatTheJournalNames_data()
{
    // In place, the power lost once the journal names the copy; by the swap, once the update
    // is swapped in.
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("in place") << true;
    QTest::newRow("by the swap") << false;
}

void TestInstallerHarness::powerLossKeepsWhatTheJournalNames()
{
    QFETCH(bool, inPlace);

    if (!privateMountsHere() || QStandardPaths::findExecutable("mkfs.ext4").isEmpty())
        QSKIP("no private mount namespace or mkfs.ext4 here for a file system of the test's own");
    // The installation on an ext4 file system of its own, on a loop device.
    const QString image = mMarkerDir->filePath("disk.img");
    const QString disk = mWork->filePath("disk");
    QVERIFY(QDir().mkpath(disk));
    QFile sized(image);
    QVERIFY(sized.open(QIODevice::WriteOnly) && sized.resize(256 << 20));
    sized.close();
    QCOMPARE(QProcess::execute("mkfs.ext4", {"-q", "-F", image}), 0);
    if (QProcess::execute("unshare", {"-m", "--propagation", "private", "sh", "-c",
                                      "mount -o loop \"$0\" \"$1\" && umount \"$1\"", image, disk})
        != 0)
        QSKIP("no loop device here for a file system of the test's own");
    const QString saved = mMarkerDir->filePath("saved");
    QCOMPARE(QProcess::execute("cp", {"-a", mTarget, saved}), 0);
    const QStringList oldCopy = snapshot(saved);
    const QStringList newCopy = snapshot(mSource);
    // In place, the installation is the file system's root.
    mTarget = inPlace ? disk : disk + "/app";
    QVERIFY(QDir().mkpath(mTarget));
    QVERIFY(HandOff::write(mSource, mTarget));

    // The old copy on disk; the installer killed, the power lost with it, the file system
    // mounted again, and the application started; the result copied out of the namespace.
    const QString result = mMarkerDir->filePath("result");
    const QString script = QStringLiteral(
        "mount -o loop \"$1\" \"$2\" && rmdir \"$2/lost+found\" || exit 97\n"
        "if [ \"$7\" = 1 ]; then cp -a \"$4/.\" \"$3\"; else cp -a \"$4\" \"$3\"; fi || exit 97\n"
        "sync -f \"$2\" || exit 97\n"
        "export SONVEX_TEST_COPY_DELAY_MS=0\n"
        "if [ \"$7\" = 1 ]; then\n"
        "  SONVEX_TEST_SIGNAL_BEFORE_MOVE='1 9' \"$6\" --suinstall=\"$3\"\n"
        "  \"$8\" \"$2\" || exit 96\n"
        "else\n"
        "  SONVEX_TEST_SIGNAL_WHEN_COMPLETED=9 \"$6\" --suinstall=\"$3\"\n"
        "  \"$8\" \"$2\" \"$2/.power\" || exit 96\n"
        "fi\n"
        "umount \"$2\" && mount -o loop \"$1\" \"$2\" || exit 95\n"
        "SONVEX_TEST_APPLICATION_FOLDER=\"$3\" \"$6\"; status=$?\n"
        "cp -a \"$3\" \"$5\" || exit 94\n"
        "umount \"$2\"\n"
        "exit $status\n");
    QProcess run;
    run.setProgram("unshare");
    run.setArguments({"-m", "--propagation", "private", "sh", "-c", script, "sh", image, disk,
                      mTarget, saved, result,
                      mSource + "/" + QFileInfo(QStringLiteral(INSTALLER_HARNESS)).fileName(),
                      inPlace ? "1" : "0", QStringLiteral(FS_SHUTDOWN)});
    run.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    run.start();
    QVERIFY(run.waitForFinished(EventTimeout));
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 0, qPrintable(errors));
    // Every file whole: in place, the journal's copy was on disk before it, and finished by
    // the start; by the swap, the copy was on disk before it became the installation.
    QCOMPARE(snapshot(result), updated(oldCopy, newCopy));
}

QTEST_GUILESS_MAIN(TestInstallerHarness)
#include "tst_installerharness.moc"
