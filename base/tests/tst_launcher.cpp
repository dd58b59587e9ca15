/*
 * Checks Base::Launcher and Base::Shell on Linux, reading /proc for process state. Detached
 * programs must lead a session of their own, may have their output sent to /dev/null, must not be
 * left as zombies, and must fail to start when missing. initTestCase puts an xdg-open script first
 * on PATH that writes its argument and environment to files named by OPENED, then calls
 * Launcher::openUrlsWithDesktopOpener; QDesktopServices::openUrl is then expected to reach that
 * script. The environment tests check that values set with setForThisRun stay in this process,
 * while children see only the user's values.
 */
#include "base/launcher.h"

#include "base/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Base;

namespace {

// Children of this process that have ended and that nothing has waited for.
int zombieChildren()
{
    // Scans every /proc entry; those that are not processes have no stat to open and are skipped.
    // A zombie whose parent is this process counts.
    int count = 0;
    const QString me = QString::number(getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
        const QByteArray text = stat.readAll();
        // The +2 skips the ')' and the blank after it, so field 0 is the state and field 1 the
        // parent pid.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == me.toLatin1())
            ++count;
    }
    return count;
}

QByteArray readAll(const QString &path)
{
    // An empty array for a missing file, so comparisons fail cleanly.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How a program is started: the desktop's opener for a page or a folder, or a program run
// on its own or waited for (the installer, the relaunch after an update).
enum class Route { Page, Folder, OnItsOwn, WaitedFor };

// The entries of `name` in an environment as `env` lists it.
QByteArrayList entriesOf(const QByteArray &listing, const QByteArray &name)
{
    QByteArrayList entries;
    for (const QByteArray &line : listing.split('\n')) {
        // Matching name plus '=' keeps a longer name with the same prefix from counting; every
        // match is returned, so a duplicate would show.
        if (line.startsWith(name + '='))
            entries << line;
    }
    return entries;
}

} // namespace

// Registers Route so it can be a QTest column type.
Q_DECLARE_METATYPE(Route)

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsInASessionOfItsOwn_data();
    void startsInASessionOfItsOwn();
    void endedProgramsAreReaped();
    void missingProgramDoesNotStart();
    void addressesGoToTheDesktopOpener_data();
    void addressesGoToTheDesktopOpener();
    void withoutTheOpenerQtTriesAndTheHandlerStays();
    void ownSettingsStayInThisProcess_data();
    void ownSettingsStayInThisProcess();

private:
    // One folder for the whole run, holding the opener's bin folder and all report files; each
    // test uses distinct file names in it.
    QTemporaryDir mDir;
};

void TestLauncher::initTestCase()
{
    QVERIFY(mDir.isValid());
    // The desktop's opener here writes down what it was given.
    const QString bin = mDir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile opener(bin + QStringLiteral("/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    // The environment is written first, then the argument goes to "$OPENED.part" and is renamed to
    // "$OPENED", so a test waiting for "$OPENED" never reads half a file and finds the environment
    // already written.
    opener.write("#!/bin/sh\nenv > \"$OPENED.environment\"\n"
                 "printf '%s' \"$1\" > \"$OPENED.part\" && mv \"$OPENED.part\" \"$OPENED\"\n");
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    // Prepended so this opener is found before any installed one.
    qputenv("PATH", bin.toLocal8Bit() + ':' + qgetenv("PATH"));
    // Set once before anything is launched; every child must receive it unchanged, with its blanks
    // and embedded " = ".
    qputenv("SONVEX_USERS_SETTING", "as the user = set it");
    // Runs after PATH is changed; the later tests expect openUrl to reach the xdg-open found on
    // PATH.
    Launcher::openUrlsWithDesktopOpener();
}

// With discardOutput the child's standard output must lead to /dev/null; without it, it must not.
void TestLauncher::startsInASessionOfItsOwn_data()
{
    QTest::addColumn<bool>("discardOutput");
    QTest::addColumn<bool>("toNull");
    QTest::newRow("output discarded") << true << true;
    QTest::newRow("output kept") << false << false;
}

void TestLauncher::startsInASessionOfItsOwn()
{
    QFETCH(bool, discardOutput);
    QFETCH(bool, toNull);
    const QString report = mDir.filePath(QStringLiteral("session %1.txt").arg(discardOutput));
    // Field 6 of its stat is the session: a session leader's is its own pid.
    const QString script = QStringLiteral(
        "set -- $(cat /proc/$$/stat); out=$(readlink /proc/$$/fd/1);"
        " [ \"$6\" = \"$$\" ] && s=leader || s=member;"
        " printf '%s %s' \"$s\" \"$out\" > \"$0.part\" && mv \"$0.part\" \"$0\"");
    // With sh -c, the argument after the script becomes $0, so the script writes to the report
    // path; the rename makes the file's existence mean it is complete.
    QVERIFY(Launcher::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), script, report},
                                    discardOutput));
    QTRY_VERIFY(QFileInfo::exists(report));
    const QList<QByteArray> words = readAll(report).split(' ');
    QCOMPARE(words.value(0), QByteArray("leader"));
    QCOMPARE(words.value(1) == "/dev/null", toNull);
}

void TestLauncher::endedProgramsAreReaped()
{
    for (int i = 0; i < 5; ++i)
        QVERIFY(Launcher::startDetached(QStringLiteral("true"), {}, true));
    // Each child ends at once; a zombie stays until someone waits for it.
    QTest::qWait(200);
    // The wait gives the children time to end first, so a count of zero is not reached merely
    // because they are still running.
    QTRY_COMPARE(zombieChildren(), 0);
}

void TestLauncher::missingProgramDoesNotStart()
{
    // A path that does not exist, a bare name found nowhere on PATH and an empty program all
    // return false.
    QVERIFY(!Launcher::startDetached(mDir.filePath(QStringLiteral("no such program")), {}, true));
    QVERIFY(!Launcher::startDetached(QStringLiteral("no-such-program-anywhere"), {}, true));
    QVERIFY(!Launcher::startDetached(QString(), {}, true));
}

// given is the exact argument the opener receives: blanks and double quotes are percent-encoded,
// while the apostrophe, the dollar sign and the parentheses stay as they are, yet they still
// arrive as one argument.
void TestLauncher::addressesGoToTheDesktopOpener_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("given");
    QTest::newRow("web page, blank and query")
        << QUrl(QStringLiteral("https://quillsoft.example/thanks for?source=sonvex&x=1"))
        << QByteArray("https://quillsoft.example/thanks%20for?source=sonvex&x=1");
    QTest::newRow("plain http") << QUrl(QStringLiteral("http://quillsoft.example/"))
                                << QByteArray("http://quillsoft.example/");
    QTest::newRow("mail") << QUrl(QStringLiteral("mailto:help@quillsoft.example?subject=a b"))
                          << QByteArray("mailto:help@quillsoft.example?subject=a%20b");
    QTest::newRow("folder with quotes and a dollar")
        << QUrl::fromLocalFile(QStringLiteral("/tmp/it's \"$(here)\""))
        << QByteArray("file:///tmp/it's%20%22$(here)%22");
}

void TestLauncher::addressesGoToTheDesktopOpener()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, given);
    // Named by the data tag, so rows never read each other's result.
    const QString opened = mDir.filePath(QStringLiteral("opened-%1").arg(QTest::currentDataTag()));
    qputenv("OPENED", opened.toLocal8Bit());
    QVERIFY(QDesktopServices::openUrl(url));
    QTRY_VERIFY(QFileInfo::exists(opened));
    QCOMPARE(readAll(opened), given);
}

void TestLauncher::withoutTheOpenerQtTriesAndTheHandlerStays()
{
    const QByteArray path = qgetenv("PATH");
    const QString opened = mDir.filePath(QStringLiteral("opened-after"));
    qputenv("OPENED", opened.toLocal8Bit());
    // Qt's own search finds nothing on this platform; the call must come back, not recurse.
    qputenv("PATH", mDir.filePath(QStringLiteral("empty")).toLocal8Bit());
    // The result is not checked; the call only has to come back.
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://quillsoft.example/none")));
    qputenv("PATH", path);
    // No file means nothing reached the opener while PATH hid it.
    QVERIFY(!QFileInfo::exists(opened));
    // With PATH restored the same kind of call succeeds, so the handler set up in initTestCase is
    // still in place.
    QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("https://quillsoft.example/again"))));
    QTRY_VERIFY(QFileInfo::exists(opened));
    QCOMPARE(readAll(opened), QByteArray("https://quillsoft.example/again"));
}

// Four routes, each with and without a user value, plus one row where the user's value is empty,
// which must still reach a waited-for child as an empty entry.
void TestLauncher::ownSettingsStayInThisProcess_data()
{
    QTest::addColumn<Route>("route");
    // The value the user started this process with, if any.
    QTest::addColumn<bool>("userSet");
    QTest::addColumn<QByteArray>("userValue");
    const std::pair<Route, const char *> routes[] = {{Route::Page, "a page"},
                                                     {Route::Folder, "a folder"},
                                                     {Route::OnItsOwn, "on its own"},
                                                     {Route::WaitedFor, "waited for"}};
    for (const auto &[route, name] : routes) {
        QTest::addRow("%s, the user's none", name) << route << false << QByteArray();
        QTest::addRow("%s, the user's value", name)
            << route << true << QByteArray("the user's = value");
    }
    QTest::newRow("waited for, the user's empty") << Route::WaitedFor << true << QByteArray();
}

void TestLauncher::ownSettingsStayInThisProcess()
{
    QFETCH(Route, route);
    QFETCH(bool, userSet);
    QFETCH(QByteArray, userValue);
    // A name of the row's own: what this process sets for itself stays so for good.
    const QByteArray name = "SONVEX_OWN_" + QByteArray(QTest::currentDataTag()).toHex();
    // The name is the data tag in hex, so blanks and commas in the tag never reach it. The user's
    // value, when the row has one, is set before this process's own.
    if (userSet)
        qputenv(name.constData(), userValue);
    Launcher::setForThisRun(name.constData(), "this process's own");
    Launcher::setForThisRun(name.constData(), "set again");
    // setForThisRun takes effect in this process, and the second call replaces the first.
    QCOMPARE(qgetenv(name.constData()), QByteArray("set again"));

    const QString opened = mDir.filePath(QStringLiteral("env-%1").arg(QString::fromLatin1(name)));
    // On the desktop routes the opener writes the environment beside the opened file; on the shell
    // routes the script writes it straight to opened.
    QString listing = opened + QStringLiteral(".environment");
    qputenv("OPENED", QFile::encodeName(opened));
    const QString script = QStringLiteral("env > \"$0.part\" && mv \"$0.part\" \"$0\"");
    switch (route) {
    case Route::Page:
        QVERIFY(
            QDesktopServices::openUrl(QUrl(QStringLiteral("https://quillsoft.example/thanks"))));
        break;
    case Route::Folder:
        QVERIFY(QDesktopServices::openUrl(QUrl::fromLocalFile(mDir.path())));
        break;
    case Route::OnItsOwn:
        listing = opened;
        QVERIFY(Shell::executeQuiet(QStringLiteral("sh"), {QStringLiteral("-c"), script, listing},
                                    Shell::UserMode, false));
        break;
    case Route::WaitedFor:
        listing = opened;
        QVERIFY(Shell::executeQuiet(QStringLiteral("sh"), {QStringLiteral("-c"), script, listing},
                                    Shell::UserMode, true));
        break;
    }
    // Both kinds of route end by creating opened, so one wait serves all four.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(opened), 60000);
    const QByteArray environment = readAll(listing);
    // Children see the user's own value or no entry at all, never this process's own value, and
    // the user's other variable reaches them unchanged.
    QCOMPARE(entriesOf(environment, name),
             userSet ? QByteArrayList{name + '=' + userValue} : QByteArrayList{});
    QCOMPARE(entriesOf(environment, "SONVEX_USERS_SETTING"),
             QByteArrayList{"SONVEX_USERS_SETTING=as the user = set it"});
}

QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
