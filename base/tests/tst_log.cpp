/*
 * Tests the logging facade. initTestCase starts the log once with the option list kOption, and
 * every later test then writes a record carrying a fresh marker from uniqueMarker. The test reads
 * the log file back through logLines and recordsOf to see whether the record was written, and in
 * what form. The data rows cover channel filters, the free and per-class writers, the Qt message
 * handler and the fatal path, which main reruns in a child process selected by an environment
 * variable. QtTest runs the slots in declaration order, so shutdownDropsLaterRecords must stay
 * last.
 */
#include "base/log.h"

#include "base/classlogger.h"
#include "base/filesystem.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <boost/log/core/core.hpp>

#include <functional>

using Base::FileSystem;
using Base::Log;

namespace Probe {

// Channel tag whose name matches the app_Gui=warning entry of kOption, so class loggers on it keep
// only warning and above.
struct GuiChannel
{
    static constexpr const char name[] = "app_Gui";
};

// Class logger on the app_Gui channel; classLogger expects its records to carry the tag
// [Translator].
class Translator : public Base::Logger<GuiChannel, Translator>
{
};

// Template class logger; classLogger expects its tag to read Holder<...> rather than show the
// template argument.
template <class T>
class Holder : public Base::Logger<GuiChannel, Holder<T>>
{
};

// "app" is listed without a level in the option, so even trace records pass.
struct AppChannel
{
    static constexpr const char name[] = "app";
};

// Class logger on the app channel, which has no level limit, so classLoggerLevels can see every
// level, trace included.
class Player : public Base::Logger<AppChannel, Player>
{
};

} // namespace Probe

namespace {

// Each entry is checked by rows of channelLevels_data: "d" and "e" pick debug and error,
// "x=debug=1" still sets debug, and "y=Debug" and a bare "app" let trace through. Initialization
// must also get past the empty entry.
const QStringList kOption{"app_Gui=warning", "Feedback=d", "", "x=debug=1", "y=Debug", "app",
                          "z=e"};

// Flushes the logging core first so buffered records reach the file, then returns its non-empty
// lines; a file that cannot be opened gives an empty list.
QStringList logLines()
{
    boost::log::core::get()->flush();
    QFile file(Log::logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The records whose message is `message`, each as its line's part after the thread id:
// "[severity] [channel] [class] message".
QStringList recordsOf(const QString &message)
{
    QStringList found;
    const QStringList lines = logLines();
    for (const QString &line : lines) {
        // Requiring "] " before the message stops marker-1 from matching lines that end in
        // marker-11 or marker-1-info.
        if (line.endsWith("] " + message))
            found << line.mid(line.indexOf(QLatin1String(") [")) + 2);
    }
    return found;
}

QString uniqueMarker()
{
    // The counter is shared by all tests, so each call yields a marker never logged before
    // (marker-1, marker-2, …), and records left by earlier tests in the shared file never match.
    static int counter = 0;
    return QStringLiteral("marker-%1").arg(++counter);
}

using Writer = std::function<void(const QString &)>;
using PlayerWriter = void (Probe::Player::*)(const QString &);

} // namespace

// Registers the row types so QTest::addColumn and QFETCH can carry lambdas, member pointers and Qt
// message types.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(PlayerWriter)
Q_DECLARE_METATYPE(QtMsgType)

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileInDataFolder();
    void channelLevels_data();
    void channelLevels();
    void writers_data();
    void writers();
    void classLogger();
    void classLoggerLevels_data();
    void classLoggerLevels();
    void qtMessages_data();
    void qtMessages();
    void fatalMessageWrittenBeforeAbort();
    void shutdownDropsLaterRecords();
};

// Before initialize there is no path and no instance; this single initialize serves every later
// slot, and they all share one file.
void TestLog::initTestCase()
{
    QVERIFY(Log::logFilePath().isEmpty());
    QVERIFY(!Log::instance());
    Log::initialize(kOption);
    QVERIFY(Log::instance());
}

// The file must sit in the application's local data folder under XDG_DATA_HOME and be named app_
// followed by two two-digit groups, a four-digit group, a double underscore and three two-digit
// groups.
void TestLog::fileInDataFolder()
{
    const QString path = Log::logFilePath();
    const QFileInfo info(path);
    QCOMPARE(info.absolutePath(),
             FileSystem::location(QStandardPaths::AppLocalDataLocation, true, false));
    QVERIFY(path.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + "/"));
    QVERIFY2(QRegularExpression("^app_\\d\\d_\\d\\d_\\d{4}__\\d\\d_\\d\\d_\\d\\d\\.log$")
                 .match(info.fileName())
                 .hasMatch(),
             qPrintable(info.fileName()));
    QVERIFY(info.isFile());
}

// Severities run 0 trace, 1 debug, 2 info, 3 warning, 4 error. Unlisted channels and records with
// no channel default to debug, and channel names match case-sensitively, so APP_GUI is not held to
// warning.
void TestLog::channelLevels_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("severity");
    QTest::addColumn<bool>("written");
    QTest::newRow("app_Gui warning passes") << "app_Gui" << 3 << true;
    QTest::newRow("app_Gui info dropped") << "app_Gui" << 2 << false;
    QTest::newRow("Feedback=d debug passes") << "Feedback" << 1 << true;
    QTest::newRow("Feedback=d trace dropped") << "Feedback" << 0 << false;
    QTest::newRow("x=debug=1 debug passes") << "x" << 1 << true;
    QTest::newRow("x=debug=1 trace dropped") << "x" << 0 << false;
    QTest::newRow("y=Debug means trace") << "y" << 0 << true;
    QTest::newRow("app alone is trace") << "app" << 0 << true;
    QTest::newRow("z=e warning dropped") << "z" << 3 << false;
    QTest::newRow("z=e error passes") << "z" << 4 << true;
    QTest::newRow("unlisted channel debug") << "other" << 1 << true;
    QTest::newRow("unlisted channel trace") << "other" << 0 << false;
    QTest::newRow("case matters") << "APP_GUI" << 1 << true;
    QTest::newRow("no channel debug") << "" << 1 << true;
    QTest::newRow("no channel trace, despite app") << "" << 0 << false;
}

void TestLog::channelLevels()
{
    QFETCH(QString, channel);
    QFETCH(int, severity);
    QFETCH(bool, written);

    const QString marker = uniqueMarker();
    // An empty channel means a free record through Log::write, which the "app" entry does not
    // cover; otherwise a channel logger named for the row writes it.
    if (channel.isEmpty()) {
        Log::write(marker, Log::Level(severity));
    } else {
        vantel::logger_t<false> logger(channel.toUtf8().constData(), "Probe");
        logger.write(severity, marker.toStdString());
    }
    // The fresh marker rules out older matches, so exactly one record or none is expected.
    QCOMPARE(recordsOf(marker).size(), written ? 1 : 0);
}

// Each row wraps one free writer: write defaults to info, and trace gives no record under the
// default debug level, shown by an empty severity. Rows with a location expect no location text
// after the thread id.
void TestLog::writers_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("severity");
    const QString where = QStringLiteral("Where::it(happened)");
    QTest::newRow("write default") << Writer([](const QString &m) { Log::write(m); }) << "info";
    QTest::newRow("write where level")
        << Writer([=](const QString &m) { Log::write(where, m, Log::ErrorLevel); }) << "error";
    QTest::newRow("fatal") << Writer([](const QString &m) { Log::fatal(m); }) << "fatal";
    QTest::newRow("fatal where") << Writer([=](const QString &m) { Log::fatal(where, m); })
                                 << "fatal";
    QTest::newRow("error") << Writer([](const QString &m) { Log::error(m); }) << "error";
    QTest::newRow("warning where") << Writer([=](const QString &m) { Log::warning(where, m); })
                                   << "warning";
    QTest::newRow("info where") << Writer([=](const QString &m) { Log::info(where, m); })
                                << "info";
    QTest::newRow("debug") << Writer([](const QString &m) { Log::debug(m); }) << "debug";
    QTest::newRow("trace never") << Writer([](const QString &m) { Log::trace(m); }) << "";
    QTest::newRow("trace where never") << Writer([=](const QString &m) { Log::trace(where, m); })
                                       << "";
}

void TestLog::writers()
{
    QFETCH(Writer, writer);
    QFETCH(QString, severity);

    // The non-ASCII tail checks that the record is written and read back as UTF-8.
    const QString marker = uniqueMarker() + QString::fromUtf8(" — ünïcode");
    writer(marker);
    // An empty severity means no record may exist.
    const QStringList expected = severity.isEmpty()
                                     ? QStringList()
                                     : QStringList{"[" + severity + "] " + marker};
    QCOMPARE(recordsOf(marker), expected);
}

// A class logger adds its channel and class name to the record; the app_Gui warning filter drops
// the info record.
void TestLog::classLogger()
{
    const QString first = uniqueMarker();
    Probe::Translator translator;
    translator.write(Log::WarningLevel, first);
    translator.write(Log::InfoLevel, first + "-info");

    const QString second = uniqueMarker();
    Probe::Holder<int> holder;
    holder.write(Log::ErrorLevel, second);

    QCOMPARE(recordsOf(first), QStringList{"[warning] [app_Gui] [Translator] " + first});
    QCOMPARE(recordsOf(first + "-info"), QStringList());
    QCOMPARE(recordsOf(second), QStringList{"[error] [app_Gui] [Holder<...>] " + second});
}

// Member pointers to each level method of Player; on the unfiltered app channel every level must
// be written.
void TestLog::classLoggerLevels_data()
{
    QTest::addColumn<PlayerWriter>("writer");
    QTest::addColumn<QString>("severity");
    QTest::newRow("trace") << PlayerWriter(&Probe::Player::trace) << "trace";
    QTest::newRow("debug") << PlayerWriter(&Probe::Player::debug) << "debug";
    QTest::newRow("info") << PlayerWriter(&Probe::Player::info) << "info";
    QTest::newRow("warning") << PlayerWriter(&Probe::Player::warning) << "warning";
    QTest::newRow("error") << PlayerWriter(&Probe::Player::error) << "error";
    QTest::newRow("fatal") << PlayerWriter(&Probe::Player::fatal) << "fatal";
}

void TestLog::classLoggerLevels()
{
    QFETCH(PlayerWriter, writer);
    QFETCH(QString, severity);

    const QString marker = uniqueMarker();
    Probe::Player player;
    (player.*writer)(marker);
    QCOMPARE(recordsOf(marker), QStringList{"[" + severity + "] [app] [Player] " + marker});
}

// Qt messages map to the same severities, with critical written as error. The record ends with "
// (file:line, function)", which reads " (:0, )" when there is no context.
void TestLog::qtMessages_data()
{
    QTest::addColumn<QtMsgType>("type");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<QString>("severity");
    QTest::addColumn<QString>("context");
    QTest::newRow("warning without context") << QtWarningMsg << false << "warning" << " (:0, )";
    QTest::newRow("debug") << QtDebugMsg << false << "debug" << " (:0, )";
    QTest::newRow("info with context") << QtInfoMsg << true << "info"
                                       << " (src/file.cpp:42, void f(int))";
    QTest::newRow("critical is error") << QtCriticalMsg << true << "error"
                                       << " (src/file.cpp:42, void f(int))";
}

// The message goes in as a "%s" argument so its own % sequences are not read as format directives;
// any type other than debug, info and warning is sent as critical.
static void emitMessage(const QMessageLogger &logger, QtMsgType type, const QString &message)
{
    switch (type) {
    case QtDebugMsg:
        logger.debug("%s", qPrintable(message));
        break;
    case QtInfoMsg:
        logger.info("%s", qPrintable(message));
        break;
    case QtWarningMsg:
        logger.warning("%s", qPrintable(message));
        break;
    default:
        logger.critical("%s", qPrintable(message));
        break;
    }
}

void TestLog::qtMessages()
{
    QFETCH(QtMsgType, type);
    QFETCH(bool, withContext);
    QFETCH(QString, severity);
    QFETCH(QString, context);

    // "%2" in the message must survive the handler's own formatting.
    const QString message = uniqueMarker() + " keeps %2";
    // The handler is installed only around the emission, and the previous one is put back so later
    // output goes where it went before.
    const QtMessageHandler previous = qInstallMessageHandler(&Log::messageHandler);
    if (withContext)
        emitMessage(QMessageLogger("src/file.cpp", 42, "void f(int)"), type, message);
    else
        emitMessage(QMessageLogger(), type, message);
    qInstallMessageHandler(previous);

    // The context suffix follows the message, so the lookup key must include it.
    const QString text = message + context;
    QCOMPARE(recordsOf(text), QStringList{"[" + severity + "] " + text});
}

// The child writes a fatal Qt message; its record must be in the file although the process
// aborts right after the handler.
void TestLog::fatalMessageWrittenBeforeAbort()
{
    // A fresh data folder keeps the child's log apart from this process's file.
    QTemporaryDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", data.path());
    // This variable sends the child into the fatal branch of main instead of the tests.
    environment.insert("SONVEX_LOG_FATAL_CHILD", "1");
    // Turns off leak reporting in the child, which aborts without freeing what it holds.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess child;
    child.setProcessEnvironment(environment);
    // Relaunches this same executable as the child.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // A sanitizer's report of the abort, on a loaded machine, takes its time.
    QVERIFY(child.waitForFinished(120000));
    // The fatal message must abort the child; a normal return from main would fail here.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The search recurses because the file may sit in a subfolder of the data folder.
    QDirIterator it(data.path(), {"app_*.log"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(it.hasNext());
    QFile file(it.next());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains("[fatal] fatal message from the child (:0, )"),
             "the fatal record is missing");
}

// Must stay the last slot, since nothing written after shutdown reaches the file; the record
// written before it must already be there.
void TestLog::shutdownDropsLaterRecords()
{
    const QString before = uniqueMarker();
    const QString after = uniqueMarker();
    Log::info(before);
    Log::shutdown();
    Log::info(after);
    QCOMPARE(recordsOf(before).size(), 1);
    QCOMPARE(recordsOf(after).size(), 0);
}

// In the child, main initializes a log with no options, routes Qt messages into it and sends a
// fatal message. The return is reached only if that message fails to end the process, and the
// parent then sees a normal exit and fails.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("SONVEX_LOG_FATAL_CHILD")) {
        Log::initialize({});
        qInstallMessageHandler(&Log::messageHandler);
        QMessageLogger().fatal("fatal message from the child");
        return 0;
    }
    TestLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_log.moc"
