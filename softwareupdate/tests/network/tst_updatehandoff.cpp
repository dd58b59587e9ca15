// An update from a feed and an archive served by the local peers to the install command, with
// the "Update" hits going through the request pool to the local collector; the ways a
// download fails; and the user quitting while the update is on its way.
#include "softwareupdate/manager.h"

#include "base/application.h"
#include "base/platform.h"
#include "collectorlog.h"
#include "fake_peer.h"
#include "feedback/analytics.h"
#include "http/http_application_context.h"
#include "http/http_requests_pool.h"
#include "peerfolder.h"
#include "peers.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/extract/lzma_decode.h"
#include "softwareupdate/extract/tests/archive_test_support.h"
#include "softwareupdate/tests/managertesting.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

#include <csignal>
#include <sys/resource.h>

using SoftwareUpdate::Manager;
namespace peers = vantel::http::testing;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a download that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Passed to each Manager as its name; the archive's top folder and start script carry the same
// name, as updateFromServedFeedStartsAtQuit expects.
const QString appId = QStringLiteral("quillsonvex");

// Served by the local peers under a name of its own; cleanupTestCase removes it with the gzip
// folder.
const FeedbackTesting::PeerFolder feeds(QStringLiteral("softwareupdate-handoff"));
// Served with gzip_static: each file has its gzip'ed copy beside it.
const FeedbackTesting::PeerFolder staticGzip(QStringLiteral("gzip-static/softwareupdate-handoff"));

// One item at version 2.0, newer than the Manager's 1.0; its enclosure names this platform, the
// archive's address and its hex SHA-256.
QByteArray feed(const QString &archiveUrl, const QByteArray &sha256)
{
    return QStringLiteral("<rss><channel><item><title>Quill Sonvex 2.0</title>"
                          "<sparkle:version>2.0</sparkle:version>"
                          "<enclosure sparkle:os=\"%1\" sparkle:urlLzma=\"%2\" "
                          "sparkle:sha256Lzma=\"%3\"/></item></channel></rss>")
        .arg(Base::Platform::platform(), archiveUrl, QString::fromLatin1(sha256))
        .toUtf8();
}

// The hex digest as the feed carries it; the "other" row swaps in the digest of different bytes so
// the check after download fails.
QByteArray sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Runs the system gzip: -n leaves out the name and time stamp, -c writes to standard output. Any
// failure ends the whole run with qFatal, since no row that needs the coded body can go on.
QByteArray gzipped(const QByteArray &bytes)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), QStringList{"-n", "-c"});
    gzip.write(bytes);
    gzip.closeWriteChannel();
    if (!gzip.waitForFinished(EventTimeout) || gzip.exitCode() != 0)
        qFatal("gzip failed");
    return gzip.readAllStandardOutput();
}

// Headers for the whole of `bytes`, then its first tenth.
peers::PeerStep tenthOf(const QByteArray &bytes)
{
    // Content-Length names the whole archive; for a 210,000-byte archive the head says 210000 and
    // only the first 21,000 bytes follow. The rest of the script decides whether the connection
    // then closes or stalls.
    return peers::send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size())
                       + "\r\n\r\n" + bytes.left(bytes.size() / 10).toStdString());
}

// Files written by this process grow no larger than `bytes` while it lives: a disk that
// takes no more.
class FileSizeLimit
{
public:
    // Lowers only the soft limit and keeps the hard one, so the destructor can raise it back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // A write past the limit raises SIGXFSZ, whose default action ends the process; ignored,
        // the write fails with EFBIG instead, whose text "File too large" the "disk full" row
        // expects.
        std::signal(SIGXFSZ, SIG_IGN);
        // mPrevious keeps the limit in force before, for the destructor to restore.
        getrlimit(RLIMIT_FSIZE, &mPrevious);
        rlimit limit = mPrevious;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restoring at destruction; downloadFailsOnce resets its limit as soon as the failure is seen,
    // so later writes in the test are not bounded.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mPrevious); }
    // Not copyable, so only one object restores the limit.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit mPrevious{};
};

// Queues the quit, then runs the event loop until it ends, so the test can see what the Manager
// does when the application quits.
void quitApplication()
{
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

} // namespace

// mFailures and mProgress collect the signals of the Managers made by offerFor and are cleared in
// init.
class TestUpdateHandOff : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void updateFromServedFeedStartsAtQuit();
    void startFailureReachesCollector();
    void downloadFailsOnce_data();
    void downloadFailsOnce();
    void archiveComesWholeWhateverItsCoding_data();
    void archiveComesWholeWhateverItsCoding();
    void cancelStopsDownload();
    void quitDecisionStopsTheWork_data();
    void quitDecisionStopsTheWork();

private:
    // The update archive (its start script notes how it was started), written to `path`.
    QByteArray makeArchive(const QString &path);
    // A Manager that has checked the served feed and offers the archive at `archiveUrl`.
    std::unique_ptr<Manager> offerFor(const QString &archiveUrl, const QByteArray &sha256);
    // A Manager that has checked the served feed, downloaded and unpacked the update and
    // asked to quit.
    std::unique_ptr<Manager> readyToQuit();

    // Made once in initTestCase; the pool below and the analytics send through it.
    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    // Uses mContext, which must outlive it.
    QSharedPointer<vantel::http::HttpRequestsPool> mPool;
    // Built on the request pool, so the "Update" hits travel the same way as the downloads, to the
    // collector's address.
    QSharedPointer<Feedback::Analytics> mAnalytics;
    // Reads the hits the local collector logged; cleared in init so each test sees only its own.
    FeedbackTesting::CollectorLog mCollector;
    // A new temporary folder per test, holding the application folder, a download folder, the
    // archive and the marker.
    std::unique_ptr<QTemporaryDir> mWork;
    // The file the archive's start script writes its own path and arguments to; its presence shows
    // the script ran.
    QString mMarker;
    QList<QPair<Manager::Error, QString>> mFailures;
    QList<QPair<qlonglong, qlonglong>> mProgress;
};

// The application version is set to 1.0 to match the version each Manager is given.
void TestUpdateHandOff::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateHandOff"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    qRegisterMetaType<SoftwareUpdate::Patch>("SoftwareUpdate::Patch");
    qRegisterMetaType<Manager::Error>("SoftwareUpdate::Manager::Error");
    mContext = peers::makePeerContext();
    mPool = QSharedPointer<vantel::http::HttpRequestsPool>::create(*mContext, 4);
}

// Turns analytics on, so the Manager's hits are sent, and points the application folder into this
// test's temporary folder, so the install command targets it.
void TestUpdateHandOff::init()
{
    QSettings().clear();
    Feedback::Analytics::setEnabled(true);
    QVERIFY(mCollector.clear());
    mAnalytics = Feedback::Analytics::create(mPool, "UA-00000000-0", "client", "Quill Sonvex",
                                             "1.0", QStringList{mCollector.url()});
    mWork = std::make_unique<QTemporaryDir>();
    QVERIFY(mWork->isValid());
    QVERIFY(QDir().mkpath(mWork->filePath("app")));
    QVERIFY(QDir().mkpath(mWork->filePath("download")));
    mMarker = mWork->filePath("argv.txt");
    SoftwareUpdate::ApplicationFolder::setPath(mWork->filePath("app"));
    mFailures.clear();
    mProgress.clear();
}

// Waits for work left in the global thread pool before the temporary folder goes, so nothing
// writes into a folder being removed.
void TestUpdateHandOff::cleanup()
{
    QThreadPool::globalInstance()->waitForDone(EventTimeout);
    mAnalytics.reset();
    SoftwareUpdate::ApplicationFolder::setPath(QString());
    mWork.reset();
}

// The pool goes before the context it uses.
void TestUpdateHandOff::cleanupTestCase()
{
    feeds.remove();
    staticGzip.remove();
    mPool.reset();
    mContext.reset();
}

// Builds the archive, writes it to `path` and returns its bytes, or an empty array if the file
// cannot be read back.
QByteArray TestUpdateHandOff::makeArchive(const QString &path)
{
    // The marker path in the file system's encoding, because it is written into a shell script.
    const std::string marker = QFile::encodeName(mMarker).toStdString();
    {
        // The maker lives in its own scope, so the archive is finished and closed before it is
        // read back below.
        archive_test::archive_maker maker(archive_test::format::seven_zip,
                                          QFile::encodeName(path).toStdString());
        // Random bytes do not compress: the archive stays larger than this piece.
        std::string payload(200000, '\0');
        // 200,000 random bytes, so the archive cannot shrink below them; the tenth-of-archive
        // scripts rely on its size.
        for (char &c : payload)
            c = char(QRandomGenerator::global()->generate());
        // The script prints $0 and its arguments one per line into a .tmp file, then renames it,
        // so a reader never sees a half-written marker.
        maker.directory("quillsonvex/")
            .file("quillsonvex/quillsonvex.sh",
                  "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + marker + ".tmp' && mv '" + marker
                      + ".tmp' '" + marker + "'\n",
                  0755)
            .file("quillsonvex/payload.bin", payload);
        maker.close();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Connects to the failure and progress signals before checking so none is missed, and returns
// nullptr unless the check ends in UpdateAvailableState.
std::unique_ptr<Manager> TestUpdateHandOff::offerFor(const QString &archiveUrl,
                                                     const QByteArray &sha256)
{
    auto manager = std::make_unique<Manager>(
        appId, "Quill Sonvex", "1.0", feeds.serve("appcast.xml", feed(archiveUrl, sha256)),
        *mContext, mPool);
    QObject::connect(manager.get(), &Manager::updateFailed,
                     [this](Manager::Error error, const QString &description) {
                         mFailures << qMakePair(error, description);
                     });
    QObject::connect(manager.get(), &Manager::downloadProgress,
                     [this](qlonglong received, qlonglong total) {
                         mProgress << qMakePair(received, total);
                     });
    // Passes no argument, as the asked-for checks in the other suite do.
    manager->check();
    if (!QTest::qWaitFor([&manager] { return manager->state() != Manager::CheckingState; },
                         EventTimeout)
        || manager->state() != Manager::UpdateAvailableState)
        return nullptr;
    return manager;
}

// Each step that does not go as expected returns nullptr, and every caller turns that into a
// failure through QVERIFY.
std::unique_ptr<Manager> TestUpdateHandOff::readyToQuit()
{
    // The archive is served from the feed folder under the same name and offered with its own
    // digest, so download, check and extraction must all succeed.
    const QByteArray archive = makeArchive(mWork->filePath("update.7z"));
    auto manager = offerFor(feeds.serve("update.7z", archive), sha256Of(archive));
    if (!manager)
        return nullptr;
    bool quitRequested = false;
    QObject::connect(manager.get(), &Manager::quitRequested,
                     [&quitRequested] { quitRequested = true; });
    // The wait ends once the Manager has left both DownloadingState and ExtractingState, whatever
    // state it then reaches; only ReadyState goes on.
    manager->download();
    if (!QTest::qWaitFor(
            [&manager] {
                return manager->state() != Manager::DownloadingState
                    && manager->state() != Manager::ExtractingState;
            },
            EventTimeout)
        || manager->state() != Manager::ReadyState)
        return nullptr;
    // Downloaded into the data folder, and the progress reached the whole size.
    if (QFileInfo(manager->archivePath()).absolutePath() != Manager::dataDirectory()
        || mProgress.isEmpty() || mProgress.last() != qMakePair(qlonglong(archive.size()),
                                                               qlonglong(archive.size())))
        return nullptr;
    // install() must emit quitRequested before it returns and leave the Manager in
    // InstallingState; the start itself waits for the quit.
    manager->install();
    if (!quitRequested || manager->state() != Manager::InstallingState)
        return nullptr;
    return manager;
}

// Before the quit the marker is absent; after it, the script has run from the update folder with
// --suinstall= naming the application folder, and the collector logs the request from 1.0 to 2.0.
void TestUpdateHandOff::updateFromServedFeedStartsAtQuit()
{
    const auto manager = readyToQuit();
    QVERIFY(manager);
    QVERIFY(!QFileInfo::exists(mMarker));
    quitApplication();
    // The script may run after the loop has ended, so the test waits for the marker with a bound.
    QVERIFY(QTest::qWaitFor([this] { return QFileInfo::exists(mMarker); }, EventTimeout));
    QFile marker(mMarker);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(marker.readAll()).split('\n', Qt::SkipEmptyParts),
             (QStringList{QDir(manager->updateDirectory()).filePath("quillsonvex/quillsonvex.sh"),
                          "--suinstall=" + mWork->filePath("app")}));
    QCOMPARE(mFailures.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(mCollector.events("Update"), QStringList{"Requested:From 1.0 to 2.0"},
                              EventTimeout);
}

// The application folder is moved to a path that was never created just before the quit, so
// starting the install fails with ShellError and no script runs.
void TestUpdateHandOff::startFailureReachesCollector()
{
    const auto manager = readyToQuit();
    QVERIFY(manager);
    // Write-protected by now: the command would need rights this platform never gives.
    SoftwareUpdate::ApplicationFolder::setPath(mWork->filePath("missing-app"));
    quitApplication();
    QCOMPARE(mFailures, (QList<QPair<Manager::Error, QString>>{{Manager::ShellError, {}}}));
    // nginx logs a hit once it has answered: give the log a moment either way.
    QTRY_COMPARE_WITH_TIMEOUT(mCollector.events("Update").size(), 2, EventTimeout);
    QStringList events = mCollector.events("Update");
    // Sorted because the two hits may reach the log in either order.
    events.sort();
    QCOMPARE(events,
             (QStringList{"Failed:SoftwareUpdate::Manager: failed, error: 8, description: ",
                          "Requested:From 1.0 to 2.0"}));
    // A short wait, so a script that started late would still have written the marker before the
    // check.
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(mMarker));
}

// Each row names a server behaviour, the error kind it must give and the start of the description;
// descriptions are compared with startsWith, so the "cut" row only fixes the prefix.
void TestUpdateHandOff::downloadFailsOnce_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("description");

    QTest::newRow("not on the server")
        << "missing" << int(Manager::NetworkError)
        << "download failed: the server answered 404 Not Found";
    QTest::newRow("cut short") << "cut" << int(Manager::NetworkError) << "download failed: ";
    QTest::newRow("another archive") << "other" << int(Manager::DecompressError)
                                     << "the archive's SHA-256 is not the one the update names";
    QTest::newRow("disk full") << "full" << int(Manager::FileSystemError)
                               << "download failed: can't write the archive: File too large";
    QTest::newRow("a part nobody asked for")
        << "part" << int(Manager::NetworkError)
        << "download failed: the server answered 206 Partial Content";
    QTest::newRow("gzip that is not")
        << "undecodable" << int(Manager::NetworkError)
        << "download failed: the server's answer could not be decoded";
    QTest::newRow("a byte at a time")
        << "trickle" << int(Manager::NetworkError)
        << "download failed: the server sent less than 1024 bytes a second for 1 s";
}

void TestUpdateHandOff::downloadFailsOnce()
{
    QFETCH(QString, archive);
    QFETCH(int, error);
    QFETCH(QString, description);

    // The real archive; the rows below serve it or pieces of it in different ways.
    const QByteArray bytes = makeArchive(mWork->filePath("update.7z"));
    // The connection closes after a tenth of the archive.
    peers::FakePeer cutting({peers::readRequest(), tenthOf(bytes), peers::closeConnection()});
    const std::string size = std::to_string(bytes.size());
    // Answers 206 with a range covering the whole archive although the request asked for no range,
    // and the row expects that answer to be refused.
    peers::FakePeer partial({peers::readRequest(),
                             peers::send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-"
                                         + std::to_string(bytes.size() - 1) + "/" + size
                                         + "\r\nContent-Length: " + size + "\r\n\r\n"
                                         + bytes.toStdString()),
                             peers::closeConnection()});
    // Claims a gzip coding for bytes that are the raw archive, so decoding fails.
    peers::FakePeer undecodable(
        {peers::readRequest(),
         peers::send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + size
                     + "\r\n\r\n" + bytes.toStdString()),
         peers::closeConnection()});
    // Five bytes a second for half a minute: never silent long enough for the read time-out.
    std::vector<peers::PeerStep> trickle{
        peers::readRequest(),
        peers::send("HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n\r\n")};
    // 150 single bytes 200 ms apart: about 5 bytes a second for 30 s, well under the 1024 bytes a
    // second set below.
    for (int i = 0; i < 150; ++i) {
        trickle.push_back(peers::send(bytes.mid(i, 1).toStdString()));
        trickle.push_back(peers::stall(std::chrono::milliseconds(200)));
    }
    peers::FakePeer trickling(trickle);
    // Rows not named below download the whole archive from the feed folder; only the row picks the
    // address or the digest.
    QString url = feeds.serve("update.7z", bytes);
    QByteArray sha256 = sha256Of(bytes);
    if (archive == "missing")
        url = feeds.url("missing.7z");
    else if (archive == "cut")
        url = QStringLiteral("http://127.0.0.1:%1/update.7z").arg(cutting.port());
    else if (archive == "part")
        url = QStringLiteral("http://127.0.0.1:%1/update.7z").arg(partial.port());
    else if (archive == "undecodable")
        url = QStringLiteral("http://127.0.0.1:%1/update.7z").arg(undecodable.port());
    else if (archive == "trickle")
        url = QStringLiteral("http://127.0.0.1:%1/update.7z").arg(trickling.port());
    else if (archive == "other")
        sha256 = sha256Of("another archive");
    // Offered with the digest chosen above, so the "other" row downloads intact bytes that fail
    // the digest check.
    const auto manager = offerFor(url, sha256);
    QVERIFY(manager);
    // A second in place of the minute: any row here either ends long before it or trickles.
    SoftwareUpdate::ManagerTesting::setNetworkBounds(*manager, std::chrono::minutes(1), 1024,
                                                     std::chrono::seconds(1));
    // Limits file writes to half the archive for the "disk full" row only, so the download fails
    // while writing.
    std::unique_ptr<FileSizeLimit> limit;
    if (archive == "full")
        limit = std::make_unique<FileSizeLimit>(bytes.size() / 2);

    manager->download();
    // Waits for the first failure, then restores the file size limit before the test writes
    // anything else.
    QVERIFY(QTest::qWaitFor([this] { return !mFailures.isEmpty(); }, EventTimeout));
    limit.reset();
    // A pause, so a second failure signal from the same download would be counted.
    QTest::qWait(200);
    QCOMPARE(mFailures.size(), 1);
    QCOMPARE(int(mFailures[0].first), error);
    QVERIFY2(mFailures[0].second.startsWith(description), qPrintable(mFailures[0].second));
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    // Neither the archive nor a part of it, nor an unpacked folder, is left.
    QVERIFY(!QFileInfo::exists(Manager::dataDirectory()));
}

void TestUpdateHandOff::archiveComesWholeWhateverItsCoding_data()
{
    // nginx serves a stored gzip copy; gzip sends a coded body with its coded length; gzip chunked
    // sends it as one chunk; continue puts an interim 100 response before the real one.
    QTest::addColumn<QString>("server");
    QTest::newRow("nginx, gzip_static") << "nginx";
    QTest::newRow("gzip, with the coded length") << "gzip";
    QTest::newRow("gzip in chunks") << "gzip chunked";
    QTest::newRow("100 Continue first") << "continue";
}

// Downloaded, its digest checked and unpacked: the archive arrived whole.
void TestUpdateHandOff::archiveComesWholeWhateverItsCoding()
{
    QFETCH(QString, server);
    const QByteArray bytes = makeArchive(mWork->filePath("update.7z"));
    // The same archive coded with gzip, the body of the coded rows.
    const QByteArray coded = gzipped(bytes);
    // Sends the status line and headers, a blank line, then the body.
    const auto headed = [](const std::string &head, const QByteArray &body) {
        return peers::send("HTTP/1.1 " + head + "\r\n\r\n" + body.toStdString());
    };
    std::vector<peers::PeerStep> script{peers::readRequest()};
    if (server == "gzip")
        script.push_back(headed("200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
                                    + std::to_string(coded.size()),
                                coded));
    else if (server == "gzip chunked")
        script.push_back(headed("200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked",
                                QByteArray::number(coded.size(), 16) + "\r\n" + coded
                                    + "\r\n0\r\n\r\n"));
    else if (server == "continue")
        script.push_back(headed("100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: "
                                    + std::to_string(bytes.size()),
                                bytes));
    // The nginx row adds nothing before the close: its address points at the static folder, so
    // this peer is not asked.
    script.push_back(peers::closeConnection());
    peers::FakePeer peer(script);

    QString url = QStringLiteral("http://127.0.0.1:%1/update.7z").arg(peer.port());
    // Both the plain archive and its .gz copy are served, so the server can answer with the coded
    // copy.
    if (server == "nginx") {
        url = staticGzip.serve("update.7z", bytes);
        staticGzip.serve("update.7z.gz", coded);
    }
    const auto manager = offerFor(url, sha256Of(bytes));
    QVERIFY(manager);
    manager->download();
    QVERIFY(QTest::qWaitFor(
        [&manager] {
            return manager->state() != Manager::DownloadingState
                && manager->state() != Manager::ExtractingState;
        },
        EventTimeout));
    QCOMPARE(mFailures, (QList<QPair<Manager::Error, QString>>{}));
    QCOMPARE(manager->state(), Manager::ReadyState);
    // The last progress names the decoded size of the archive, not the size of the coded body.
    QCOMPARE(mProgress.last(), qMakePair(qlonglong(bytes.size()), qlonglong(bytes.size())));
}

// Cancelling while the body stalls after a tenth gives one CancelError, removes the data folder
// with the part file, and leaves a Manager that can check again.
void TestUpdateHandOff::cancelStopsDownload()
{
    const QByteArray bytes = makeArchive(mWork->filePath("update.7z"));
    // Nothing more after a tenth of the archive while the peer lives.
    peers::FakePeer stalling({peers::readRequest(), tenthOf(bytes), peers::stall()});
    const auto manager = offerFor(
        QStringLiteral("http://127.0.0.1:%1/update.7z").arg(stalling.port()), sha256Of(bytes));
    QVERIFY(manager);
    manager->download();
    // download() enters DownloadingState before it returns.
    QCOMPARE(manager->state(), Manager::DownloadingState);
    const QString part = QDir(Manager::dataDirectory()).filePath("update.7z.part");
    // Opened: the part file is there, the body on its way.
    QVERIFY(QTest::qWaitFor([this] { return !mProgress.isEmpty(); }, EventTimeout));
    // The first progress is 0 of the total from the server's Content-Length.
    QCOMPARE(mProgress.first(), qMakePair(qlonglong(0), qlonglong(bytes.size())));
    QVERIFY(QFileInfo(part).isFile());

    manager->cancel();
    QVERIFY(QTest::qWaitFor([this] { return !mFailures.isEmpty(); }, EventTimeout));
    QTest::qWait(200);
    QCOMPARE(mFailures, (QList<QPair<Manager::Error, QString>>{{Manager::CancelError, {}}}));
    QVERIFY(!QFileInfo::exists(Manager::dataDirectory()));
    // The user may check again.
    manager->check();
    QCOMPARE(manager->state(), Manager::CheckingState);
    QVERIFY(QTest::qWaitFor([&] { return manager->state() == Manager::UpdateAvailableState; },
                            EventTimeout));
}

// The quit comes during the download, during the digest check or during extraction.
void TestUpdateHandOff::quitDecisionStopsTheWork_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("download") << "download";
    QTest::newRow("digest check") << "check";
    QTest::newRow("extraction") << "extraction";
}

// The user quits while the update is on its way: its work stops when the quit is decided,
// before the windows' teardown that ends the loop, and a user who has left is told nothing.
// Each work here takes minutes unless it stops.
void TestUpdateHandOff::quitDecisionStopsTheWork()
{
    QFETCH(QString, work);
    const QString archive = mWork->filePath("update.7z");
    const QByteArray bytes = makeArchive(archive);
    // After a tenth of the archive, 2 KiB a second for a minute: neither the read time-out nor
    // the rate check ends the download before.
    std::vector<peers::PeerStep> slowly{peers::readRequest(), tenthOf(bytes)};
    // Sixty blocks of 2,048 bytes, a second apart, after the first tenth: about 2 KiB a second for
    // a minute.
    for (int i = 0; i < 60; ++i) {
        slowly.push_back(peers::send(bytes.mid(bytes.size() / 10 + i * 2048, 2048).toStdString()));
        slowly.push_back(peers::stall(std::chrono::seconds(1)));
    }
    peers::FakePeer slowPeer(slowly);
    const auto manager = offerFor(
        QStringLiteral("http://127.0.0.1:%1/update.7z").arg(slowPeer.port()), sha256Of(bytes));
    QVERIFY(manager);

    // The default end test, used by the digest check and extraction rows: no thread of the global
    // pool is busy.
    std::function<bool()> ended = [] {
        return QThreadPool::globalInstance()->activeThreadCount() == 0;
    };
    if (work == "download") {
        manager->download();
        const QString part = QDir(Manager::dataDirectory()).filePath("update.7z.part");
        QVERIFY(QTest::qWaitFor([this] { return !mProgress.isEmpty(); }, EventTimeout));
        QVERIFY(QFileInfo(part).isFile());
        // For the download row the work has stopped once the part file is gone.
        ended = [part] { return !QFileInfo::exists(part); };
    } else if (work == "check") {
        const QString slow = mWork->filePath("slow.7z");
        // An archive whose digest check is slow; the wait below ends once its reading has moved
        // past the start.
        QVERIFY(ManagerTestingKit::makeSlowCheckArchive(slow));
        manager->setArchivePath(slow);
        manager->decompress(false);
        QVERIFY(QTest::qWaitFor([&slow] { return ManagerTestingKit::readPosition(slow) > 0; },
                                EventTimeout));
    } else {
        // An entry that takes a minute unless stopped.
        auto extracting = std::make_shared<std::atomic<bool>>(false);
        // Replaces the extractor with one that polls the delegate's cancel flag every millisecond
        // for up to 60 s and reports cancelled if it was asked to stop.
        SoftwareUpdate::ManagerTesting::setExtractor(
            *manager,
            [extracting](vantel::archive::ExtractDelegate &delegate, const std::string &,
                         const std::string &) {
                // Shared through a shared_ptr so the test can see that the entry has begun.
                extracting->store(true);
                QElapsedTimer clock;
                clock.start();
                while (!delegate.isCancelled() && clock.elapsed() < 60000)
                    QThread::msleep(1);
                return delegate.isCancelled() ? vantel::lzmacxx::decode_code::cancelled
                                              : vantel::lzmacxx::decode_code::done;
            });
        manager->setArchivePath(archive);
        manager->decompress(false);
        QVERIFY(QTest::qWaitFor([&extracting] { return extracting->load(); }, EventTimeout));
    }

    bool stopped = false;
    // Runs inside the loop started below; Base::Application::quit() makes the decision, and the
    // wait, with a bound, happens before the loop can end.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        Base::Application::quit();
        // The loop has not ended yet: only the decision can have stopped the work.
        stopped = QTest::qWaitFor(ended, EventTimeout);
    });
    QCoreApplication::exec();
    // False if the work had not stopped within the bound.
    QVERIFY(stopped);
    // Delivers any queued failure signal before the check that a user who left was told nothing.
    QCoreApplication::processEvents();
    QCOMPARE(mFailures, (QList<QPair<Manager::Error, QString>>{}));
}

// The tests run under a Base::Application, so Base::Application::quit() in
// quitDecisionStopsTheWork has an application to act on.
int main(int argc, char **argv)
{
    // The quit's decision comes from the application object, as in the product.
    Base::Application app(argc, argv);
    TestUpdateHandOff test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updatehandoff.moc"
