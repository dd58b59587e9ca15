// An update from a feed served by the local peers to the install command, with the
// "Update" hits going through the request pool to the local collector.
#include "softwareupdate/manager.h"

#include "../archive_test_support.h"
#include "base/platform.h"
#include "collectorlog.h"
#include "feedback/analytics.h"
#include "http/http_application_context.h"
#include "http/http_requests_pool.h"
#include "peers.h"
#include "softwareupdate/applicationfolder.h"
#include "peerfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <memory>

using SoftwareUpdate::Manager;
namespace peers = vantel::http::testing;

namespace {

const QString appId = QStringLiteral("quillsonvex");

const FeedbackTesting::PeerFolder feeds(QStringLiteral("softwareupdate-handoff"));

QByteArray feed(const QByteArray &sha256)
{
    return QStringLiteral("<rss><channel><item><title>Quill Sonvex 2.0</title>"
                          "<sparkle:version>2.0</sparkle:version>"
                          "<enclosure sparkle:os=\"%1\" sparkle:urlLzma=\"https://127.0.0.1/u.7z\" "
                          "sparkle:sha256Lzma=\"%2\"/></item></channel></rss>")
        .arg(Base::Platform::platform(), QString::fromLatin1(sha256))
        .toUtf8();
}

void quitApplication()
{
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

} // namespace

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

private:
    // A Manager that has checked the served feed, unpacked the update and asked to quit.
    std::unique_ptr<Manager> readyToQuit();

    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    // Uses mContext, which must outlive it.
    QSharedPointer<vantel::http::HttpRequestsPool> mPool;
    QSharedPointer<Feedback::Analytics> mAnalytics;
    FeedbackTesting::CollectorLog mCollector;
    std::unique_ptr<QTemporaryDir> mWork;
    QString mMarker;
    QList<QPair<Manager::Error, QString>> mFailures;
};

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
}

void TestUpdateHandOff::cleanup()
{
    QThreadPool::globalInstance()->waitForDone(30000);
    mAnalytics.reset();
    SoftwareUpdate::ApplicationFolder::setPath(QString());
    mWork.reset();
}

void TestUpdateHandOff::cleanupTestCase()
{
    feeds.remove();
    mPool.reset();
    mContext.reset();
}

std::unique_ptr<Manager> TestUpdateHandOff::readyToQuit()
{
    const QString archive = mWork->filePath("download/update.7z");
    const std::string marker = QFile::encodeName(mMarker).toStdString();
    {
        archive_test::archive_maker maker(archive_test::format::seven_zip,
                                          QFile::encodeName(archive).toStdString());
        maker.directory("quillsonvex/")
            .file("quillsonvex/quillsonvex.sh",
                  "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + marker + ".tmp' && mv '" + marker
                      + ".tmp' '" + marker + "'\n",
                  0755)
            .file("quillsonvex/readme.txt", "new copy\n");
        maker.close();
    }
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray sha256 =
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();

    auto manager = std::make_unique<Manager>(appId, "Quill Sonvex", "1.0",
                                             feeds.serve("appcast.xml", feed(sha256)), *mContext, mPool);
    QObject::connect(manager.get(), &Manager::updateFailed,
                     [this](Manager::Error error, const QString &description) {
                         mFailures << qMakePair(error, description);
                     });
    bool quitRequested = false;
    QObject::connect(manager.get(), &Manager::quitRequested,
                     [&quitRequested] { quitRequested = true; });
    manager->check();
    if (!QTest::qWaitFor([&manager] { return manager->state() != Manager::CheckingState; }, 20000)
        || manager->state() != Manager::UpdateAvailableState)
        return nullptr;
    manager->setArchivePath(archive);
    manager->decompress(false);
    if (!QTest::qWaitFor([&manager] { return manager->state() != Manager::ExtractingState; }, 20000)
        || manager->state() != Manager::ReadyState)
        return nullptr;
    manager->install();
    if (!quitRequested || manager->state() != Manager::InstallingState)
        return nullptr;
    return manager;
}

void TestUpdateHandOff::updateFromServedFeedStartsAtQuit()
{
    const auto manager = readyToQuit();
    QVERIFY(manager);
    QVERIFY(!QFileInfo::exists(mMarker));
    quitApplication();
    QVERIFY(QTest::qWaitFor([this] { return QFileInfo::exists(mMarker); }, 20000));
    QFile marker(mMarker);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(marker.readAll()).split('\n', Qt::SkipEmptyParts),
             (QStringList{QDir(manager->updateDirectory()).filePath("quillsonvex/quillsonvex.sh"),
                          "--suinstall=" + mWork->filePath("app")}));
    QCOMPARE(mFailures.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(mCollector.events("Update"), QStringList{"Requested:From 1.0 to 2.0"},
                              10000);
}

void TestUpdateHandOff::startFailureReachesCollector()
{
    const auto manager = readyToQuit();
    QVERIFY(manager);
    // Write-protected by now: the command would need rights this platform never gives.
    SoftwareUpdate::ApplicationFolder::setPath(mWork->filePath("missing-app"));
    quitApplication();
    QCOMPARE(mFailures, (QList<QPair<Manager::Error, QString>>{{Manager::ShellError, {}}}));
    // nginx logs a hit once it has answered: give the log a moment either way.
    QTRY_COMPARE_WITH_TIMEOUT(mCollector.events("Update").size(), 2, 10000);
    QStringList events = mCollector.events("Update");
    events.sort();
    QCOMPARE(events,
             (QStringList{"Failed:SoftwareUpdate::Manager: failed, error: 8, description: ",
                          "Requested:From 1.0 to 2.0"}));
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(mMarker));
}

QTEST_GUILESS_MAIN(TestUpdateHandOff)
#include "tst_updatehandoff.moc"
