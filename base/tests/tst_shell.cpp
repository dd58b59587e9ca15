/*
 * Tests Shell's ways of running a program. Every call must pass arguments to the program exactly
 * as given, with no shell splitting or substitution. A call reports success only when the program
 * exits with status 0. Each test runs in a fresh temporary folder that is also the working folder,
 * so any command a shell injected would leave INJECTED files there for injectedFiles to find.
 */
#include "base/shell.h"

#include <QTemporaryDir>
#include <QtTest>

using Base::Shell;

namespace {

// Texts that a shell would split, substitute or run; here they must stay plain text.
const QString kHostileFolder = QStringLiteral("dir 'q' \"dq\"; touch INJECTED; $(touch INJECTED2)");
const QString kHostileArgument = QStringLiteral("arg 'x' \"y\"; $(touch INJECTED3) & `touch INJECTED4`");

// Picks which of Shell's three entry points a data row calls.
enum class Call { Execute, ExecuteCommand, ExecuteQuiet };

} // namespace

// Lets Call serve as a QTest data column type.
Q_DECLARE_METATYPE(Call)

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runsProgramWithExactArgument_data();
    void runsProgramWithExactArgument();
    void detachedStart();
    void missingProgram();
    void scriptThroughShell();

private:
    QString writeScript();
    [[nodiscard]] QStringList injectedFiles() const;

    // Replaced by init before each test function; the previous folder is deleted along with it.
    QScopedPointer<QTemporaryDir> mDir;
};

void TestShell::init()
{
    mDir.reset(new QTemporaryDir);
    QVERIFY(mDir->isValid());
    // A shell would create its injected files in the working folder.
    QVERIFY(QDir::setCurrent(mDir->path()));
}

// Writes its first argument into the file named by the second, then exits with the third.
QString TestShell::writeScript()
{
    const QString folder = mDir->filePath(kHostileFolder);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath("run;me 'now'.sh");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    // The script writes $1 byte for byte, so the test can compare it with the hostile text; its
    // exit status comes from the third argument, so rows can choose success or failure.
    script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$2\"\necho noise\nexit \"$3\"\n");
    script.close();
    // Without the owner execute bit, the script could not be started directly.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

QStringList TestShell::injectedFiles() const
{
    return QDir(mDir->path()).entryList({"INJECTED*"}, QDir::Files);
}

void TestShell::runsProgramWithExactArgument_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("runs");
    QTest::newRow("execute") << Call::Execute << 0 << 0 << true << true;
    QTest::newRow("execute, status 3") << Call::Execute << 0 << 3 << false << true;
    // Elevated rows expect false and no output file, so the script must not run.
    QTest::newRow("execute elevated")
        << Call::Execute << int(Shell::ElevatedMode) << 0 << false << false;
    QTest::newRow("command") << Call::ExecuteCommand << 0 << 0 << true << true;
    QTest::newRow("command, user mode")
        << Call::ExecuteCommand << int(Shell::UserMode) << 0 << true << true;
    QTest::newRow("command elevated")
        << Call::ExecuteCommand << int(Shell::ElevatedMode) << 0 << false << false;
    QTest::newRow("quiet") << Call::ExecuteQuiet << 0 << 0 << true << true;
    QTest::newRow("quiet, status 1") << Call::ExecuteQuiet << 0 << 1 << false << true;
    QTest::newRow("quiet elevated")
        << Call::ExecuteQuiet << int(Shell::ElevatedMode) << 0 << false << false;
}

void TestShell::runsProgramWithExactArgument()
{
    QFETCH(Call, call);
    QFETCH(int, mode);
    QFETCH(int, exitCode);
    QFETCH(bool, result);
    QFETCH(bool, runs);

    const QString script = writeScript();
    QVERIFY(!script.isEmpty());
    // The output path also holds shell syntax, which must not be expanded.
    const QString output = mDir->filePath("out $(x).txt");
    const QStringList arguments{kHostileArgument, output, QString::number(exitCode)};

    bool answer = false;
    switch (call) {
    case Call::Execute:
        // With a last argument of true, the output is checked right after the call, so the call
        // returns only after the script ends.
        answer = Shell::execute(script, arguments, mode == Shell::ElevatedMode, true);
        break;
    case Call::ExecuteCommand:
        answer = Shell::executeCommand(script, arguments, mode, true);
        break;
    case Call::ExecuteQuiet:
        answer = Shell::executeQuiet(script, arguments, mode, true);
        break;
    }

    QCOMPARE(answer, result);
    QCOMPARE(QFileInfo::exists(output), runs);
    if (runs) {
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), kHostileArgument);
    }
    QCOMPARE(injectedFiles(), QStringList());
}

void TestShell::detachedStart()
{
    const QString script = writeScript();
    const QString output = mDir->filePath("detached.txt");
    QVERIFY(Shell::execute(script, {kHostileArgument, output, "0"}, false, false));
    // With a last argument of false, the call may return before the script is done, so the output
    // size is polled until the whole argument has been written.
    QTRY_VERIFY(QFileInfo(output).size() == kHostileArgument.toUtf8().size());
    QVERIFY(!Shell::execute(script, {kHostileArgument, output, "0"}, true, false));
    QCOMPARE(injectedFiles(), QStringList());
}

void TestShell::missingProgram()
{
    QVERIFY(!Shell::execute(mDir->filePath("no such program"), {}, false, true));
    QVERIFY(!Shell::executeQuiet(mDir->filePath("no such program"), {}, 0, false));
}

void TestShell::scriptThroughShell()
{
    // executeInShell does interpret its text as a shell command; the relative file lands in the
    // working folder that init set.
    QVERIFY(Shell::executeInShell("printf ok > shell.txt", 0, true));
    QFile file(mDir->filePath("shell.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("ok"));
    QVERIFY(!Shell::executeInShell("exit 3", 0, true));
    // With mode 1 the call reports failure, and the command must not run.
    QVERIFY(!Shell::executeInShell("printf no > elevated.txt", 1, true));
    QVERIFY(!QFileInfo::exists(mDir->filePath("elevated.txt")));
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
