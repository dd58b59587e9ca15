#include "base/application.h"

#include <QtTest>

#include <QDirIterator>
#include <QProcess>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QUuid>

#include <cctype>
#include <cstring>
#include <memory>

namespace {

// How long a helper's start, answer or end is waited for: a start under ThreadSanitizer on a
// loaded machine has taken more than 10 s, and a message that never comes fails only here.
constexpr int WaitMs = 120000;

QString uniqueKey(const char *purpose)
{
    return QStringLiteral("SONVEX-TEST-%1-%2")
        .arg(QLatin1String(purpose), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// One start of the helper program. It is never left running: every caller waits for it.
class HelperStart
{
public:
    // `settings`: "NAME=value" entries of the helper's environment (see the helper).
    HelperStart(const QString &key, const QStringList &arguments, const QStringList &settings = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SONVEX_INSTANCE_KEY"), key);
        for (const QString &setting : settings)
            environment.insert(setting.section(QLatin1Char('='), 0, 0),
                               setting.section(QLatin1Char('='), 1));
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QStringLiteral(SONVEX_INSTANCE_HELPER), arguments);
        mProcess.waitForStarted(WaitMs);
        mPid = mProcess.processId();
    }

    ~HelperStart()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(WaitMs);
        }
    }

    // The next line the helper prints, "" when none comes in time. Log records that reach
    // standard output ("[time] ..." or "hh:mm:ss ...") are passed over.
    QByteArray readLine(int timeoutMs = WaitMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (!mProcess.canReadLine()) {
                const qint64 left = timeoutMs - clock.elapsed();
                if (left <= 0 || !mProcess.waitForReadyRead(int(left)))
                    return {};
            }
            const QByteArray line = mProcess.readLine().trimmed();
            const bool logRecord =
                line.startsWith('[') || (!line.isEmpty() && std::isdigit(uchar(line.at(0))));
            if (!logRecord)
                return line;
        }
    }

    void writeLine(const QByteArray &line)
    {
        mProcess.write(line + '\n');
        mProcess.waitForBytesWritten(5000);
    }

    [[nodiscard]] bool isRunning() const { return mProcess.state() != QProcess::NotRunning; }

    // Whether the process has ended by now (a zombie counts as ended), whatever this object has
    // noticed of it yet.
    [[nodiscard]] bool hasEnded() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(mPid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const int end = line.lastIndexOf(')');
        const char state = end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 'X';
        return state == 'Z' || state == 'X';
    }

    // The exit status, or -1 when it did not end normally in time.
    int finish()
    {
        if (mProcess.state() != QProcess::NotRunning && !mProcess.waitForFinished(WaitMs))
            return -1;
        if (mProcess.exitStatus() != QProcess::NormalExit)
            return -1;
        return mProcess.exitCode();
    }

    void kill()
    {
        mProcess.kill();
        mProcess.waitForFinished(WaitMs);
    }

private:
    QProcess mProcess;
    qint64 mPid = 0;
};

// The state byte of the segment under `key`, 0 when there is none.
char stateOf(const QString &key)
{
    QSharedMemory segment(key);
    if (!segment.attach() || !segment.lock())
        return 0;
    const char state = static_cast<const char *>(segment.constData())[0];
    segment.unlock();
    return state;
}

// Every line of the log files under `folder`.
QStringList logLines(const QString &folder)
{
    QStringList lines;
    QDirIterator files(folder, {QStringLiteral("*.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    return lines;
}

// As the start-up chain reads them, before the application object exists.
QStringList processArguments;

QByteArray joinedArguments(const QStringList &arguments)
{
    return (QStringList{QStringLiteral(SONVEX_INSTANCE_HELPER)} + arguments)
        .join(QLatin1Char(' '))
        .toUtf8();
}

// One argument that makes the helper's joined command line `total` bytes long, ending in
// `tail`.
QStringList argumentsOfSize(int total, const QByteArray &tail)
{
    const int prefix = joinedArguments({}).size() + 1;
    const QByteArray filler(total - prefix - tail.size(), 'a');
    return {QString::fromUtf8(filler + tail)};
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void argumentsBeforeTheApplicationMatchQts();
    void laterStartHandsOverItsArguments_data();
    void laterStartHandsOverItsArguments();
    void secondSetUpChangesNothing();
    void sendMessageOfFirstInstanceWritesNothing();
    void onlyLaterActivationsEmit();
    void killedOwnerIsTakenOver();
    void laterStartWaitsForAnEndingOwner_data();
    void laterStartWaitsForAnEndingOwner();
    void laterStartDuringTheQuitRunsAfterIt_data();
    void laterStartDuringTheQuitRunsAfterIt();
    void longWaitIsToldAndMayBeGivenUp_data();
    void longWaitIsToldAndMayBeGivenUp();
    void detachedWorkDoesNotHoldTheEnd_data();
    void detachedWorkDoesNotHoldTheEnd();

private:
    [[nodiscard]] char stateByte();
    void writeRaw(char state, const QByteArray &message);
    [[nodiscard]] QString deliver(const QStringList &arguments);

    Base::Application *mApp = nullptr;
    QString mKey;
    QSharedMemory mReader;
};

void TestApplication::initTestCase()
{
    mApp = Base::Application::instance();
    QVERIFY(mApp);
    // The product names itself differently from its executable; the owner must stay live.
    QCoreApplication::setApplicationName(QStringLiteral("Single Instance Test"));
    mKey = uniqueKey("owner");
    mApp->initializeSingleInstance(mKey, false);
    QVERIFY(!mApp->isRunning());
    mReader.setKey(mKey);
    QVERIFY2(mReader.attach(QSharedMemory::ReadWrite), qPrintable(mReader.errorString()));
    QCOMPARE(mReader.size(), 1024);
    QCOMPARE(stateByte(), '0');
}

void TestApplication::argumentsBeforeTheApplicationMatchQts()
{
    QVERIFY(!processArguments.isEmpty());
    QCOMPARE(processArguments, mApp->arguments());
}

char TestApplication::stateByte()
{
    if (!mReader.lock())
        return 0;
    const char state = static_cast<const char *>(mReader.constData())[0];
    mReader.unlock();
    return state;
}

void TestApplication::writeRaw(char state, const QByteArray &message)
{
    QVERIFY(mReader.lock());
    auto *data = static_cast<char *>(mReader.data());
    data[0] = state;
    std::memcpy(data + 1, message.constData(), size_t(message.size()));
    data[1 + message.size()] = '\0';
    mReader.unlock();
}

// Starts a helper that finds this process running, and returns what this process receives.
QString TestApplication::deliver(const QStringList &arguments)
{
    QSignalSpy spy(mApp, &Base::Application::messageAvailable);
    HelperStart helper(mKey, arguments);
    // The helper ends once this process has taken its message.
    if (!spy.wait(WaitMs))
        return QStringLiteral("<no message>");
    if (helper.finish() != 0)
        return QStringLiteral("<helper did not end with status 0>");
    return spy.takeFirst().at(0).toString();
}

void TestApplication::laterStartHandsOverItsArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<char>("foreignState"); // 0: the helper writes through sendMessage
    QTest::addColumn<QStringList>("earlierArguments");
    QTest::addColumn<int>("keptBytes"); // -1: the whole joined line
    QTest::addColumn<bool>("replaced");

    const QByteArray e = QStringLiteral("\u00e9").toUtf8();
    QTest::newRow("two arguments") << QStringList{"--open", "two words"} << char(0)
                                   << QStringList() << -1 << false;
    QTest::newRow("1023 bytes arrive whole")
        << argumentsOfSize(1023, "end") << char(0) << QStringList() << -1 << false;
    QTest::newRow("1024 bytes lose the last")
        << argumentsOfSize(1024, "xyZ") << char(0) << QStringList() << 1023 << false;
    QTest::newRow("cut inside a character")
        << argumentsOfSize(1024, e) << char(0) << QStringList() << 1022 << true;
    QTest::newRow("shorter after longer")
        << QStringList{"short"} << char(0) << argumentsOfSize(1023, "tail") << -1 << false;
    QTest::newRow("foreign state byte")
        << QStringList{"from elsewhere"} << 'x' << QStringList() << -1 << false;
}

void TestApplication::laterStartHandsOverItsArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(char, foreignState);
    QFETCH(QStringList, earlierArguments);
    QFETCH(int, keptBytes);
    QFETCH(bool, replaced);

    if (!earlierArguments.isEmpty())
        QCOMPARE(deliver(earlierArguments), QString::fromUtf8(joinedArguments(earlierArguments)));

    const QByteArray joined = joinedArguments(arguments);
    QString received;
    if (foreignState) {
        QSignalSpy spy(mApp, &Base::Application::messageAvailable);
        writeRaw(foreignState, joined);
        QVERIFY(spy.wait(WaitMs));
        received = spy.takeFirst().at(0).toString();
    } else {
        received = deliver(arguments);
    }

    QString expected = QString::fromUtf8(keptBytes < 0 ? joined : joined.left(keptBytes));
    if (replaced)
        expected += QChar(QChar::ReplacementCharacter);
    QCOMPARE(received, expected);
    QCOMPARE(stateByte(), '0');

    // Read once: the next poll finds the segment idle.
    QSignalSpy again(mApp, &Base::Application::messageAvailable);
    mApp->checkForMessage();
    QCOMPARE(again.count(), 0);
}

void TestApplication::secondSetUpChangesNothing()
{
    const QString otherKey = uniqueKey("other");
    mApp->initializeSingleInstance(otherKey, false);
    QVERIFY(!mApp->isRunning());

    // Nobody owns the other key ...
    HelperStart other(otherKey, {}, {"SONVEX_INSTANCE_LEAVE=1"});
    QCOMPARE(other.readLine(), QByteArray("first"));
    QCOMPARE(other.finish(), 0);
    // ... and this process still owns its own.
    const QStringList arguments{"still", "here"};
    QCOMPARE(deliver(arguments), QString::fromUtf8(joinedArguments(arguments)));
}

void TestApplication::sendMessageOfFirstInstanceWritesNothing()
{
    QVERIFY(!mApp->sendMessage(QStringLiteral("to myself")));
    QCOMPARE(stateByte(), '0');
}

void TestApplication::onlyLaterActivationsEmit()
{
    QSignalSpy spy(mApp, &Base::Application::dockIconClicked);
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);

    QCoreApplication::sendEvent(mApp, &active);
    QCOMPARE(spy.count(), 0);
    QCoreApplication::sendEvent(mApp, &inactive);
    QCOMPARE(spy.count(), 0);
    QCoreApplication::sendEvent(mApp, &active);
    QCOMPARE(spy.count(), 1);
    QCoreApplication::sendEvent(mApp, &active);
    QCOMPARE(spy.count(), 2);
}

void TestApplication::killedOwnerIsTakenOver()
{
    const QString key = uniqueKey("killed");
    {
        HelperStart crashed(key, {});
        QCOMPARE(crashed.readLine(), QByteArray("first"));
        crashed.kill();
    }
    // The dead owner's segment is still there; holding it keeps it there for the next start.
    QSharedMemory leftover(key);
    QVERIFY(leftover.attach());

    HelperStart next(key, {});
    QCOMPARE(next.readLine(), QByteArray("first"));
    const QStringList arguments{"after", "the crash"};
    HelperStart later(key, arguments);
    QCOMPARE(later.finish(), 0);
    const QByteArray line = next.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(next.finish(), 0);
}

void TestApplication::laterStartWaitsForAnEndingOwner_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("work left on Qt's global pool") << QStringLiteral("pool");
    QTest::newRow("the rest of the process after the application object")
        << QStringLiteral("after");
}

// An owner whose window is gone but whose process still ends: a later start neither hands its
// command line to it (nobody would read it) nor runs beside it, but runs once it has gone.
void TestApplication::laterStartWaitsForAnEndingOwner()
{
    QFETCH(QString, held);
    const QString key = uniqueKey("ending");
    HelperStart ending(key, {}, {QStringLiteral("SONVEX_INSTANCE_HOLD_END=") + held});
    QCOMPARE(ending.readLine(), QByteArray("first"));
    QCOMPARE(ending.readLine(), QByteArray("ending"));

    HelperStart later(key, {QStringLiteral("after")}, {"SONVEX_INSTANCE_LEAVE=1"});
    // Nothing while the owner is held (on a quiet machine a start that does not wait runs
    // well within this; a loaded one may not have got this far, which proves nothing either
    // way).
    QCOMPARE(later.readLine(5000), QByteArray());
    QVERIFY(!ending.hasEnded());
    ending.writeLine("end");
    QByteArray line = later.readLine();
    // A loaded machine may have kept this test from here past the start's notice.
    if (line == "waiting")
        line = later.readLine();
    QCOMPARE(line, QByteArray("first"));
    QVERIFY2(ending.hasEnded(), "the later start ran beside the ending process");
    QCOMPARE(ending.finish(), 0);
    QCOMPARE(later.finish(), 0);
}

void TestApplication::laterStartDuringTheQuitRunsAfterIt_data()
{
    QTest::addColumn<bool>("writtenBeforeTheQuit");
    QTest::newRow("message waiting when the quit is decided") << true;
    QTest::newRow("start between the decision and the loop's end") << false;
}

// The owner decides to quit with a later start's message unread (its loop was busy), or a start
// comes after the decision while the loop still runs (a window's teardown): the ending owner
// takes no command line, and the later start becomes the first instance once it has gone.
void TestApplication::laterStartDuringTheQuitRunsAfterIt()
{
    QFETCH(bool, writtenBeforeTheQuit);
    const QString key = uniqueKey("quitting");
    HelperStart owner(key, {}, {"SONVEX_INSTANCE_QUIT_ON_INPUT=1"});
    QCOMPARE(owner.readLine(), QByteArray("first"));
    const QStringList laterSettings{"SONVEX_INSTANCE_LEAVE=1"};
    std::unique_ptr<HelperStart> later;
    if (writtenBeforeTheQuit) {
        later = std::make_unique<HelperStart>(key, QStringList{"late"}, laterSettings);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(key), '1', WaitMs);
    }
    owner.writeLine("quit");
    QCOMPARE(owner.readLine(), QByteArray("decided"));
    if (!writtenBeforeTheQuit)
        later = std::make_unique<HelperStart>(key, QStringList{"late"}, laterSettings);

    QCOMPARE(later->readLine(), QByteArray("first"));
    QCOMPARE(later->finish(), 0);
    QCOMPARE(owner.finish(), 0);
    // Nothing reached the owner: a message would have been its next line.
    QCOMPARE(owner.readLine(0), QByteArray());
}

void TestApplication::longWaitIsToldAndMayBeGivenUp_data()
{
    QTest::addColumn<bool>("givesUp");
    QTest::newRow("waits on and runs") << false;
    QTest::newRow("gives up") << true;
}

// An owner that is ending for longer than EndingWaitMs: the later start says so, then either
// goes on waiting and runs once the owner has gone, or gives up and ends without running.
void TestApplication::longWaitIsToldAndMayBeGivenUp()
{
    QFETCH(bool, givesUp);
    const QString key = uniqueKey("long");
    HelperStart ending(key, {}, {"SONVEX_INSTANCE_HOLD_END=pool"});
    QCOMPARE(ending.readLine(), QByteArray("first"));
    QCOMPARE(ending.readLine(), QByteArray("ending"));
    QElapsedTimer clock;
    clock.start();

    QStringList settings{"SONVEX_INSTANCE_LEAVE=1"};
    if (givesUp)
        settings << QStringLiteral("SONVEX_INSTANCE_GIVE_UP=1");
    HelperStart later(key, {QStringLiteral("after")}, settings);
    QCOMPARE(later.readLine(Base::Application::EndingWaitMs + WaitMs), QByteArray("waiting"));
    QVERIFY2(clock.elapsed() >= Base::Application::EndingWaitMs,
             qPrintable(QStringLiteral("told after %1 ms").arg(clock.elapsed())));
    if (givesUp) {
        QCOMPARE(later.readLine(), QByteArray());
        QCOMPARE(later.finish(), 0);
        QVERIFY(!ending.hasEnded());
        ending.writeLine("end");
    } else {
        ending.writeLine("end");
        QCOMPARE(later.readLine(), QByteArray("first"));
        QCOMPARE(later.finish(), 0);
    }
    QCOMPARE(ending.finish(), 0);
}

void TestApplication::detachedWorkDoesNotHoldTheEnd_data()
{
    QTest::addColumn<bool>("finishes");
    QTest::addColumn<int>("workMs");
    QTest::addColumn<int>("status");
    QTest::newRow("finish ends the process at once") << true << 60000 << 7;
    QTest::newRow("without finish it is waited for") << false << 3000 << 0;
}

// Detached work that cannot be stopped (text drawn for a minute) does not hold a process that
// ends through finish: it ends with finish's status, its logs written out, the key free for the
// next start. One that never calls finish still waits for the work, keeping its own status.
void TestApplication::detachedWorkDoesNotHoldTheEnd()
{
    QFETCH(bool, finishes);
    QFETCH(int, workMs);
    QFETCH(int, status);
    const QString key = uniqueKey("detached");
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QStringList settings{QStringLiteral("SONVEX_INSTANCE_DETACHED=%1").arg(workMs),
                         QStringLiteral("XDG_DATA_HOME=%1").arg(data.path())};
    if (!finishes)
        settings << QStringLiteral("SONVEX_INSTANCE_NO_FINISH=1");
    HelperStart first(key, {}, settings);
    QCOMPARE(first.readLine(), QByteArray("first"));
    QCOMPARE(first.readLine(), QByteArray("working"));
    // The work says "drawn" when it is done: only a process that waits for it gets that far.
    QCOMPARE(first.readLine(), finishes ? QByteArray() : QByteArray("drawn"));
    QCOMPARE(first.finish(), status);

    // The application's log and the SDK's debug log.
    const QStringList lines = logLines(data.path());
    QCOMPARE(lines.filter(QStringLiteral("last words")).size(), 2);
    HelperStart next(key, {}, {"SONVEX_INSTANCE_LEAVE=1"});
    QCOMPARE(next.readLine(), QByteArray("first"));
    QCOMPARE(next.finish(), 0);
}

int main(int argc, char **argv)
{
    processArguments = Base::Application::arguments(argc, argv);
    Base::Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
