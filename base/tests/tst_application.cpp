#include "base/application.h"

#include "base/instancefiles.h"

#include <QtTest>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

// How long a helper's start, answer or end is waited for: a start under ThreadSanitizer on a
// loaded machine has taken more than 10 s, and a message that never comes fails only here.
constexpr int WaitMs = 120000;
// How long a start may take to show its window or hand its command line over: a few seconds on a
// busy machine; one that took a place in each of hundreds of folders, or tried each for a while,
// took minutes.
constexpr int StartBoundMs = 60000;

QString uniqueKey(const char *purpose)
{
    return QStringLiteral("SONVEX-TEST-%1-%2")
        .arg(QLatin1String(purpose), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// The account a helper runs as: this test's, or another one's (nobody), which only root can
// start.
enum class Account { Own, Other };
constexpr uid_t OtherUid = 65534;

// One start of the helper program. It is never left running: every caller waits for it.
class HelperStart
{
public:
    // `settings`: "NAME=value" entries of the helper's environment (see the helper).
    // `wrapper`: a command that runs the helper (nsenter into a mount namespace, strace).
    HelperStart(const QString &key, const QStringList &arguments, const QStringList &settings = {},
                Account account = Account::Own, const QStringList &wrapper = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SONVEX_INSTANCE_KEY"), key);
        for (const QString &setting : settings)
            environment.insert(setting.section(QLatin1Char('='), 0, 0),
                               setting.section(QLatin1Char('='), 1));
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList command = wrapper;
        if (account == Account::Other) {
            const QString id = QString::number(OtherUid);
            command << QStringLiteral("setpriv") << "--reuid=" + id << "--regid=" + id
                    << QStringLiteral("--clear-groups") << QStringLiteral("--");
        }
        command << QStringLiteral(SONVEX_INSTANCE_HELPER) << arguments;
        mProcess.start(command.takeFirst(), command);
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
            mRecords << line;
        }
    }

    // The log records readLine passed over.
    [[nodiscard]] QByteArrayList records() const { return mRecords; }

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

    [[nodiscard]] qint64 pid() const { return mPid; }

    // Stops the process where it is (no poll, no answer), or lets it go on.
    void hold(bool held) { ::kill(pid_t(mPid), held ? SIGSTOP : SIGCONT); }

private:
    QProcess mProcess;
    qint64 mPid = 0;
    QByteArrayList mRecords;
};

// The state byte of the channel under `key`, 0 when there is none.
char stateOf(const QString &key)
{
    Base::InstanceChannel channel;
    if (!channel.attach(Base::InstanceFiles::channelPath(key)))
        return 0;
    const Base::InstanceChannel::Access access(channel);
    return access.ok() ? access.data()[0] : char(0);
}

// Whether any process holds a lock on the file at `path` (flock or open-file-description lock),
// seen from outside: trying for one would hold up the starts that look.
bool isLocked(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 123 08:01:4567 0 EOF": the file as major:minor:inode, the device
    // being the one under an overlay's, which stat does not name.
    const QByteArray inode = ':' + QByteArray::number(qulonglong(info.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields.at(5).endsWith(inode))
            return true;
    }
    return false;
}

// Whether `done` holds within WaitMs. Unlike QTRY_VERIFY, a failure is told at once rather than
// after waiting twice as long again, past the test function's watchdog.
bool eventually(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(WaitMs))
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The first byte of the file at `path` (a channel's state), read without its guard; 0 when
// there is none.
char firstByteOf(const QString &path)
{
    QFile file(path);
    char byte = 0;
    return file.open(QIODevice::ReadOnly) && file.getChar(&byte) ? byte : char(0);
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
    void laterStartFindsTheRunningCopy_data();
    void laterStartFindsTheRunningCopy();
    void otherAccountsNeverHoldAStart_data();
    void otherAccountsNeverHoldAStart();
    void everySessionOfTheAccountMeets_data();
    void everySessionOfTheAccountMeets();
    void temporaryFolderTakenOnlyWhereSafe_data();
    void temporaryFolderTakenOnlyWhereSafe();
    void fullFolderIsPassedBy_data();
    void fullFolderIsPassedBy();
    void idleCopyMakesFewSystemCalls_data();
    void idleCopyMakesFewSystemCalls();
    void foreignNamesCostAStartLittle_data();
    void foreignNamesCostAStartLittle();
    void roomBackInTheTemporaryFolderIsTakenUp();
    void lostPlaceIsLeft_data();
    void lostPlaceIsLeft();
    void crowdedTemporaryFolderStillMeets_data();
    void crowdedTemporaryFolderStillMeets();
    void flippingRoomCostsTheCopyNothing();
    void manyOwnFoldersCostAStartFewPlaces();
    void renamedFolderIsFollowed();
    void closedFolderStillMeets_data();
    void closedFolderStillMeets();
    void ownerDyingWhileAStartWaits_data();
    void ownerDyingWhileAStartWaits();
    void onlyPlaceIsKept();

private:
    [[nodiscard]] char stateByte();
    void writeRaw(char state, const QByteArray &message);
    [[nodiscard]] QString deliver(const QStringList &arguments);

    Base::Application *mApp = nullptr;
    QString mKey;
    Base::InstanceChannel mReader;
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
    QVERIFY(mReader.attach(Base::InstanceFiles::channelPath(mKey)));
    QCOMPARE(QFileInfo(Base::InstanceFiles::channelPath(mKey)).size(), 1024);
    QCOMPARE(stateByte(), '0');
}

void TestApplication::argumentsBeforeTheApplicationMatchQts()
{
    QVERIFY(!processArguments.isEmpty());
    QCOMPARE(processArguments, mApp->arguments());
}

char TestApplication::stateByte()
{
    const Base::InstanceChannel::Access access(mReader);
    return access.ok() ? access.data()[0] : char(0);
}

void TestApplication::writeRaw(char state, const QByteArray &message)
{
    const Base::InstanceChannel::Access access(mReader);
    QVERIFY(access.ok());
    char *data = access.data();
    data[0] = state;
    std::memcpy(data + 1, message.constData(), size_t(message.size()));
    data[1 + message.size()] = '\0';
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

    // Read once: the next poll finds the channel idle.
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
    // The dead owner's files are still there, its channel with a message nobody took.
    Base::InstanceChannel leftover;
    QVERIFY(leftover.claim(Base::InstanceFiles::channelPath(key))
            == Base::InstanceChannel::Claim::Taken);
    {
        const Base::InstanceChannel::Access access(leftover);
        QVERIFY(access.ok());
        std::memcpy(access.data(), "1never taken", 13);
    }
    leftover.close();
    QVERIFY(QFileInfo::exists(Base::InstanceFiles::lockPath(key)));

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
    QTest::addColumn<QString>("removed"); // the ending owner's file a cleaner removed
    QTest::newRow("work left on Qt's global pool") << QStringLiteral("pool") << QString();
    QTest::newRow("the rest of the process after the application object")
        << QStringLiteral("after") << QString();
    // An ending owner puts nothing back: the channel still tells that it lives.
    QTest::newRow("work left on Qt's global pool, its lock file removed")
        << QStringLiteral("pool") << QStringLiteral("lock");
    QTest::newRow("work left on Qt's global pool, its channel removed")
        << QStringLiteral("pool") << QStringLiteral("channel");
}

// An owner whose window is gone but whose process still ends: a later start neither hands its
// command line to it (nobody would read it) nor runs beside it, but runs once it has gone.
void TestApplication::laterStartWaitsForAnEndingOwner()
{
    QFETCH(QString, held);
    QFETCH(QString, removed);
    const QString key = uniqueKey("ending");
    HelperStart ending(key, {}, {QStringLiteral("SONVEX_INSTANCE_HOLD_END=") + held});
    QCOMPARE(ending.readLine(), QByteArray("first"));
    QCOMPARE(ending.readLine(), QByteArray("ending"));
    if (removed == "lock")
        QVERIFY(QFile::remove(Base::InstanceFiles::lockPath(key)));
    else if (removed == "channel")
        QVERIFY(QFile::remove(Base::InstanceFiles::channelPath(key)));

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

// The home the system gives the account `uid`, as the starts of a scene under `root` find it
// (SONVEX_INSTANCE_SYSTEM_ROOT puts the system's folders there).
QString systemHome(const QString &root, uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return root + QFile::decodeName(entry && entry->pw_dir ? entry->pw_dir : "/no-home");
}

// Where each account keeps its files: "shared", one temporary folder for both and no runtime
// folder (su, ssh); "own", a runtime folder each; "closed", folders the account cannot write.
// Each account's HOME is the home the system gives it, its own.
QStringList placeOf(const QString &root, const QString &folders, uid_t uid)
{
    if (folders == QLatin1String("closed")) {
        const QString closed = root + "/closed";
        return {"SONVEX_INSTANCE_SYSTEM_ROOT=" + closed, "TMPDIR=" + closed,
                "XDG_RUNTIME_DIR=" + closed, "HOME=" + closed, "XDG_CACHE_HOME="};
    }
    const QString runtime =
        folders == QLatin1String("own") ? QStringLiteral("%1/run-%2").arg(root).arg(uid) : QString();
    return {"SONVEX_INSTANCE_SYSTEM_ROOT=" + root, "TMPDIR=" + root + "/tmp",
            "HOME=" + systemHome(root, uid), "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=" + runtime};
}

QStringList placeOf(const QString &root, const QString &folders, Account account)
{
    return placeOf(root, folders, account == Account::Own ? ::geteuid() : OtherUid);
}

bool makeFolder(const QString &path, uid_t owner, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chown(native.constData(), owner, owner) == 0
        && ::chmod(native.constData(), mode) == 0;
}

// A scene of two accounts' folders under `root` (see placeOf); only root can give the other
// account its own.
bool makeScene(const QString &root)
{
    bool made = makeFolder(root, ::geteuid(), 0755) && makeFolder(root + "/tmp", ::geteuid(), 01777)
        && makeFolder(root + "/closed", ::geteuid(), 0755);
    QList<uid_t> accounts{::geteuid()};
    if (::geteuid() == 0)
        accounts << OtherUid;
    for (const uid_t uid : accounts) {
        made = made && makeFolder(QStringLiteral("%1/run-%2").arg(root).arg(uid), uid, 0700)
            && makeFolder(systemHome(root, uid), uid, 0755);
    }
    return made;
}

// Every file under `root` whose name matches one of `names` (wildcards; every file when none is
// given), wherever a start put it.
QStringList filesUnder(const QString &root, const QStringList &names = {})
{
    QStringList files;
    QDirIterator found(root, names, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        files << found.next();
    return files;
}

bool allExist(const QStringList &files)
{
    return std::all_of(files.begin(), files.end(),
                       [](const QString &file) { return QFileInfo::exists(file); });
}

// The inode of each file, 0 for one that is not there.
QList<ino_t> inodesOf(const QStringList &files)
{
    QList<ino_t> inodes;
    for (const QString &file : files) {
        struct stat info {};
        inodes << (::lstat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0);
    }
    return inodes;
}

// A System V segment and semaphore, mode 0600, under the keys that Qt's shared memory derived
// for an instance before (ftok of its key files in the temporary folder, for the key with the
// account's uid): what a killed copy of another account leaves, or another program holds, on
// an inode that a new key file gets again. Those it made are removed with this object.
class OldKeyObjects
{
public:
    ~OldKeyObjects()
    {
        if (mAttached)
            ::shmdt(mAttached);
        if (mSegment >= 0)
            ::shmctl(mSegment, IPC_RMID, nullptr);
        if (mSemaphore >= 0)
            ::semctl(mSemaphore, 0, IPC_RMID);
    }

    // `held`: attached, as by a program that runs. An object already under a key (another
    // program's) serves as well.
    bool plant(const QString &folder, const QString &key, uid_t uid, bool held)
    {
        const QString oldKey = QStringLiteral("%1-%2").arg(key).arg(uid);
        const key_t segment = keyOf(keyFile(folder, oldKey, "qipc_sharedmemory_"));
        const key_t semaphore = keyOf(keyFile(folder, oldKey, "qipc_systemsem_"));
        if (segment == -1 || semaphore == -1)
            return false;
        mSegment = ::shmget(segment, 16, IPC_CREAT | IPC_EXCL | 0600);
        if (mSegment < 0 && errno != EEXIST)
            return false;
        mSemaphore = ::semget(semaphore, 1, IPC_CREAT | IPC_EXCL | 0600);
        if (mSemaphore < 0 && errno != EEXIST)
            return false;
        // Free, as a killed process leaves it (its holds are undone).
        if (mSemaphore >= 0 && ::semctl(mSemaphore, 0, SETVAL, 1) != 0)
            return false;
        if (held && mSegment >= 0) {
            void *data = ::shmat(mSegment, nullptr, SHM_RDONLY);
            if (data == reinterpret_cast<void *>(-1))
                return false;
            mAttached = data;
        }
        return true;
    }

private:
    // As Qt names it: the prefix, the key's ASCII letters, the SHA-1 of the key.
    static QString keyFile(const QString &folder, const QString &key, const char *prefix)
    {
        QString name = QLatin1String(prefix);
        for (const QChar c : key) {
            if ((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                name += c;
        }
        name += QLatin1String(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
        return folder + QLatin1Char('/') + name;
    }

    static key_t keyOf(const QString &file)
    {
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly))
            return -1;
        made.close();
        return ::ftok(QFile::encodeName(file).constData(), 'Q');
    }

    int mSegment = -1;
    int mSemaphore = -1;
    void *mAttached = nullptr;
};

// A mount namespace of the test's own, held by a process that ends with the test (it waits for
// its standard input), so that a small file system can be mounted and filled where a start looks
// without the rest of the machine seeing it. The test reaches its files through the holder's
// root.
class PrivateMounts
{
public:
    PrivateMounts()
    {
        mHolder.start(QStringLiteral("unshare"),
                      {"--mount", "--propagation", "private", "--", "cat"});
        if (!mHolder.waitForStarted(WaitMs))
            return;
        // Only once it has its own: a mount before would be the machine's.
        const QByteArray own = namespaceOf("self");
        const QByteArray holder = QByteArray::number(mHolder.processId());
        mReady = eventually([&] {
            return mHolder.state() != QProcess::Running || namespaceOf(holder) != own;
        }) && mHolder.state() == QProcess::Running && !own.isEmpty();
    }

    ~PrivateMounts()
    {
        mHolder.closeWriteChannel();
        if (!mHolder.waitForFinished(WaitMs))
            mHolder.kill();
    }

    [[nodiscard]] bool isReady() const { return mReady; }

    // What runs a command inside.
    [[nodiscard]] QStringList wrapper() const
    {
        return {"nsenter", "-t", QString::number(mHolder.processId()), "-m", "--"};
    }

    // `path` as seen inside.
    [[nodiscard]] QString path(const QString &path) const
    {
        return QStringLiteral("/proc/%1/root%2").arg(mHolder.processId()).arg(path);
    }

    // A small file system at `folder`, its root owned by `owner` with `mode`: 4 MiB, since a
    // ThreadSanitizer process was refused even its first page on one of 256 KiB.
    [[nodiscard]] bool mountSmall(const QString &folder, uid_t owner, mode_t mode) const
    {
        const QString options = QStringLiteral("size=4m,mode=%1,uid=%2,gid=%2")
                                    .arg(QString::number(mode, 8))
                                    .arg(owner);
        return mReady && QDir().mkpath(folder)
            && QProcess::execute(wrapper().first(),
                                 wrapper().mid(1)
                                     << "mount" << "-t" << "tmpfs" << "-o" << options << "tmpfs"
                                     << folder)
            == 0
            && isSmall(folder);
    }

    // The folder `from` seen at `to` as well.
    [[nodiscard]] bool bind(const QString &from, const QString &to) const
    {
        return mReady
            && QProcess::execute(wrapper().first(),
                                 wrapper().mid(1) << "mount" << "--bind" << from << to)
            == 0;
    }

    // Fills the file system at `folder` to its last byte with one file, which `empty` removes.
    // Never any but a small one.
    [[nodiscard]] bool fill(const QString &folder) const
    {
        if (!isSmall(folder))
            return false;
        const int fd = ::open(QFile::encodeName(filler(folder)).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, 'x');
        ssize_t wrote = 0;
        do
            wrote = ::write(fd, chunk.constData(), size_t(chunk.size()));
        while (wrote > 0);
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

    [[nodiscard]] bool empty(const QString &folder) const { return QFile::remove(filler(folder)); }

private:
    QString filler(const QString &folder) const { return path(folder) + "/filler"; }

    bool isSmall(const QString &folder) const
    {
        struct statvfs space {};
        return ::statvfs(QFile::encodeName(path(folder)).constData(), &space) == 0
            && quint64(space.f_blocks) * space.f_frsize <= 8 * 1024 * 1024;
    }

    static QByteArray namespaceOf(const QByteArray &process)
    {
        char target[128];
        const ssize_t size = ::readlink("/proc/" + process + "/ns/mnt", target, sizeof target);
        return size > 0 ? QByteArray(target, int(size)) : QByteArray();
    }

    mutable QProcess mHolder;
    bool mReady = false;
};

void TestApplication::fullFolderIsPassedBy_data()
{
    // Which of the account's folders lie on a full file system: "cache" (its cache in the home
    // the system gives it), "runtime" (its session's runtime folder), "everywhere" (the cache
    // and the temporary folder: no place serves until the cache is emptied).
    QTest::addColumn<QString>("full");
    // "" full before the first start; "taken up" the cache read-only at the first start, then
    // full and put right while the copy runs (it tries to take it up), then emptied (it does);
    // "channel removed" the cache full while the copy runs there, then its channel removed.
    QTest::addColumn<QString>("when");
    QTest::newRow("the account's cache full") << "cache" << "";
    QTest::newRow("the runtime folder full") << "runtime" << "";
    QTest::newRow("every folder full") << "everywhere" << "";
    QTest::newRow("the running copy takes up a full cache") << "cache" << "taken up";
    QTest::newRow("the running copy's channel removed from a full cache")
        << "cache" << "channel removed";
}

// A full file system (a tmpfs has no reserve: any account can fill /tmp) never ends a start or
// a running copy: a folder where no channel can be made whole is passed by, the next place
// serves, and without any the start runs as the only instance; a later start hands over where a
// place serves.
void TestApplication::fullFolderIsPassedBy()
{
    QFETCH(QString, full);
    QFETCH(QString, when);
    if (::geteuid() != 0)
        QSKIP("only root can mount a file system and start a copy as another account");
    PrivateMounts mounts;
    if (!mounts.isReady())
        QSKIP("no mount namespace of the test's own can be had here");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-full-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    const QString cache = systemHome(root, OtherUid) + "/.cache";
    const QString runtime = QStringLiteral("%1/run-%2").arg(root).arg(OtherUid);
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString instance = cache + "/sonvex-instance-" + host;
    if (full != "runtime")
        QVERIFY(mounts.mountSmall(cache, OtherUid, when == "taken up" ? 0500 : 0700));
    if (full == "runtime")
        QVERIFY(mounts.mountSmall(runtime, OtherUid, 0700));
    if (full == "everywhere")
        QVERIFY(mounts.mountSmall(root + "/tmp", 0, 01777));
    QStringList filled{full == "runtime" ? runtime : cache};
    if (full == "everywhere")
        filled << root + "/tmp";
    if (when.isEmpty()) {
        for (const QString &folder : filled)
            QVERIFY(mounts.fill(folder));
    }
    QStringList settings = placeOf(root, QStringLiteral("shared"), Account::Other);
    if (full == "runtime")
        settings << "XDG_RUNTIME_DIR=" + runtime;
    const QString key = uniqueKey("full");
    const auto start = [&](const QStringList &arguments, const QStringList &more = {}) {
        return std::make_unique<HelperStart>(key, arguments, settings + more, Account::Other,
                                             mounts.wrapper());
    };

    std::unique_ptr<HelperStart> running = start({});
    if (full == "everywhere") {
        // No place: the only instance, which a later start cannot find.
        QCOMPARE(running->readLine(), QByteArray("first"));
        std::unique_ptr<HelperStart> alone = start({}, {"SONVEX_INSTANCE_LEAVE=1"});
        QCOMPARE(alone->readLine(), QByteArray("first"));
        QCOMPARE(alone->finish(), 0);
        QVERIFY(running->isRunning());
        running->kill();
        QVERIFY(mounts.empty(cache));
        running = start({});
    }
    QCOMPARE(running->readLine(), QByteArray("first"));
    if (when == "taken up") {
        QVERIFY(mounts.fill(cache));
        QVERIFY(::chmod(QFile::encodeName(mounts.path(cache)).constData(), 0700) == 0);
        // Tried on its poll: the files are made there, the channel never whole.
        QVERIFY(eventually([&] {
            return !filesUnder(mounts.path(instance), {"*.channel"}).isEmpty()
                || !running->isRunning();
        }));
        QVERIFY(running->isRunning());
        // Room again: taken up on a later poll, where every start looks first.
        QVERIFY(mounts.empty(cache));
        QVERIFY(eventually([&] {
            const QStringList locks = filesUnder(mounts.path(instance), {"*.lock"});
            return !locks.isEmpty() && isLocked(locks.first());
        }));
    } else if (when == "channel removed") {
        QVERIFY(mounts.fill(cache));
        const QStringList channels = filesUnder(mounts.path(instance), {"*.channel"});
        QCOMPARE(channels.size(), 1);
        QVERIFY(QFile::remove(channels.first()));
    }

    const QStringList arguments{QStringLiteral("past the full folder")};
    std::unique_ptr<HelperStart> later = start(arguments, {"SONVEX_INSTANCE_LEAVE=1"});
    QCOMPARE(later->finish(), 0);
    // "first": it ran beside the running copy, a second window.
    QCOMPARE(later->readLine(0), QByteArray());
    const QByteArray line = running->readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running->finish(), 0);
}

void TestApplication::laterStartFindsTheRunningCopy_data()
{
    QTest::addColumn<QString>("folders"); // as placeOf
    QTest::addColumn<QString>("what"); // what is planted before, or removed from under, the copy
    QTest::addColumn<bool>("putBack"); // the later start comes once the copy has put them back

    QTest::newRow("another program's System V objects under the key a start used before")
        << "shared" << "old key" << false;
    QTest::newRow("its lock file removed from the runtime folder") << "own" << "lock" << false;
    QTest::newRow("its channel removed from the runtime folder") << "own" << "channel" << false;
    QTest::newRow("its files removed from the runtime folder") << "own" << "files" << true;
    QTest::newRow("its files left to the runtime folder's cleaner") << "own" << "cleaner" << false;
    QTest::newRow("its lock file removed from its cache folder") << "shared" << "lock" << false;
    QTest::newRow("its channel removed from its cache folder") << "shared" << "channel" << false;
    QTest::newRow("its folder removed from its cache folder") << "shared" << "folder" << true;
}

// Whatever was left under the key a start used before, or removed from under a running copy (a
// cleaner, a script), a later start of the account hands its command line to the running copy:
// it neither runs beside it nor waits for it as for an ending one. Once removed, the files are
// back where a start looks for them.
void TestApplication::laterStartFindsTheRunningCopy()
{
    QFETCH(QString, folders);
    QFETCH(QString, what);
    QFETCH(bool, putBack);

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-cleaned-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    const QString key = uniqueKey("cleaned");
    const QStringList settings = placeOf(root, folders, Account::Own);
    OldKeyObjects old;
    if (what == "old key")
        QVERIFY(old.plant(root + "/tmp", key, ::geteuid(), true));

    HelperStart running(key, {}, settings);
    QCOMPARE(running.readLine(), QByteArray("first"));
    const QStringList files = filesUnder(root);
    QVERIFY(!files.isEmpty());
    if (what == "lock" || what == "channel" || what == "files") {
        // Qt's key files were the old channel's.
        const QStringList channel{"*.channel", "qipc_sharedmemory_*", "qipc_systemsem_*"};
        const QStringList gone = filesUnder(root, what == "lock" ? QStringList{"*.lock"}
                                                : what == "channel" ? channel
                                                                    : QStringList{});
        QVERIFY(!gone.isEmpty());
        for (const QString &file : gone)
            QVERIFY(QFile::remove(file));
    } else if (what == "folder") {
        const QStringList locks = filesUnder(root, {"*.lock"});
        QVERIFY(!locks.isEmpty());
        // The copy may put a file back between the removal of the files and of the folder,
        // which then stays: removed again until the folder itself has gone once.
        const QDir folder = QFileInfo(locks.first()).dir();
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).removeRecursively(), WaitMs);
    } else if (what == "cleaner") {
        // Whatever is older than a second goes, but for what the runtime folder's rule keeps.
        const QList<ino_t> inodesBefore = inodesOf(files);
        QTest::qWait(2000);
        const QString rules = root + "/clean.conf";
        QFile conf(rules);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("e %1/run-%2 - - - 1s\n").arg(root).arg(::geteuid()).toUtf8());
        conf.close();
        QProcess cleaner;
        cleaner.start(QStringLiteral("systemd-tmpfiles"), {"--clean", rules});
        if (!cleaner.waitForFinished(WaitMs) && cleaner.error() == QProcess::FailedToStart)
            QSKIP("no systemd-tmpfiles here");
        QCOMPARE(cleaner.exitCode(), 0);
        // Passed by, not removed and put back: a start meanwhile would not find the copy.
        QCOMPARE(inodesOf(files), inodesBefore);
    }
    if (putBack)
        QTRY_VERIFY_WITH_TIMEOUT(allExist(files), WaitMs);

    const QStringList arguments{QStringLiteral("to the running copy")};
    HelperStart later(key, arguments, settings);
    QCOMPARE(later.finish(), 0);
    // "first": it ran beside the copy; "waiting": it took the copy for an ending one.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QTRY_VERIFY_WITH_TIMEOUT(allExist(files), WaitMs);
    QCOMPARE(running.finish(), 0);
}

void TestApplication::otherAccountsNeverHoldAStart_data()
{
    QTest::addColumn<int>("first"); // the account whose copy comes first, -1 for none
    QTest::addColumn<QString>("firstEnds"); // "leaves", "killed" or "runs"
    // What is made of the later account's own files ("foreign", "live pid"), or what another
    // account makes in the way before the later start ("old folder", "old key").
    QTest::addColumn<QString>("leftover");
    QTest::addColumn<int>("later");
    QTest::addColumn<QString>("folders");
    QTest::addColumn<bool>("handsOver"); // a start after the later one hands its line to it

    const int own = int(Account::Own);
    const int other = int(Account::Other);
    QTest::newRow("another account's copy has ended")
        << own << "leaves" << "" << other << "shared" << true;
    QTest::newRow("another account's copy was killed")
        << own << "killed" << "" << other << "shared" << true;
    QTest::newRow("another account's copy runs") << own << "runs" << "" << other << "shared" << true;
    QTest::newRow("the other account's copy runs") << other << "runs" << "" << own << "shared" << true;
    QTest::newRow("a lock file another account put in the runtime folder")
        << -1 << "" << "foreign" << other << "own" << true;
    QTest::newRow("a lock left naming a live process that is not its owner")
        << -1 << "" << "live pid" << own << "shared" << true;
    QTest::newRow("folders the start cannot write") << -1 << "" << "" << other << "closed" << false;
    QTest::newRow("the temporary folder's old name for the account made by another")
        << -1 << "" << "old folder" << own << "shared" << true;
    QTest::newRow("the temporary folder's old name for the account made by root")
        << -1 << "" << "old folder" << other << "shared" << true;
    QTest::newRow("another account's killed copy's System V objects under the old key")
        << -1 << "" << "old key" << other << "shared" << true;
}

// Two accounts on one computer each get their own first instance at every moment; a file this
// start cannot use, one naming a process that is not its owner, or what another account made
// where an earlier start looked, never holds it.
void TestApplication::otherAccountsNeverHoldAStart()
{
    QFETCH(int, first);
    QFETCH(QString, firstEnds);
    QFETCH(QString, leftover);
    QFETCH(int, later);
    QFETCH(QString, folders);
    QFETCH(bool, handsOver);
    if (::geteuid() != 0)
        QSKIP("only root can start a copy as another account");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-accounts-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    const QString key = uniqueKey("accounts");
    const auto settings = [&](int account, const QString &extra = {}) {
        QStringList list = placeOf(root, folders, Account(account));
        if (!extra.isEmpty())
            list << extra;
        return list;
    };

    std::unique_ptr<HelperStart> firstCopy;
    if (first >= 0) {
        firstCopy = std::make_unique<HelperStart>(
            key, QStringList{}, settings(first, firstEnds == "leaves" ? "SONVEX_INSTANCE_LEAVE=1" : ""),
            Account(first));
        QCOMPARE(firstCopy->readLine(), QByteArray("first"));
        if (firstEnds == "leaves")
            QCOMPARE(firstCopy->finish(), 0);
        else if (firstEnds == "killed")
            firstCopy->kill();
    }
    const uid_t laterUid = Account(later) == Account::Own ? ::geteuid() : OtherUid;
    const uid_t otherUid = Account(later) == Account::Own ? OtherUid : ::geteuid();
    OldKeyObjects old;
    if (leftover == "old folder") {
        QVERIFY(makeFolder(QStringLiteral("%1/tmp/sonvex-%2").arg(root).arg(laterUid), otherUid,
                           0700));
    } else if (leftover == "old key") {
        QVERIFY(old.plant(root + "/tmp", key, laterUid, false));
    } else if (!leftover.isEmpty()) {
        HelperStart earlier(key, {}, settings(later, "SONVEX_INSTANCE_LEAVE=1"), Account(later));
        QCOMPARE(earlier.readLine(), QByteArray("first"));
        QCOMPARE(earlier.finish(), 0);
        const QStringList files = leftover == "foreign" ? filesUnder(root, {"*.lock", "*.channel"})
                                                         : filesUnder(root, {"*.lock"});
        QVERIFY(!files.isEmpty());
        for (const QString &file : files) {
            const QByteArray native = QFile::encodeName(file);
            if (leftover == "foreign") {
                QVERIFY(::chown(native.constData(), 0, 0) == 0);
                QVERIFY(::chmod(native.constData(), 0600) == 0);
            } else {
                // As Qt's lock files name their holder: this test's own process, alive and
                // under the name its executable has.
                QFile lock(file);
                QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
                lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                           + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8()
                           + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
            }
        }
    }

    HelperStart laterCopy(key, {}, settings(later, handsOver ? "" : "SONVEX_INSTANCE_LEAVE=1"),
                          Account(later));
    QCOMPARE(laterCopy.readLine(), QByteArray("first"));
    if (handsOver) {
        const QStringList arguments{QStringLiteral("same account")};
        HelperStart next(key, arguments, settings(later, "SONVEX_INSTANCE_LEAVE=1"), Account(later));
        QCOMPARE(next.finish(), 0);
        QCOMPARE(next.readLine(0), QByteArray()); // "first": it did not find the later copy
        const QByteArray line = laterCopy.readLine();
        QVERIFY2(line.startsWith("message "), line.constData());
        QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    }
    QCOMPARE(laterCopy.finish(), 0);

    if (firstCopy && firstEnds == "runs") {
        // The first copy got nothing from the other account: its first message is its own.
        const QStringList arguments{QStringLiteral("own account")};
        HelperStart own(key, arguments, settings(first), Account(first));
        QCOMPARE(own.finish(), 0);
        const QByteArray line = firstCopy->readLine();
        QVERIFY2(line.startsWith("message "), line.constData());
        QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
        QCOMPARE(firstCopy->finish(), 0);
    }
}

void TestApplication::everySessionOfTheAccountMeets_data()
{
    // What the account's cache folder (in the home the system gives it) holds: "" nothing yet,
    // "read-only" (0500), "file", "root's" (made by root), "instance 0755" (the instance's folder
    // in a cache of its own, 0755 before the first start and again once it runs, as a chmod -R
    // go+rX of the home leaves it) or "instance root's", "group" (group-writable, the instance's
    // name made first by another member), "group later" (group-writable, the instance's folder
    // moved away by another member, who makes the name, once the first start runs), "temporary
    // taken" (read-only, and the first temporary name made by root); "names taken" (no home,
    // and the names sonvex-<uid>-0 to -99 in the temporary folder made by another account first);
    // "ended copy's" (the cache served a copy that has ended, its channel still marked ending,
    // and is group-writable since);
    // "no home" (the system
    // gives the account no home there is, as nobody's /nonexistent), "runtime only" (no home,
    // and a temporary folder open to all).
    QTest::addColumn<QString>("cache");
    // Each start's session: its runtime folder, "none", "own", "open" (its own, 0755),
    // "another's" or "by uid" (/run/user/<uid>), then what else it names otherwise than the
    // account's plain session: ", other home" (HOME), ", cache named" (XDG_CACHE_HOME in the
    // home), ", other temporary folder" (TMPDIR).
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("later");
    // Between the two starts: "" nothing, "put right" (the cache made usable), "put right, copy
    // held" (and the running copy stopped meanwhile), "put right, fallback removed" (and, once
    // the copy holds the cache's folder, the temporary folder it started in removed), "put right
    // once the message waits" (the copy held meanwhile, and found first in the cache's folder
    // before it reads the message in the temporary folder).
    QTest::addColumn<QString>("between");

    const auto row = [](const char *name, const char *cache, const char *first, const char *later,
                        const char *between = "") {
        QTest::newRow(name) << cache << first << later << between;
    };
    // A pair of sessions, in both orders.
    const auto pair = [](const char *name, const char *cache, const char *one, const char *other,
                         const char *between = "") {
        QTest::addRow("%s, one first", name) << cache << one << other << between;
        QTest::addRow("%s, the other first", name) << cache << other << one << between;
    };
    row("no runtime folder, cache folder read-only", "read-only", "none", "none");
    row("no runtime folder, cache folder a file", "file", "none", "none");
    row("no runtime folder, cache folder made by root", "root's", "none", "none");
    row("no runtime folder, instance folder open to all", "instance 0755", "none", "none");
    row("no runtime folder, instance folder made by root", "instance root's", "none", "none");
    row("no runtime folder, group-writable cache, its name made by another member", "group",
        "none", "none");
    row("no runtime folder, group-writable cache, its name taken by another member later",
        "group later", "none", "none");
    row("no runtime folder, unusable cache, first temporary name taken", "temporary taken", "none",
        "none");
    row("runtime folder open to all first, then its own", "", "open", "own");
    row("another account's runtime folder first, then its own", "", "another's", "own");
    pair("a runtime folder in one", "", "own", "none");
    pair("a runtime folder in one, unusable cache", "read-only", "own", "none");
    pair("HOME differs", "", "none", "none, other home");
    pair("HOME differs, no home from the system", "no home", "none", "none, other home");
    pair("XDG_CACHE_HOME in one", "", "none", "none, cache named");
    pair("XDG_CACHE_HOME in the one with a runtime folder", "", "own, cache named", "none");
    pair("XDG_CACHE_HOME in the one without a runtime folder", "", "own", "none, cache named");
    pair("HOME differs, no home from the system, the temporary names held by another account",
         "names taken", "none", "none, other home");
    pair("TMPDIR differs, unusable cache", "read-only", "none", "none, other temporary folder");
    pair("TMPDIR differs, no home from the system", "no home", "none",
         "none, other temporary folder");
    pair("the runtime folder by its variable in one, nothing else usable", "runtime only", "by uid",
         "none");
    pair("the cache put right between the starts", "read-only", "none", "none", "put right");
    pair("the cache put right between the starts, a runtime folder in one", "read-only", "own",
         "none", "put right");
    row("the cache put right with an ended copy's channel in it", "ended copy's", "none", "none",
        "put right");
    row("the cache put right while the copy is held", "read-only", "none", "none",
        "put right, copy held");
    row("the cache put right, then the copy's temporary folder removed", "read-only", "none",
        "none", "put right, fallback removed");
    row("the cache put right once the later start's message waits", "read-only", "own", "none",
        "put right once the message waits");
}

// Two starts of one account whose sessions differ (a desktop's runtime folder, or none after su,
// sudo or ssh; another HOME, XDG_CACHE_HOME or TMPDIR; a cache folder the account cannot use, or
// put right while the copy runs): the later one hands its command line to the running copy, and
// the instance's files lie in a folder of the account's alone.
void TestApplication::everySessionOfTheAccountMeets()
{
    QFETCH(QString, cache);
    QFETCH(QString, first);
    QFETCH(QString, later);
    QFETCH(QString, between);
    if (::geteuid() != 0)
        QSKIP("only root can start a copy as another account whose system home is no folder");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-sessions-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    const QString home = systemHome(root, OtherUid);
    const QString cacheFolder = home + "/.cache";
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString instance = cacheFolder + "/sonvex-instance-" + host;
    const auto ownedBy = [](const QString &path, uid_t owner, gid_t group) {
        return ::chown(QFile::encodeName(path).constData(), owner, group) == 0;
    };
    if (cache == "ended copy's") {
        QVERIFY(makeFolder(cacheFolder, OtherUid, 0700));
    } else if (cache == "read-only" || cache == "temporary taken") {
        QVERIFY(makeFolder(cacheFolder, OtherUid, 0500));
    } else if (cache == "file") {
        QFile file(cacheFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(ownedBy(cacheFolder, OtherUid, OtherUid));
    } else if (cache == "root's") {
        QVERIFY(makeFolder(cacheFolder, 0, 0755));
    } else if (cache == "instance 0755" || cache == "instance root's") {
        QVERIFY(makeFolder(cacheFolder, OtherUid, 0700));
        QVERIFY(makeFolder(instance, cache == "instance 0755" ? OtherUid : 0,
                           cache == "instance 0755" ? 0755 : 0700));
    } else if (cache.startsWith("group")) {
        QVERIFY(makeFolder(cacheFolder, OtherUid, 0770));
    } else if (cache == "no home" || cache == "runtime only" || cache == "names taken") {
        QVERIFY(QDir(home).removeRecursively());
    }
    if (cache == "names taken") {
        // Every name of the account's in the temporary folder that could be guessed.
        for (int n = 0; n < 100; ++n)
            QVERIFY(makeFolder(QStringLiteral("%1/tmp/sonvex-%2-%3").arg(root).arg(OtherUid).arg(n),
                               OtherUid - 1, 0700));
    }
    if (cache == "runtime only")
        QVERIFY(::chmod(QFile::encodeName(root + "/tmp").constData(), 0777) == 0);
    const auto takeInstanceName = [&] {
        return makeFolder(instance, OtherUid - 1, 0700) && ownedBy(instance, OtherUid - 1, OtherUid);
    };
    if (cache == "group")
        QVERIFY(takeInstanceName());
    if (cache == "temporary taken")
        QVERIFY(makeFolder(QStringLiteral("%1/tmp/sonvex-%2-0").arg(root).arg(OtherUid), 0, 0700));
    const QString openRuntime = QStringLiteral("%1/run-%2-open").arg(root).arg(OtherUid);
    QVERIFY(makeFolder(openRuntime, OtherUid, 0755));
    const QString uidRuntime = QStringLiteral("%1/run/user/%2").arg(root).arg(OtherUid);
    if (first.startsWith("by uid") || later.startsWith("by uid"))
        QVERIFY(makeFolder(uidRuntime, OtherUid, 0700));
    QVERIFY(makeFolder(root + "/home-b", OtherUid, 0755));
    QVERIFY(makeFolder(root + "/tmp-b", ::geteuid(), 01777));
    const auto settings = [&](const QString &session) {
        const QStringList parts = session.split(QStringLiteral(", "));
        const QString &runtime = parts.first();
        QString folder;
        if (runtime == "own")
            folder = QStringLiteral("%1/run-%2").arg(root).arg(OtherUid);
        else if (runtime == "open")
            folder = openRuntime;
        else if (runtime == "another's")
            folder = QStringLiteral("%1/run-%2").arg(root).arg(::geteuid());
        else if (runtime == "by uid")
            folder = uidRuntime;
        QStringList list = placeOf(root, QStringLiteral("shared"), Account::Other)
            << "XDG_RUNTIME_DIR=" + folder;
        if (parts.contains("other home"))
            list << "HOME=" + root + "/home-b";
        if (parts.contains("cache named"))
            list << "XDG_CACHE_HOME=" + home + "/.xcache";
        if (parts.contains("other temporary folder"))
            list << "TMPDIR=" + root + "/tmp-b";
        return list;
    };

    const QString key = uniqueKey("sessions");
    if (cache == "ended copy's") {
        HelperStart ended(key, {}, settings(first) << "SONVEX_INSTANCE_LEAVE=1", Account::Other);
        QCOMPARE(ended.readLine(), QByteArray("first"));
        QCOMPARE(ended.finish(), 0);
        const QStringList left = filesUnder(instance, {"*.channel"});
        QCOMPARE(left.size(), 1);
        QCOMPARE(firstByteOf(left.first()), '2');
        // Unusable: other members of its group could move its folder.
        QVERIFY(::chmod(QFile::encodeName(cacheFolder).constData(), 0770) == 0);
    }
    HelperStart running(key, {}, settings(first), Account::Other);
    QCOMPARE(running.readLine(), QByteArray("first"));
    if (cache == "instance 0755")
        QVERIFY(::chmod(QFile::encodeName(instance).constData(), 0755) == 0);
    if (cache == "group later") {
        // Where the running copy's files may be.
        QFile::rename(instance, instance + ".moved");
        QVERIFY(takeInstanceName());
    }
    // The copy's files in the temporary folder, where a start without a usable cache put them.
    const QStringList fallback = filesUnder(root + "/tmp", {"*.lock", "*.channel"});
    if (between.startsWith("put right")) {
        QVERIFY(!fallback.isEmpty());
        if (between == "put right, copy held")
            running.hold(true);
        QVERIFY(::chmod(QFile::encodeName(cacheFolder).constData(), 0700) == 0);
    }
    const QString channel = fallback.filter(".channel").value(0);
    if (cache == "ended copy's") {
        // Taken up by the copy, which is found there first from now on.
        const QString lock = QFileInfo(fallback.filter(".lock").value(0)).fileName();
        QVERIFY(eventually([&] { return isLocked(instance + '/' + lock); }));
    }
    if (between == "put right once the message waits") {
        QVERIFY(!fallback.isEmpty());
        running.hold(true);
    }
    if (between == "put right, fallback removed") {
        // Taken up by the copy: its lock is held in the cache's folder ...
        const QString lock = QFileInfo(fallback.filter(".lock").value(0)).fileName();
        QVERIFY(eventually([&] { return isLocked(instance + '/' + lock); }));
        // ... so that a start finds it there when nothing is left where it started.
        const QDir folder = QFileInfo(fallback.first()).dir();
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).removeRecursively(), WaitMs);
    }
    const QStringList arguments{QStringLiteral("from another session")};
    HelperStart laterStart(key, arguments, settings(later) << "SONVEX_INSTANCE_LEAVE=1",
                           Account::Other);
    if (between == "put right once the message waits") {
        QVERIFY(eventually([&] { return firstByteOf(channel) == '1' || laterStart.hasEnded(); }));
        QCOMPARE(firstByteOf(channel), '1');
        QVERIFY(::chmod(QFile::encodeName(cacheFolder).constData(), 0700) == 0);
        // What the copy's take-up of the cache's folder shows a start, in files the start makes
        // as it looks there: the lock and the channel's mark held. The copy reads the message
        // only on its next poll.
        const QString name = QFileInfo(channel).completeBaseName();
        const QString newChannel = instance + '/' + name + ".channel";
        QVERIFY(eventually([&] {
            return QFileInfo(instance + '/' + name + ".lock").exists()
                && QFileInfo(newChannel).size() >= Base::InstanceChannel::Size;
        }));
        const int lockFd = ::open(QFile::encodeName(instance + '/' + name + ".lock").constData(),
                                  O_RDWR | O_CLOEXEC);
        const int channelFd = ::open(QFile::encodeName(newChannel).constData(), O_RDWR | O_CLOEXEC);
        const auto closeBoth = qScopeGuard([&] {
            ::close(lockFd);
            ::close(channelFd);
        });
        QVERIFY(lockFd >= 0 && channelFd >= 0);
        QVERIFY(eventually([&] { return ::flock(lockFd, LOCK_EX | LOCK_NB) == 0; }));
        struct flock mark {};
        mark.l_type = F_WRLCK;
        mark.l_whence = SEEK_SET;
        mark.l_start = Base::InstanceChannel::Size;
        mark.l_len = 1;
        QVERIFY(eventually([&] { return ::fcntl(channelFd, F_OFD_SETLK, &mark) == 0; }));
        // Found there for many of its looks, the start writes nothing there: its message waits
        // where it is.
        QTest::qWait(1000);
        QVERIFY(firstByteOf(newChannel) != '1');
        QCOMPARE(firstByteOf(channel), '1');
    }
    if (between == "put right once the message waits")
        running.hold(false);
    if (between == "put right, copy held") {
        // The start took the lock in the cache's folder before it found the copy in the
        // temporary folder: it hands over there and keeps nothing of what it took.
        QVERIFY(eventually([&] { return firstByteOf(channel) == '1' || laterStart.hasEnded(); }));
        QCOMPARE(firstByteOf(channel), '1');
        const QString name = QFileInfo(channel).completeBaseName();
        QVERIFY(QFileInfo::exists(instance + '/' + name + ".lock"));
        QTRY_VERIFY(!isLocked(instance + '/' + name + ".lock")
                    && !isLocked(instance + '/' + name + ".channel"));
        // Checked while it still waits for the copy, or it proves nothing.
        QVERIFY(!laterStart.hasEnded());
        running.hold(false);
    }
    QCOMPARE(laterStart.finish(), 0);
    // "first": it ran beside the running copy, a second window.
    QCOMPARE(laterStart.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);

    // Put right, the account's own folder serves on.
    if (cache == "instance 0755" || between.startsWith("put right"))
        QVERIFY(!filesUnder(instance, {"*.lock"}).isEmpty());
    // Wherever they are, no other account could have made, filled or replaced them.
    const QStringList locks = filesUnder(root, {"*.lock"});
    QVERIFY(!locks.isEmpty());
    for (const QString &lock : locks) {
        struct stat info {};
        const QByteArray folder = QFile::encodeName(QFileInfo(lock).path());
        QVERIFY(::lstat(folder.constData(), &info) == 0);
        QVERIFY2(S_ISDIR(info.st_mode) && info.st_uid == OtherUid && (info.st_mode & 0777) == 0700,
                 folder.constData());
    }
}

void TestApplication::temporaryFolderTakenOnlyWhereSafe_data()
{
    // The temporary folder the start may take: the system's (/tmp) or, where the system has
    // none, the session's (TMPDIR).
    QTest::addColumn<QString>("which");
    // "sticky" (the system's, open to all with the sticky bit), "open to all" (0777, no sticky
    // bit: anyone may move what the account makes there) or "another account's" (sticky, but
    // its owner may).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("taken");
    for (const char *which : {"system", "session"}) {
        QTest::addRow("%s, sticky", which) << which << "sticky" << true;
        QTest::addRow("%s, open to all without the sticky bit", which)
            << which << "open to all" << false;
        QTest::addRow("%s, another account's", which) << which << "another account's" << false;
    }
}

// An account without a usable cache or runtime folder keeps its instance in the temporary
// folder only where no other account can move what it makes there; without one it runs as the
// only instance, and says so.
void TestApplication::temporaryFolderTakenOnlyWhereSafe()
{
    QFETCH(QString, which);
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    if (::geteuid() != 0)
        QSKIP("only root can start a copy as another account");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-temporary-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    QVERIFY(QDir(systemHome(root, OtherUid)).removeRecursively());
    const QString temp = which == "system" ? root + "/tmp" : root + "/tmp-b";
    if (which == "session")
        QVERIFY(QDir(root + "/tmp").removeRecursively());
    const uid_t owner = kind == "another account's" ? OtherUid - 1 : ::geteuid();
    QVERIFY(makeFolder(temp, owner, kind == "open to all" ? 0777 : 01777));

    HelperStart start(uniqueKey("temporary"), {},
                      placeOf(root, QStringLiteral("shared"), Account::Other)
                          << "TMPDIR=" + temp << "SONVEX_INSTANCE_LEAVE=1",
                      Account::Other);
    QCOMPARE(start.readLine(), QByteArray("first"));
    QCOMPARE(start.finish(), 0);
    // Without a place that every session of the account finds (the session's temporary folder
    // is its own), the user is told why a second window may open.
    QByteArrayList warnings = start.records();
    warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                  [](const QByteArray &record) {
                                      return !record.contains("[warning]");
                                  }),
                   warnings.end());
    QVERIFY2(warnings.isEmpty() == (taken && which == "system"), warnings.join('\n').constData());
    const QStringList made = QDir(temp).entryList({"sonvex-*"}, QDir::AllEntries | QDir::System);
    QCOMPARE(made.size(), taken ? 1 : 0);
    if (taken) {
        QVERIFY2(made.first().startsWith(QStringLiteral("sonvex-%1-").arg(OtherUid)),
                 qPrintable(made.first()));
        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(temp + '/' + made.first()).constData(), &info) == 0);
        QVERIFY(S_ISDIR(info.st_mode) && info.st_uid == OtherUid && (info.st_mode & 0777) == 0700);
    }
    QCOMPARE(filesUnder(root, {"*.lock"}).isEmpty(), !taken);
}

// The system calls of a process traced with strace into `trace`, one a line.
QStringList tracedCalls(const QString &trace)
{
    QStringList lines;
    QFile file(trace);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.contains("resumed>") && line.contains('('))
                lines << QString::fromUtf8(line);
        }
    }
    return lines;
}

// Where in `lines` a copy's poll looked at its lock file at `lock`: its look marks each poll.
QList<int> pollsIn(const QStringList &lines, const QString &lock)
{
    QList<int> marks;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(QLatin1Char('"') + lock + QLatin1Char('"'))
            && lines.at(i).contains(QLatin1String("stat")))
            marks << i;
    }
    return marks;
}

// What runs a copy under strace, writing to `trace`, with the environment it needs for that.
QStringList tracer(const QString &trace)
{
    return {"strace", "-f", "-qq", "-o", trace, "--"};
}

QStringList traceable()
{
    // LeakSanitizer cannot look at a traced process: it would end it with status 1.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + sanitizer + (sanitizer.isEmpty() ? "" : ":") + "detect_leaks=0"};
}

// A copy of the other account started under strace in a scene of its own, in its cache or, with
// no home, in /tmp, holding one lock. A failed start fails the test; started() says so.
class TracedCopy
{
public:
    TracedCopy(const char *purpose, bool home)
        : mKey(uniqueKey(purpose))
    {
        QVERIFY(mScene.isValid());
        QVERIFY(makeScene(root()));
        if (!home)
            QVERIFY(QDir(systemHome(root(), OtherUid)).removeRecursively());
        mSettings = placeOf(root(), QStringLiteral("shared"), Account::Other);
        mRunning.emplace(mKey, QStringList(), mSettings + traceable(), Account::Other,
                         tracer(trace()));
        QCOMPARE(mRunning->readLine(), QByteArray("first"));
        const QStringList locks =
            filesUnder(home ? systemHome(root(), OtherUid) : root() + "/tmp", {"*.lock"});
        QCOMPARE(locks.size(), 1);
        mLock = locks.first();
    }

    [[nodiscard]] bool started() const { return !mLock.isEmpty(); }
    [[nodiscard]] QString root() const { return mScene.path(); }
    [[nodiscard]] QString trace() const { return root() + "/trace"; }
    [[nodiscard]] const QString &key() const { return mKey; }
    [[nodiscard]] const QStringList &settings() const { return mSettings; }
    [[nodiscard]] const QString &lock() const { return mLock; }
    HelperStart &running() { return *mRunning; }

private:
    QTemporaryDir mScene{QDir::tempPath() + "/sonvex-traced-XXXXXX"};
    QString mKey;
    QStringList mSettings;
    std::optional<HelperStart> mRunning;
    QString mLock;
};

void TestApplication::idleCopyMakesFewSystemCalls_data()
{
    // Where the copy of an account keeps its instance: the account's cache, or, for an account
    // without a home, its folder in the temporary folder.
    QTest::addColumn<bool>("home");
    QTest::newRow("in the account's cache") << true;
    QTest::newRow("in the temporary folder, no home") << false;
}

// An idle copy's poll looks at the folders it holds: a few system calls a second, counted, not
// every place an account's session may have chosen.
void TestApplication::idleCopyMakesFewSystemCalls()
{
    QFETCH(bool, home);
    if (::geteuid() != 0)
        QSKIP("only root can start a copy as another account");
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("no strace here");

    TracedCopy copy("idle", home);
    if (!copy.started())
        return;
    HelperStart &running = copy.running();

    const auto calls = [&] { return tracedCalls(copy.trace()); };
    const auto polls = [&](const QStringList &lines) { return pollsIn(lines, copy.lock()); };
    // Past its start, and the first poll that looks at every folder once.
    constexpr int skipped = 3;
    constexpr int counted = 5;
    QVERIFY(eventually([&] { return polls(calls()).size() > skipped + counted; }));
    const QStringList lines = calls();
    const QList<int> marks = polls(lines);
    const int perPoll = (marks.at(skipped + counted) - marks.at(skipped)) / counted;
    // Each poll's look at its files and the wait for the next, 5 or 6 here: walking every place
    // each poll made over 20 in this small scene.
    QVERIFY2(perPoll <= 12,
             qPrintable(QStringLiteral("%1 system calls a poll:\n").arg(perPoll)
                        + lines.mid(marks.at(skipped), marks.at(skipped + 1) - marks.at(skipped))
                              .join(QLatin1Char('\n'))));

    const QStringList arguments{QStringLiteral("to the idle copy")};
    HelperStart later(copy.key(), arguments, copy.settings() + QStringList{"SONVEX_INSTANCE_LEAVE=1"},
                      Account::Other);
    QCOMPARE(later.finish(), 0);
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(running.finish(), 0);
}

// Names of the other account's form that yet another account puts in its way, never one the
// account makes itself ('.' is no letter of a made name).
QString foreignPrefix()
{
    return QStringLiteral("sonvex-%1-f.").arg(OtherUid);
}

// `count` such folders in the temporary folder `temp`.
bool plantForeignNames(const QString &temp, int count)
{
    for (int n = 0; n < count; ++n) {
        const QByteArray path =
            QFile::encodeName(temp + '/' + foreignPrefix() + QString::number(n));
        if (::mkdir(path.constData(), 0700) != 0
            || ::chown(path.constData(), OtherUid - 1, OtherUid - 1) != 0)
            return false;
    }
    return true;
}

bool removeForeignNames(const QString &temp)
{
    const QStringList names =
        QDir(temp).entryList({foreignPrefix() + '*'}, QDir::Dirs | QDir::Hidden | QDir::System);
    return !names.isEmpty() && std::all_of(names.begin(), names.end(), [&](const QString &name) {
        return QDir(temp).rmdir(name);
    });
}

// Past the bound of names of another's that a start reads in /tmp.
constexpr int CrowdNames = 2100;

// The other account's own folders of its form in the temporary folder `temp`.
QStringList ownFoldersIn(const QString &temp)
{
    QStringList own;
    const QStringList names = QDir(temp).entryList({QStringLiteral("sonvex-%1-*").arg(OtherUid)},
                                                   QDir::Dirs | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        struct stat info {};
        if (::lstat(QFile::encodeName(temp + '/' + name).constData(), &info) == 0
            && S_ISDIR(info.st_mode) && info.st_uid == OtherUid)
            own << name;
    }
    return own;
}

void TestApplication::foreignNamesCostAStartLittle_data()
{
    // How many names of the account's form another account made in the temporary folder.
    QTest::addColumn<int>("names");
    // Whether the account has a home: without one its copy lies in the temporary folder, among
    // those names.
    QTest::addColumn<bool>("home");
    QTest::newRow("10,000 names, the copy in the account's cache") << 10000 << true;
    QTest::newRow("1,000 names, the copy among them") << 1000 << false;
}

// Names another account made in /tmp in the account's form ("sonvex-<uid>-*", which anyone can
// make by the thousand) cost a start one look each, up to a bound, and never an open: the start
// hands its command line to the one running copy.
void TestApplication::foreignNamesCostAStartLittle()
{
    QFETCH(int, names);
    QFETCH(bool, home);
    if (::geteuid() != 0)
        QSKIP("only root can make names as one account and start a copy as another");
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("no strace here");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-foreign-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    if (!home)
        QVERIFY(QDir(systemHome(root, OtherUid)).removeRecursively());
    QVERIFY(plantForeignNames(root + "/tmp", names));
    const QString foreign = foreignPrefix();
    const QString key = uniqueKey("foreign");
    const QStringList settings = placeOf(root, QStringLiteral("shared"), Account::Other);
    HelperStart running(key, {}, settings, Account::Other);
    QCOMPARE(running.readLine(), QByteArray("first"));

    const QString trace = root + "/trace";
    const QStringList arguments{QStringLiteral("past the names")};
    HelperStart later(key, arguments, settings + traceable() << "SONVEX_INSTANCE_LEAVE=1",
                      Account::Other, tracer(trace));
    QCOMPARE(later.finish(), 0);
    // "first": it ran beside the running copy.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);

    const QStringList touched = tracedCalls(trace).filter(foreign);
    const QStringList opened = touched.filter(QRegularExpression("\\bopen(at)?\\("));
    QVERIFY2(opened.isEmpty(), qPrintable(opened.mid(0, 5).join('\n')));
    // One look each in each of its two walks (/tmp, and TMPDIR, the same folder here), a few
    // thousand at most whatever their number: a look per name in each walk made 20,000 and more
    // here.
    QVERIFY2(touched.size() <= 6000, qPrintable(QString::number(touched.size())));
}

// An account without a home whose /tmp is full at its first start (any account can fill it)
// runs in its session's cache, and says that a start of another session may not find it. Once
// /tmp has room again, the copy takes up its place there, and a start with another HOME hands
// over.
void TestApplication::roomBackInTheTemporaryFolderIsTakenUp()
{
    if (::geteuid() != 0)
        QSKIP("only root can mount a file system and start a copy as another account");
    PrivateMounts mounts;
    if (!mounts.isReady())
        QSKIP("no mount namespace of the test's own can be had here");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-room-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    QVERIFY(QDir(systemHome(root, OtherUid)).removeRecursively());
    for (const char *home : {"/home-a", "/home-b"})
        QVERIFY(makeFolder(root + home, OtherUid, 0700));
    const QString temp = root + "/tmp";
    QVERIFY(mounts.mountSmall(temp, 0, 01777));
    QVERIFY(mounts.fill(temp));
    const QString key = uniqueKey("room");
    const QStringList settings = placeOf(root, QStringLiteral("shared"), Account::Other);

    HelperStart running(key, {}, settings + QStringList{"HOME=" + root + "/home-a"},
                        Account::Other, mounts.wrapper());
    QCOMPARE(running.readLine(), QByteArray("first"));
    // Its try in /tmp left its lock file; made again when the copy looks there once more, on
    // its first poll, while /tmp is still full.
    const QStringList tried = filesUnder(mounts.path(temp), {"*.lock"});
    QCOMPARE(tried.size(), 1);
    QVERIFY(QFile::remove(tried.first()));
    QVERIFY(eventually([&] { return QFileInfo::exists(tried.first()) || !running.isRunning(); }));
    QVERIFY(running.isRunning());

    QVERIFY(mounts.empty(temp));
    // Taken up: a try that still met the full folder held the lock for a moment too, but never
    // made its channel whole.
    const QFileInfo lock(tried.first());
    const QString channel = lock.path() + '/' + lock.completeBaseName() + ".channel";
    QVERIFY(eventually([&] {
        return (isLocked(tried.first()) && QFileInfo(channel).size() >= Base::InstanceChannel::Size)
            || !running.isRunning();
    }));

    const QStringList arguments{QStringLiteral("from home b")};
    HelperStart later(key, arguments,
                      settings + QStringList{"HOME=" + root + "/home-b", "SONVEX_INSTANCE_LEAVE=1"},
                      Account::Other, mounts.wrapper());
    QCOMPARE(later.finish(), 0);
    // "first": a second window.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);
    const QByteArrayList records = running.records();
    QVERIFY2(std::any_of(records.begin(), records.end(),
                         [](const QByteArray &record) {
                             return record.contains("[warning]")
                                 && record.contains("neither a usable cache");
                         }),
             records.join('\n').constData());
}

void TestApplication::lostPlaceIsLeft_data()
{
    // Whether the account has a home: its copy lies in its cache, else in /tmp.
    QTest::addColumn<bool>("home");
    // What becomes of the copy's folder: "removed" or "unusable" (0500).
    QTest::addColumn<QString>("change");
    QTest::newRow("its folder in /tmp removed") << false << "removed";
    QTest::newRow("its folder in /tmp made unusable") << false << "unusable";
    QTest::newRow("its folder in the cache made unusable") << true << "unusable";
}

// A running copy whose folder is removed or made unusable takes up the place a start looks in
// now, leaves the old one and goes quiet again: its polls walk no folder. A later start hands
// over.
void TestApplication::lostPlaceIsLeft()
{
    QFETCH(bool, home);
    QFETCH(QString, change);
    if (::geteuid() != 0)
        QSKIP("only root can start a copy as another account");
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("no strace here");

    TracedCopy copy("lost", home);
    if (!copy.started())
        return;
    HelperStart &running = copy.running();
    const QString folder = QFileInfo(copy.lock()).path();
    // Past its first poll, which looks at every folder once.
    QVERIFY(eventually([&] { return pollsIn(tracedCalls(copy.trace()), copy.lock()).size() > 2; }));

    if (change == "removed") {
        // The copy may put a file back between the removal of the files and of the folder.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).removeRecursively(), WaitMs);
    } else {
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
    }
    // The place taken up: a lock held in another folder of /tmp (made again under the removed
    // one's name, or a new one beside the one made unusable).
    QString lock;
    QVERIFY(eventually([&] {
        const QStringList found = filesUnder(copy.root() + "/tmp", {"*.lock"});
        for (const QString &file : found) {
            if ((change == "removed" || QFileInfo(file).path() != folder) && isLocked(file))
                lock = file;
        }
        return !lock.isEmpty() || !running.isRunning();
    }));
    QVERIFY(running.isRunning());

    // Quiet again: past the poll that took it up (and watched its files), no poll reads a
    // folder.
    constexpr int counted = 4;
    const auto laterPolls = [&](const QStringList &lines) {
        int watched = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const QString &call = lines.at(i);
            if (call.contains(QLatin1String("inotify_add_watch")) && call.contains(lock))
                watched = i;
        }
        QList<int> marks = pollsIn(lines, lock);
        marks.erase(std::remove_if(marks.begin(), marks.end(), [&](int i) { return i < watched; }),
                    marks.end());
        return watched < 0 ? QList<int>() : marks;
    };
    QVERIFY(eventually([&] { return laterPolls(tracedCalls(copy.trace())).size() > counted; }));
    const QStringList lines = tracedCalls(copy.trace());
    const QList<int> marks = laterPolls(lines);
    const QStringList walks = lines.mid(marks.first(), marks.at(counted) - marks.first())
                                  .filter(QLatin1String("getdents"));
    QVERIFY2(walks.isEmpty(), qPrintable(walks.join('\n')));

    const QStringList arguments{QStringLiteral("to the moved copy")};
    HelperStart later(copy.key(), arguments, copy.settings() + QStringList{"SONVEX_INSTANCE_LEAVE=1"},
                      Account::Other);
    QCOMPARE(later.finish(), 0);
    // "first": it ran beside the running copy.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);
}

void TestApplication::crowdedTemporaryFolderStillMeets_data()
{
    // The account's cache in the home the system gives it: "read-only" (0500), "root's", or
    // "no home" at all.
    QTest::addColumn<QString>("cache");
    // When another account puts its names in /tmp: "before" the first start, "after" it, or
    // "after, then removed" halfway through the later starts.
    QTest::addColumn<QString>("names");
    QTest::newRow("names before the first start, cache read-only") << "read-only" << "before";
    QTest::newRow("names after the first start, cache read-only") << "read-only" << "after";
    QTest::newRow("names after the first start, cache root's") << "root's" << "after";
    QTest::newRow("names after the first start, no home") << "no home" << "after";
    QTest::newRow("names after the first start, then removed, no home")
        << "no home" << "after, then removed";
}

// An account whose cache cannot serve and that has no runtime folder (su, cron, a container)
// meets only in /tmp, where another account can put names of its form by the thousand, before
// its first start or while its copy runs, and take them away again: each later start hands its
// command line to the one copy within seconds, and none makes a folder.
void TestApplication::crowdedTemporaryFolderStillMeets()
{
    QFETCH(QString, cache);
    QFETCH(QString, names);
    if (::geteuid() != 0)
        QSKIP("only root can make names as one account and start a copy as another");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-crowded-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    const QString home = systemHome(root, OtherUid);
    if (cache == "read-only")
        QVERIFY(makeFolder(home + "/.cache", OtherUid, 0500));
    else if (cache == "root's")
        QVERIFY(makeFolder(home + "/.cache", 0, 0755));
    else
        QVERIFY(QDir(home).removeRecursively());
    const QString temp = root + "/tmp";
    if (names == "before")
        QVERIFY(plantForeignNames(temp, CrowdNames));
    const QString key = uniqueKey("crowded");
    const QStringList settings = placeOf(root, QStringLiteral("shared"), Account::Other);
    constexpr int starts = 10;
    const QString messages = QStringLiteral("SONVEX_INSTANCE_MESSAGES=%1").arg(starts);
    HelperStart running(key, {}, settings + QStringList{messages}, Account::Other);
    QCOMPARE(running.readLine(), QByteArray("first"));
    if (names.startsWith("after"))
        QVERIFY(plantForeignNames(temp, CrowdNames));
    const QStringList folders = ownFoldersIn(temp);
    QCOMPARE(folders.size(), 1);

    for (int n = 0; n < starts; ++n) {
        if (names == "after, then removed" && n == starts / 2)
            QVERIFY(removeForeignNames(temp));
        const QStringList arguments{QStringLiteral("start %1").arg(n)};
        QElapsedTimer clock;
        clock.start();
        HelperStart later(key, arguments, settings + QStringList{"SONVEX_INSTANCE_LEAVE=1"},
                          Account::Other);
        QCOMPARE(later.finish(), 0);
        QVERIFY2(clock.elapsed() < StartBoundMs,
                 qPrintable(QStringLiteral("start %1 took %2 ms").arg(n).arg(clock.elapsed())));
        // "first": it ran beside the running copy, a second window.
        QCOMPARE(later.readLine(0), QByteArray());
        const QByteArray line = running.readLine();
        QVERIFY2(line.startsWith("message "), line.constData());
        QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    }
    QCOMPARE(running.finish(), 0);
    // No start made a folder it did not use.
    QCOMPARE(ownFoldersIn(temp), folders);
}

// An account whose cache cannot serve (root's) lies on the file system of /tmp, as on a machine
// of one disk. Another account fills /tmp and frees it again and again, with names of the
// account's form put there while its copy runs: the copy's checks of the account's places (on
// its GUI thread) never read /tmp and make no folder, and a later start hands over.
void TestApplication::flippingRoomCostsTheCopyNothing()
{
    if (::geteuid() != 0)
        QSKIP("only root can mount a file system and start a copy as another account");
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("no strace here");
    PrivateMounts mounts;
    if (!mounts.isReady())
        QSKIP("no mount namespace of the test's own can be had here");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-flipping-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    const QString temp = root + "/tmp";
    QVERIFY(mounts.mountSmall(temp, 0, 01777));
    const QString home = systemHome(root, OtherUid);
    QVERIFY(makeFolder(mounts.path(temp + "/home"), OtherUid, 0755));
    QVERIFY(makeFolder(mounts.path(temp + "/home/.cache"), 0, 0755));
    QVERIFY(mounts.bind(temp + "/home", home));
    const QString key = uniqueKey("flipping");
    const QString trace = root + "/trace";
    const QStringList settings = placeOf(root, QStringLiteral("shared"), Account::Other);
    HelperStart running(key, {}, settings + traceable(), Account::Other,
                        mounts.wrapper() + tracer(trace));
    QCOMPARE(running.readLine(), QByteArray("first"));
    QVERIFY(plantForeignNames(mounts.path(temp), CrowdNames));
    const QStringList folders = ownFoldersIn(mounts.path(temp));
    QCOMPARE(folders.size(), 1);

    // Each check looks at whether the account's cache came to serve.
    const QString cache = home + "/.cache";
    const auto polls = [&] { return pollsIn(tracedCalls(trace), cache).size(); };
    QVERIFY(eventually([&] { return polls() > 2 || !running.isRunning(); }));
    const int from = polls();
    for (int flip = 0; flip < 6; ++flip) {
        const int seen = polls();
        QVERIFY(flip % 2 == 0 ? mounts.fill(temp) : mounts.empty(temp));
        // Seen by two of the copy's checks.
        QVERIFY(eventually([&] { return polls() >= seen + 2 || !running.isRunning(); }));
    }
    QVERIFY(running.isRunning());
    const QStringList lines = tracedCalls(trace);
    const QList<int> marks = pollsIn(lines, cache);
    // A check that reads /tmp, 2,100 names here and 300,000 on a busy machine, took the GUI
    // thread 100 ms and more, and made a folder each time.
    const QStringList walks = lines.mid(marks.at(from - 1)).filter(QLatin1String("getdents"));
    QVERIFY2(walks.isEmpty(), qPrintable(walks.mid(0, 5).join('\n')));
    QCOMPARE(ownFoldersIn(mounts.path(temp)), folders);

    const QStringList arguments{QStringLiteral("past the flipping room")};
    HelperStart later(key, arguments, settings + QStringList{"SONVEX_INSTANCE_LEAVE=1"},
                      Account::Other, mounts.wrapper());
    QCOMPARE(later.finish(), 0);
    // "first": a second window.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);
}

// Hundreds of the account's own folders in /tmp, as starts crowded out of it once made one
// each: a start holds a few places however many it finds, so that under the usual limit of
// 1,024 open files it shows its window within seconds, and a later start hands over.
void TestApplication::manyOwnFoldersCostAStartFewPlaces()
{
    if (::geteuid() != 0)
        QSKIP("only root can start a copy as another account");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-many-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    QVERIFY(QDir(systemHome(root, OtherUid)).removeRecursively());
    constexpr int made = 600;
    for (int n = 0; n < made; ++n) {
        QVERIFY(makeFolder(QStringLiteral("%1/tmp/sonvex-%2-old%3")
                               .arg(root)
                               .arg(OtherUid)
                               .arg(n, 3, 10, QLatin1Char('0')),
                           OtherUid, 0700));
    }
    const QString key = uniqueKey("many");
    const QStringList settings = placeOf(root, QStringLiteral("shared"), Account::Other);
    const QStringList limited{"prlimit", "--nofile=1024:1024", "--"};

    HelperStart running(key, {}, settings, Account::Other, limited);
    QCOMPARE(running.readLine(StartBoundMs), QByteArray("first"));
    const int open = QDir(QStringLiteral("/proc/%1/fd").arg(running.pid()))
                         .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                         .size();
    // Three for each place beside what the program opens anyway: a place in each folder
    // found ran out of them.
    QVERIFY2(open < 100, qPrintable(QStringLiteral("%1 files open").arg(open)));

    const QStringList arguments{QStringLiteral("past the many folders")};
    QElapsedTimer clock;
    clock.start();
    HelperStart later(key, arguments, settings + QStringList{"SONVEX_INSTANCE_LEAVE=1"},
                      Account::Other, limited);
    QCOMPARE(later.finish(), 0);
    QVERIFY2(clock.elapsed() < StartBoundMs, qPrintable(QString::number(clock.elapsed())));
    // "first": a second window.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);
}

// A copy whose folder in /tmp is renamed to another name of the account's form, where a start
// still finds it, follows it there: its later checks read no folder, it warns of nothing, and a
// later start hands over.
void TestApplication::renamedFolderIsFollowed()
{
    if (::geteuid() != 0)
        QSKIP("only root can start a copy as another account");
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("no strace here");

    TracedCopy copy("renamed", false);
    if (!copy.started())
        return;
    HelperStart &running = copy.running();
    // Past its first poll, which looks at every folder once.
    QVERIFY(eventually([&] {
        return pollsIn(tracedCalls(copy.trace()), copy.lock()).size() > 2 || !running.isRunning();
    }));
    // Each check looks at whether the account's cache came to serve, before and after the
    // rename.
    const QString cache = systemHome(copy.root(), OtherUid) + "/.cache";
    const auto polls = [&] { return pollsIn(tracedCalls(copy.trace()), cache).size(); };

    const QString folder = QFileInfo(copy.lock()).path();
    const QString renamed =
        QStringLiteral("%1/tmp/sonvex-%2-renamed").arg(copy.root()).arg(OtherUid);
    const int before = polls();
    QVERIFY(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(renamed).constData())
            == 0);
    // Past the check that sees it, which may look further once.
    constexpr int counted = 4;
    QVERIFY(eventually([&] { return polls() > before + 1 + counted || !running.isRunning(); }));
    QVERIFY(running.isRunning());
    const QStringList lines = tracedCalls(copy.trace());
    const QList<int> marks = pollsIn(lines, cache);
    const QStringList walks =
        lines.mid(marks.at(before + 1), marks.at(before + 1 + counted) - marks.at(before + 1))
            .filter(QLatin1String("getdents"));
    QVERIFY2(walks.isEmpty(), qPrintable(walks.mid(0, 5).join('\n')));
    QVERIFY(isLocked(renamed + '/' + QFileInfo(copy.lock()).fileName()));

    const QStringList arguments{QStringLiteral("to the renamed folder")};
    HelperStart later(copy.key(), arguments,
                      copy.settings() + QStringList{"SONVEX_INSTANCE_LEAVE=1"}, Account::Other);
    QCOMPARE(later.finish(), 0);
    // "first": it ran beside the running copy.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);
    const QByteArrayList records = running.records();
    QVERIFY2(std::none_of(records.begin(), records.end(),
                          [](const QByteArray &record) { return record.contains("[warning]"); }),
             records.join('\n').constData());
}

void TestApplication::closedFolderStillMeets_data()
{
    // Whether the account has a home: its copy lies in its cache, else in /tmp.
    QTest::addColumn<bool>("home");
    QTest::newRow("its folder in /tmp made read-only") << false;
    QTest::newRow("its folder in the cache made read-only") << true;
}

// A copy's folder made read-only (0500) is left on the copy's next check; a start that comes
// before it (the copy stopped meanwhile) hands its command line over there rather than run
// beside it.
void TestApplication::closedFolderStillMeets()
{
    QFETCH(bool, home);
    if (::geteuid() != 0)
        QSKIP("only root can start a copy as another account");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-closed-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    if (!home)
        QVERIFY(QDir(systemHome(root, OtherUid)).removeRecursively());
    const QString key = uniqueKey("closed");
    const QStringList settings = placeOf(root, QStringLiteral("shared"), Account::Other);
    HelperStart running(key, {}, settings, Account::Other);
    QCOMPARE(running.readLine(), QByteArray("first"));
    const QStringList locks =
        filesUnder(home ? systemHome(root, OtherUid) : root + "/tmp", {"*.lock"});
    QCOMPARE(locks.size(), 1);
    const QFileInfo lock(locks.first());
    const QString channel = lock.path() + '/' + lock.completeBaseName() + ".channel";

    running.hold(true);
    QVERIFY(::chmod(QFile::encodeName(lock.path()).constData(), 0500) == 0);
    const QStringList arguments{QStringLiteral("to the closed folder")};
    HelperStart later(key, arguments, settings + QStringList{"SONVEX_INSTANCE_LEAVE=1"},
                      Account::Other);
    QVERIFY(eventually([&] { return firstByteOf(channel) == '1' || later.hasEnded(); }));
    QCOMPARE(firstByteOf(channel), '1');
    running.hold(false);
    QCOMPARE(later.finish(), 0);
    // "first": a second window.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);
}

void TestApplication::ownerDyingWhileAStartWaits_data()
{
    // Whether another start takes the killed owner's place before the waiting start looks again.
    QTest::addColumn<bool>("replaced");
    QTest::newRow("the waiting start takes its place") << false;
    QTest::newRow("another start took its place first") << true;
}

// An owner killed before it took a later start's message: the waiting start takes its place
// with its own command line or, when another start took it first, hands the message to that
// one. The message is never lost, nor is a second window opened.
void TestApplication::ownerDyingWhileAStartWaits()
{
    QFETCH(bool, replaced);
    const QString key = uniqueKey("dying");
    HelperStart owner(key, {});
    QCOMPARE(owner.readLine(), QByteArray("first"));
    owner.hold(true);
    const QStringList arguments{QStringLiteral("to the dying owner")};
    HelperStart later(key, arguments, {"SONVEX_INSTANCE_LEAVE=1"});
    QVERIFY(eventually([&] { return stateOf(key) == '1' || later.hasEnded(); }));
    QCOMPARE(stateOf(key), '1');
    if (replaced)
        later.hold(true);
    owner.kill();
    if (!replaced) {
        QCOMPARE(later.readLine(), QByteArray("first"));
        QCOMPARE(later.finish(), 0);
        return;
    }

    HelperStart next(key, {});
    const QString lock = Base::InstanceFiles::lockPath(key);
    QVERIFY(eventually([&] { return isLocked(lock) || next.hasEnded(); }));
    later.hold(false);
    QCOMPARE(next.readLine(), QByteArray("first"));
    QCOMPARE(later.finish(), 0);
    // "first": it took the place beside the new owner.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = next.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(next.finish(), 0);
}

// A copy whose only folder is made read-only while /tmp is full, so that no other place can be
// had: it keeps that folder, and a later start hands over there.
void TestApplication::onlyPlaceIsKept()
{
    if (::geteuid() != 0)
        QSKIP("only root can mount a file system and start a copy as another account");
    PrivateMounts mounts;
    if (!mounts.isReady())
        QSKIP("no mount namespace of the test's own can be had here");

    QTemporaryDir scene(QDir::tempPath() + "/sonvex-only-XXXXXX");
    QVERIFY(scene.isValid());
    const QString root = scene.path();
    QVERIFY(makeScene(root));
    QVERIFY(QDir(systemHome(root, OtherUid)).removeRecursively());
    const QString temp = root + "/tmp";
    QVERIFY(mounts.mountSmall(temp, 0, 01777));
    const QString key = uniqueKey("only");
    const QStringList settings = placeOf(root, QStringLiteral("shared"), Account::Other);
    HelperStart running(key, {}, settings, Account::Other, mounts.wrapper());
    QCOMPARE(running.readLine(), QByteArray("first"));
    const QStringList locks = filesUnder(mounts.path(temp), {"*.lock"});
    QCOMPARE(locks.size(), 1);

    QVERIFY(mounts.fill(temp));
    QVERIFY(::chmod(QFile::encodeName(QFileInfo(locks.first()).path()).constData(), 0500) == 0);
    // Its check tried a new place, where no channel can be made whole.
    QVERIFY(eventually([&] {
        return filesUnder(mounts.path(temp), {"*.lock"}).size() > 1 || !running.isRunning();
    }));
    QVERIFY(running.isRunning());

    const QStringList arguments{QStringLiteral("to the only place")};
    HelperStart later(key, arguments, settings + QStringList{"SONVEX_INSTANCE_LEAVE=1"},
                      Account::Other, mounts.wrapper());
    QCOMPARE(later.finish(), 0);
    // "first": it ran beside the running copy, a second window.
    QCOMPARE(later.readLine(0), QByteArray());
    const QByteArray line = running.readLine();
    QVERIFY2(line.startsWith("message "), line.constData());
    QCOMPARE(QByteArray::fromHex(line.mid(8)), joinedArguments(arguments));
    QCOMPARE(running.finish(), 0);
}

int main(int argc, char **argv)
{
    processArguments = Base::Application::arguments(argc, argv);
    Base::Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
