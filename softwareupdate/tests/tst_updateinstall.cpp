/*
 * Drives Manager from an injected feed offer through digest check, extraction, install and the
 * start command that runs at quit. ManagerTesting supplies the feed response and can swap in a
 * fake extractor, and ExtractLog records, in order, the signals each test compares against. Each
 * test gets a fresh temporary folder with "app" and "download" subfolders: ApplicationFolder
 * points at "app", and archives built by the archive maker land in "download". The archive's start
 * script writes its own arguments to a marker file, so a test can check whether the command ran,
 * when, and with which arguments. Cleanup drains the global thread pool before the folder and the
 * analytics sender are dropped.
 */
#include "softwareupdate/manager.h"

#include "base/platform.h"
#include "feedback/analytics.h"
#include "feedback/tests/feedbacktesting.h"
#include "http/http_application_context.h"
#include "managertesting.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/extract/minizip_unzip.h"
#include "softwareupdate/extract/tests/archive_test_support.h"
#include "softwareupdate/handoff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <stdexcept>

using SoftwareUpdate::Manager;
using SoftwareUpdate::ManagerTesting;
using namespace ManagerTestingKit;
namespace at = archive_test;

using Extractor = std::function<int(vantel::archive::ExtractDelegate &, const std::string &,
                                    const std::string &)>;
Q_DECLARE_METATYPE(Extractor)

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: an install that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Names the application. The update archive's top folder and its start script are named after it
// too.
const QString appId = QStringLiteral("quillsonvex");

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    // A file that can't be opened yields an empty array. QCryptographicHash::toHex gives lowercase
    // hex.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// An offer of version 2.0 for this platform whose archive has the given kind and digest.
QByteArray feed(const QString &kind, const QByteArray &sha256)
{
    // The 7z front end is offered through the urlLzma and sha256Lzma attributes. Any other kind
    // uses the plain url and sha256 attributes.
    const QString enclosure = kind == "lzma"
        ? QStringLiteral("sparkle:urlLzma=\"https://127.0.0.1/u.7z\" sparkle:sha256Lzma=\"%1\"")
        : QStringLiteral("url=\"https://127.0.0.1/u.zip\" sparkle:sha256=\"%1\"");
    return QStringLiteral("<rss><channel><item><title>Quill Sonvex 2.0</title>"
                          "<sparkle:version>2.0</sparkle:version>"
                          "<enclosure sparkle:os=\"%1\" %2/></item></channel></rss>")
        .arg(Base::Platform::platform(), enclosure.arg(QString::fromLatin1(sha256)))
        .toUtf8();
}

// A start script that writes the arguments it was started with, one a line, $0 first.
std::string recorderScript(const QString &marker)
{
    const std::string path = QFile::encodeName(marker).toStdString();
    // Writes to a .tmp file and then renames it, so the marker appears complete at once. A test
    // that waits for it to exist never reads half of it.
    return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + path + ".tmp' && mv '" + path + ".tmp' '"
        + path + "'\n";
}

// Runs the event loop to its end, as the shell's quit does: aboutToQuit comes on the way out.
void quitApplication()
{
    // The zero-delay quit is queued first, so exec() starts the loop, runs the quit, and returns
    // after aboutToQuit has been emitted.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Lets every job of the global pool end and their reports arrive.
void settle()
{
    // Bounded by the same timeout. Queued reports from the jobs are then delivered by the
    // processEvents passes.
    QThreadPool::globalInstance()->waitForDone(EventTimeout);
    QCoreApplication::processEvents();
    // A second pass delivers events that handlers posted during the first.
    QCoreApplication::processEvents();
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Collects signal names in the order they arrive, plus each failure's error and description. A
// manager's whole run can then be checked with a single list comparison.
struct ExtractLog
{
    explicit ExtractLog(Manager *manager)
    {
        // Every connection uses the member context as its receiver, so all of them are cut when
        // the log is destroyed.
        QObject::connect(manager, &Manager::stateChanged, &context, [this, manager] {
            // The state is logged by its numeric value, matching the "state %1" strings the tests
            // build.
            names << QStringLiteral("state %1").arg(manager->state());
        });
        QObject::connect(manager, &Manager::extractProgress, &context, [this](int percent) {
            names << QStringLiteral("progress %1").arg(percent);
        });
        QObject::connect(manager, &Manager::extractCompleted, &context,
                         [this] { names << "extractCompleted"; });
        QObject::connect(manager, &Manager::quitRequested, &context,
                         [this] { names << "quitRequested"; });
        QObject::connect(manager, &Manager::updateFailed, &context,
                         [this](Manager::Error error, const QString &description) {
                             names << "updateFailed";
                             failures << qMakePair(error, description);
                         });
    }
    [[nodiscard]] bool ended() const
    {
        // The run has ended once the extraction completes, a failure is reported, or the
        // Installing state is reached.
        return names.contains("extractCompleted") || names.contains("updateFailed")
            || names.contains(QStringLiteral("state %1").arg(Manager::InstallingState));
    }

    QObject context;
    QStringList names;
    QList<QPair<Manager::Error, QString>> failures;
};

} // namespace

class TestUpdateInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void extractionGetsReady_data();
    void extractionGetsReady();
    void refusedArchive_data();
    void refusedArchive();
    void oneFailurePerExtraction_data();
    void oneFailurePerExtraction();
    void brokenEntryFailsOnce();
    void cancelGivesCancelError_data();
    void cancelGivesCancelError();
    void refusedBeforeStarting_data();
    void refusedBeforeStarting();
    void commandStartsAtQuit_data();
    void commandStartsAtQuit();
    void noCommandFromDestructor();
    void shellBehaviorChoosesTheMoment_data();
    void shellBehaviorChoosesTheMoment();
    void updateWithoutStartScript_data();
    void updateWithoutStartScript();
    void startFailureIsReported();
    void installOnlyWhenReady();

private:
    // The feed URL is never fetched, because the response is injected.
    std::unique_ptr<Manager> makeManager();
    // A Manager holding an offer of `kind` for the archive at `archive`, with `sha256` as
    // the feed's digest (the archive's own when null).
    std::unique_ptr<Manager> offerFor(const QString &kind, const QString &archive,
                                      QByteArray sha256 = QByteArray());
    // "quillsonvex/", its start script and two files: four entries.
    QString makeUpdateArchive(const QString &kind, const QString &folder = appId,
                              const QString &script = appId + ".sh");
    // Waits, bounded, for the extraction's end.
    bool waitForEnd(const ExtractLog &log);
    [[nodiscard]] QStringList downloadFolder() const;

    // Created once in initTestCase and shared by every Manager the tests make.
    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    QSharedPointer<Feedback::Analytics> mAnalytics;
    std::shared_ptr<FeedbackTesting::RecordingSender> mSender;
    std::unique_ptr<QTemporaryDir> mWork;
    // The file the start script writes. Its existence shows that the command ran.
    QString mMarker;
};

void TestUpdateInstall::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateInstall"));
    // QSettings takes the organization and application names, so the clear in init() wipes only
    // this test's store.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    // Registered under its qualified name so that queued signals carrying the error can be
    // delivered.
    qRegisterMetaType<Manager::Error>("SoftwareUpdate::Manager::Error");
    mContext = std::make_unique<vantel::http::HttpApplicationContext>();
}

void TestUpdateInstall::init()
{
    // Clears the settings so that no state saved by one test shapes the next.
    QSettings().clear();
    mWork = std::make_unique<QTemporaryDir>();
    QVERIFY(mWork->isValid());
    QVERIFY(QDir().mkpath(mWork->filePath("app")));
    QVERIFY(QDir().mkpath(mWork->filePath("download")));
    mMarker = mWork->filePath("argv.txt");
    SoftwareUpdate::ApplicationFolder::setPath(mWork->filePath("app"));
    mSender = std::make_shared<FeedbackTesting::RecordingSender>();
    // The recording sender keeps every analytics request, which the tests count and inspect.
    mAnalytics = Feedback::Analytics::create(mSender, "UA-00000000-0", "client", "Quill Sonvex",
                                             "1.0", QStringList{"https://127.0.0.1:1/collect"});
}

void TestUpdateInstall::cleanup()
{
    // Lets pool jobs and their reports finish before the folder they work in is removed.
    settle();
    mAnalytics.reset();
    SoftwareUpdate::ApplicationFolder::setPath(QString());
    mWork.reset();
}

std::unique_ptr<Manager> TestUpdateInstall::makeManager()
{
    return std::make_unique<Manager>(appId, "Quill Sonvex", "1.0",
                                     "https://127.0.0.1:1/appcast.xml", *mContext, nullptr);
}

std::unique_ptr<Manager> TestUpdateInstall::offerFor(const QString &kind, const QString &archive,
                                                     QByteArray sha256)
{
    auto manager = makeManager();
    // Only a null array falls back to the real digest. The "no digest" row passes QByteArray(""),
    // which is empty but not null, so the feed carries an empty digest.
    if (sha256.isNull())
        sha256 = fileSha256(archive);
    // The check is started and then answered with the crafted feed, which leaves the manager
    // holding the 2.0 offer. The archive path then stands for the finished download.
    ManagerTesting::beginCheck(*manager, false);
    ManagerTesting::respond(*manager, false, feedResponse(feed(kind, sha256)));
    manager->setArchivePath(archive);
    return manager;
}

QString TestUpdateInstall::makeUpdateArchive(const QString &kind, const QString &folder,
                                             const QString &script)
{
    const QString path = mWork->filePath(kind == "lzma" ? "download/update.7z"
                                                        : "download/update.zip");
    at::archive_maker maker(kind == "lzma" ? at::format::seven_zip : at::format::zip,
                            QFile::encodeName(path).toStdString());
    const std::string base = folder.toStdString() + "/";
    // The folder entry comes first, then the script (mode 0755), readme and data file. With four
    // entries, the progress runs in quarters.
    maker.directory(base)
        .file(base + script.toStdString(), recorderScript(mMarker), 0755)
        .file(base + "readme.txt", "new copy\n")
        .file(base + "data.bin", std::string(5000, 'd'));
    maker.close();
    return path;
}

bool TestUpdateInstall::waitForEnd(const ExtractLog &log)
{
    // Polls the log while the event loop runs, and returns false once the timeout passes.
    return QTest::qWaitFor([&log] { return log.ended(); }, EventTimeout);
}

QStringList TestUpdateInstall::downloadFolder() const
{
    // Only the archive should remain after a refused or failed run, so tests compare this list
    // against its file name.
    return QDir(mWork->filePath("download")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

void TestUpdateInstall::extractionGetsReady_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("progress");

    QTest::newRow("7z") << "lzma"
                        << QStringList{"progress 25", "progress 50", "progress 75", "progress 100"};
    QTest::newRow("zip") << "zip"
                         << QStringList{"progress 0", "progress 25", "progress 50", "progress 75",
                                        "progress 100"};
}

void TestUpdateInstall::extractionGetsReady()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, progress);

    const auto manager = offerFor(kind, makeUpdateArchive(kind));
    ExtractLog log(manager.get());
    manager->decompress(false);
    // decompress() switches the state before it returns. The work itself finishes later.
    QCOMPARE(manager->state(), Manager::ExtractingState);
    QVERIFY(waitForEnd(log));

    const QStringList expected =
        QStringList{QStringLiteral("state %1").arg(Manager::ExtractingState)} + progress
        + QStringList{QStringLiteral("state %1").arg(Manager::ReadyState), "extractCompleted"};
    QCOMPARE(log.names, expected);
    const QDir update(manager->updateDirectory());
    // The update directory is made in the same folder as the archive.
    QCOMPARE(QFileInfo(manager->updateDirectory()).absolutePath(),
             QFileInfo(manager->archivePath()).absolutePath());
    QCOMPARE(at::read_text(QFile::encodeName(update.filePath(appId + "/readme.txt")).toStdString()),
             std::string("new copy\n"));
    QVERIFY(QFileInfo(update.filePath(appId + "/" + appId + ".sh")).isExecutable());
}

void TestUpdateInstall::refusedArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("sha256");
    QTest::addColumn<QString>("description");

    QTest::newRow("no digest") << "lzma" << QByteArray("")
                               << "the update names no SHA-256 digest for its archive";
    QTest::newRow("not a digest") << "zip" << QByteArray("ab")
                                  << "the update names no SHA-256 digest for its archive";
    QTest::newRow("another archive's digest")
        << "lzma" << QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex()
        << "the archive's SHA-256 is not the one the update names";
    QTest::newRow("digest in capitals of another archive")
        << "zip" << QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex().toUpper()
        << "the archive's SHA-256 is not the one the update names";
}

void TestUpdateInstall::refusedArchive()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, sha256);
    QFETCH(QString, description);

    const QString archive = makeUpdateArchive(kind);
    const auto manager = offerFor(kind, archive, sha256);
    ExtractLog log(manager.get());
    manager->decompress(false);
    QVERIFY(waitForEnd(log));
    settle();

    // The refusal comes before any progress is reported.
    QCOMPARE(log.names,
             (QStringList{QStringLiteral("state %1").arg(Manager::ExtractingState),
                          QStringLiteral("state %1").arg(Manager::NoUpdateState), "updateFailed"}));
    // value(0) yields a default pair when nothing failed, so the comparison fails instead of
    // indexing an empty list.
    QCOMPARE(log.failures.value(0), qMakePair(Manager::DecompressError, description));
    // Nothing was unpacked, and the folder made for it is gone.
    QCOMPARE(downloadFolder(), QStringList{QFileInfo(archive).fileName()});
}

void TestUpdateInstall::oneFailurePerExtraction_data()
{
    QTest::addColumn<Extractor>("extractor");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<QString>("description");

    // Only the first reported error is kept. The progress, error and code that follow it produce
    // no further signals.
    QTest::newRow("report, then more, then a code") << Extractor(
        [](vantel::archive::ExtractDelegate &delegate, const std::string &, const std::string &) {
            delegate.progress(10);
            delegate.error("entry 2 is broken");
            delegate.progress(20);
            delegate.error("and another");
            return 2;
        }) << "zip" << QStringList{"progress 10"} << "entry 2 is broken";
    QTest::newRow("a code alone, ZIP")
        << Extractor([](vantel::archive::ExtractDelegate &, const std::string &,
                        const std::string &) { return 3; })
        << "zip" << QStringList{} << "zip code 3";
    QTest::newRow("a code alone, 7z")
        << Extractor([](vantel::archive::ExtractDelegate &, const std::string &,
                        const std::string &) { return 2; })
        << "lzma" << QStringList{} << "lzma code 2";
    QTest::newRow("ZIP code 1 is no cancel")
        << Extractor([](vantel::archive::ExtractDelegate &, const std::string &,
                        const std::string &) { return 1; })
        << "zip" << QStringList{} << "zip code 1";
    QTest::newRow("a throwing job")
        << Extractor([](vantel::archive::ExtractDelegate &delegate, const std::string &,
                        const std::string &) -> int {
               delegate.progress(50);
               // A thrown exception is caught, and its message is reported after "extraction
               // failed: ".
               throw std::runtime_error("out of disk");
           })
        << "lzma" << QStringList{"progress 50"} << "extraction failed: out of disk";
}

void TestUpdateInstall::oneFailurePerExtraction()
{
    QFETCH(Extractor, extractor);
    QFETCH(QString, kind);
    QFETCH(QStringList, progress);
    QFETCH(QString, description);

    const auto manager = offerFor(kind, makeUpdateArchive(kind));
    // Replaces the real extractor for this manager, so the row controls what gets reported.
    ManagerTesting::setExtractor(*manager, extractor);
    ExtractLog log(manager.get());
    manager->decompress(false);
    QVERIFY(waitForEnd(log));
    settle();

    const QStringList expected =
        QStringList{QStringLiteral("state %1").arg(Manager::ExtractingState)} + progress
        + QStringList{QStringLiteral("state %1").arg(Manager::NoUpdateState), "updateFailed"};
    QCOMPARE(log.names, expected);
    QCOMPARE(log.failures,
             (QList<QPair<Manager::Error, QString>>{{Manager::DecompressError, description}}));
    // A failed extraction sends exactly one analytics request.
    QCOMPARE(mSender->requests().size(), 1);
}

void TestUpdateInstall::brokenEntryFailsOnce()
{
    // A stored ZIP entry with one byte flipped: its checksum fails when the entry closes.
    const QString archive = mWork->filePath("download/update.zip");
    {
        at::archive_maker maker(at::format::zip, QFile::encodeName(archive).toStdString(), true);
        maker.file(appId.toStdString() + "/readme.txt", "new copy of the readme\n");
        maker.close();
    }
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Must be found past the first byte, so the flip falls inside the entry's data.
    const int at = bytes.indexOf("new copy");
    QVERIFY(at > 0);
    bytes[at] = 'N';
    // The archive is rewritten whole, with the same length, from offset zero.
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();

    // What the extraction itself reports for this archive.
    at::scratch_dir scratch;
    at::recording_delegate reference;
    // Runs the same unzip directly into a scratch folder. It must fail and report exactly one
    // error, which becomes the expected description below.
    QVERIFY(vantel::minizipcxx::unzip(reference, QFile::encodeName(archive).toStdString(),
                                      scratch.path().string())
            != 0);
    QCOMPARE(reference.errors().size(), std::size_t(1));

    const auto manager = offerFor("zip", archive);
    ExtractLog log(manager.get());
    manager->decompress(false);
    QVERIFY(waitForEnd(log));
    settle();
    // The manager passes on that one error unchanged and reports nothing more.
    QCOMPARE(log.failures,
             (QList<QPair<Manager::Error, QString>>{
                 {Manager::DecompressError, QString::fromStdString(reference.errors().front())}}));
    QCOMPARE(downloadFolder(), QStringList{QFileInfo(archive).fileName()});
}

void TestUpdateInstall::cancelGivesCancelError_data()
{
    QTest::addColumn<bool>("checking");

    QTest::newRow("7z, unpacking") << false;
    QTest::newRow("zip, while its digest is checked") << true;
}

void TestUpdateInstall::cancelGivesCancelError()
{
    QFETCH(bool, checking);

    const QString archive = checking ? mWork->filePath("download/update.zip")
                                     : makeUpdateArchive("lzma");
    if (checking)
        QVERIFY(makeSlowCheckArchive(archive));
    // The slow archive keeps the digest check busy. A well-formed 64-character digest gets the run
    // past the format check.
    const auto manager = checking ? offerFor("zip", archive, QByteArray(64, 'a'))
                                  : offerFor("lzma", archive);
    ExtractLog log(manager.get());
    manager->decompress(false);
    if (checking)
        QVERIFY(QTest::qWaitFor([&archive] { return readPosition(archive) > 0; }, EventTimeout));
    manager->cancel();
    QVERIFY(waitForEnd(log));
    settle();
    // A cancel reports CancelError once, with an empty description.
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{{Manager::CancelError, {}}}));
    QCOMPARE(log.names.filter("updateFailed").size(), 1);
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    QCOMPARE(downloadFolder(), QStringList{QFileInfo(archive).fileName()});
}

void TestUpdateInstall::refusedBeforeStarting_data()
{
    QTest::addColumn<QString>("appFolder");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("error");

    // Root writes through folder permissions: only a missing folder is write-protected.
    QTest::newRow("write-protected application folder")
        << "missing-app"
        << "download/update.7z" << int(Manager::NoAdminRightsError);
    QTest::newRow("no archive") << "app"
                                << "download/missing.7z" << int(Manager::DecompressError);
    // A file whose folder takes no new folders, whoever asks.
    QTest::newRow("no output folder") << "app"
                                      << "/proc/self/status" << int(Manager::FileSystemError);
}

void TestUpdateInstall::refusedBeforeStarting()
{
    QFETCH(QString, appFolder);
    QFETCH(QString, archive);
    QFETCH(int, error);

    makeUpdateArchive("lzma");
    const auto manager = offerFor("lzma", mWork->filePath("download/update.7z"));
    // Absolute paths are used as given, and relative ones are resolved inside the work folder.
    manager->setArchivePath(archive.startsWith('/') ? archive : mWork->filePath(archive));
    SoftwareUpdate::ApplicationFolder::setPath(mWork->filePath(appFolder));
    ExtractLog log(manager.get());
    manager->decompress(false);
    // These refusals happen inside decompress() itself, since the check runs before any wait or
    // settle.
    QCOMPARE(log.failures.size(), 1);
    QCOMPARE(int(log.failures[0].first), error);
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    settle();
    QCOMPARE(log.names.filter("progress").size(), 0);
}

void TestUpdateInstall::commandStartsAtQuit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("automatic");

    QTest::newRow("7z, the user's choice") << "lzma" << false;
    QTest::newRow("zip, automatic") << "zip" << true;
}

void TestUpdateInstall::commandStartsAtQuit()
{
    QFETCH(QString, kind);
    QFETCH(bool, automatic);

    const auto manager = offerFor(kind, makeUpdateArchive(kind));
    ExtractLog log(manager.get());
    // With automatic set, the manager goes on to install without a call to install().
    manager->decompress(automatic);
    QVERIFY(waitForEnd(log));
    if (!automatic) {
        QCOMPARE(log.names.last(), QString("extractCompleted"));
        manager->install();
    }
    QCOMPARE(manager->state(), Manager::InstallingState);
    // Only an install the user chose asks the shell to quit.
    QCOMPARE(log.names.contains("quitRequested"), !automatic);
    // An automatic run emits no progress.
    QCOMPARE(log.names.filter("progress").isEmpty(), automatic);
    QCOMPARE(log.failures.size(), 0);

    // The hand-off names exactly this install and only this user may read it.
    const QString update = QDir(manager->updateDirectory()).filePath(appId);
    const QString record = SoftwareUpdate::HandOff::recordPath();
    // On Unix the User flags describe the current user, who owns the file, so both pairs must be
    // set and nothing else.
    QCOMPARE(QFile::permissions(record),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                 | QFileDevice::WriteUser);
    // Nothing runs before quit.
    QVERIFY(!QFileInfo::exists(mMarker));

    quitApplication();
    QVERIFY(QTest::qWaitFor([this] { return QFileInfo::exists(mMarker); }, EventTimeout));
    // The script's path comes first, then the application folder to install into. An automatic run
    // adds --sunolaunch=true.
    QStringList expected{update + "/" + appId + ".sh", "--suinstall=" + mWork->filePath("app")};
    if (automatic)
        expected << "--sunolaunch=true";
    QCOMPARE(readLines(mMarker), expected);

    // The record taken back allows exactly this update folder and application folder.
    const auto handOff = SoftwareUpdate::HandOff::take();
    QVERIFY(handOff);
    QVERIFY(handOff->allows(update, mWork->filePath("app")));

    const auto hits = mSender->queries();
    QCOMPARE(hits.size(), 1);
    // One analytics hit, with action "Requested" and a label naming both versions.
    QVERIFY(hits[0].contains(qMakePair(QString("ea"), QString("Requested"))));
    QVERIFY(hits[0].contains(qMakePair(QString("el"), QString("From 1.0 to 2.0"))));
}

void TestUpdateInstall::noCommandFromDestructor()
{
    auto manager = offerFor("lzma", makeUpdateArchive("lzma"));
    ExtractLog log(manager.get());
    manager->decompress(false);
    QVERIFY(waitForEnd(log));
    manager->install();
    QCOMPARE(log.names.last(), QString("quitRequested"));
    // Destroying the manager before the quit must keep the command from running.
    manager.reset();
    quitApplication();
    // Whatever would have been started has had its time.
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(mMarker));
}

void TestUpdateInstall::shellBehaviorChoosesTheMoment_data()
{
    QTest::addColumn<int>("behavior");
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<bool>("startsAtQuit");
    QTest::addColumn<bool>("startsAtDestruction");
    QTest::addColumn<int>("failures");

    // Each row gives the shell behavior, whether the application folder turns write-protected,
    // where a start is expected, and how many failures are reported.
    QTest::newRow("at quit") << int(Manager::CallOnQuit) << false << true << false << 0;
    QTest::newRow("from the destructor")
        << int(Manager::CallOnDestructor) << false << false << true << 0;
    QTest::newRow("at quit, refused: reported")
        << int(Manager::CallOnQuit) << true << false << false << 1;
    QTest::newRow("from the destructor, refused: logged only")
        << int(Manager::CallOnDestructor) << true << false << false << 0;
}

void TestUpdateInstall::shellBehaviorChoosesTheMoment()
{
    QFETCH(int, behavior);
    QFETCH(bool, writeProtected);
    QFETCH(bool, startsAtQuit);
    QFETCH(bool, startsAtDestruction);
    QFETCH(int, failures);

    auto manager = offerFor("zip", makeUpdateArchive("zip"));
    // The default behavior is to run the command at quit.
    QCOMPARE(manager->shellBehavior(), Manager::CallOnQuit);
    manager->setShellBehavior(Manager::ShellBehavior(behavior));
    QCOMPARE(int(manager->shellBehavior()), behavior);
    ExtractLog log(manager.get());
    manager->decompress(false);
    QVERIFY(waitForEnd(log));
    manager->install();
    QCOMPARE(manager->state(), Manager::InstallingState);
    if (writeProtected) // the command would need rights this platform never gives
        SoftwareUpdate::ApplicationFolder::setPath(mWork->filePath("missing-app"));

    quitApplication();
    // Waits the full timeout only when a start is expected. Otherwise 500 ms shows that none
    // happens.
    QCOMPARE(QTest::qWaitFor([this] { return QFileInfo::exists(mMarker); },
                             startsAtQuit ? EventTimeout : 500),
             startsAtQuit);
    if (startsAtQuit)
        QVERIFY(QFile::remove(mMarker));
    manager.reset();
    QCOMPARE(QTest::qWaitFor([this] { return QFileInfo::exists(mMarker); },
                             startsAtDestruction ? EventTimeout : 500),
             startsAtDestruction);
    QCOMPARE(log.failures.size(), failures);
}

void TestUpdateInstall::updateWithoutStartScript_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("script");

    QTest::newRow("no folder named by the appId") << "otherapp"
                                                  << "quillsonvex.sh";
    QTest::newRow("no start script") << appId << "start.sh";
}

void TestUpdateInstall::updateWithoutStartScript()
{
    QFETCH(QString, folder);
    QFETCH(QString, script);

    const auto manager = offerFor("zip", makeUpdateArchive("zip", folder, script));
    ExtractLog log(manager.get());
    manager->decompress(false);
    QVERIFY(waitForEnd(log));
    // Clears the extraction's signals so the comparison covers install() alone.
    log.names.clear();
    manager->install();
    // Without the app-named folder or its script, install() fails at once with PatchFormatError
    // and writes no hand-off record.
    QCOMPARE(log.names,
             (QStringList{QStringLiteral("state %1").arg(Manager::InstallingState),
                          QStringLiteral("state %1").arg(Manager::NoUpdateState), "updateFailed"}));
    QCOMPARE(log.failures,
             (QList<QPair<Manager::Error, QString>>{{Manager::PatchFormatError, {}}}));
    QVERIFY(!QFileInfo::exists(SoftwareUpdate::HandOff::recordPath()));
    const auto hits = mSender->queries();
    // The "Requested" hit is followed by a "Failed" one.
    QCOMPARE(hits.size(), 2);
    QVERIFY(hits[0].contains(qMakePair(QString("ea"), QString("Requested"))));
    QVERIFY(hits[1].contains(qMakePair(QString("ea"), QString("Failed"))));
    quitApplication();
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(mMarker));
}

void TestUpdateInstall::startFailureIsReported()
{
    const auto manager = offerFor("lzma", makeUpdateArchive("lzma"));
    ExtractLog log(manager.get());
    manager->decompress(false);
    QVERIFY(waitForEnd(log));
    manager->install();
    // The folder turns write-protected before the command runs: it would need elevation.
    SoftwareUpdate::ApplicationFolder::setPath(mWork->filePath("missing-app"));
    quitApplication();

    // The refusal is reported at quit as ShellError with an empty description, and the state falls
    // back to NoUpdate.
    QCOMPARE(log.failures, (QList<QPair<Manager::Error, QString>>{{Manager::ShellError, {}}}));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    // The record goes with the failed update.
    QVERIFY(!QFileInfo::exists(SoftwareUpdate::HandOff::recordPath()));
    const auto hits = mSender->queries();
    QCOMPARE(hits.size(), 2);
    // The failure hit's label carries the error number and an empty description.
    QVERIFY(hits[1].contains(qMakePair(
        QString("el"), QString("SoftwareUpdate::Manager: failed, error: 8, description: "))));
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(mMarker));
}

void TestUpdateInstall::installOnlyWhenReady()
{
    const auto manager = offerFor("lzma", makeUpdateArchive("lzma"));
    ExtractLog log(manager.get());
    // Before extraction the state is UpdateAvailable. install() does nothing then, with or without
    // its argument: no signals and no analytics.
    manager->install();
    manager->install(true);
    QCOMPARE(log.names, QStringList());
    QCOMPARE(manager->state(), Manager::UpdateAvailableState);
    QCOMPARE(mSender->requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "tst_updateinstall.moc"
