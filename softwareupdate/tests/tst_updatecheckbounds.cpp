/*
 * Runs a Manager through an update check whose response is a generated appcast, to find where the
 * feed reader stops. Feeds up to 256 elements deep and up to 1 MiB are offered as an update, while
 * deeper or larger ones fail with a parse error. initTestCase names the application, registers the
 * signal argument types and points ApplicationFolder at a temporary folder, all before the HTTP
 * context is made. Each row clears QSettings, builds a fresh Manager, starts a check and hands the
 * response to it through ManagerTesting.
 */
#include "softwareupdate/manager.h"

#include "base/platform.h"
#include "http/http_application_context.h"
#include "managertesting.h"
#include "softwareupdate/applicationfolder.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using SoftwareUpdate::Manager;
using SoftwareUpdate::ManagerTesting;
using namespace ManagerTestingKit;

namespace {

// Version 2.0 for this platform with `extra` inside its item.
QByteArray feed(const QByteArray &extra)
{
    // One item offering version 2.0 for the running platform, so against an installed 1.0 a
    // readable feed yields an offer.
    return "<rss><channel><item><title>Quill Sonvex 2.0</title>"
           "<link>https://127.0.0.1/page</link><description>notes</description>"
           "<sparkle:version>2.0</sparkle:version><enclosure sparkle:os=\""
        + Base::Platform::platform().toUtf8()
        + "\" sparkle:urlLzma=\"https://127.0.0.1/u/2.0.7z\"/>" + extra
        + "</item></channel></rss>";
}

QByteArray nested(int depth)
{
    // depth nested <n> elements, all opened and then all closed.
    return QByteArray("<n>").repeated(depth) + QByteArray("</n>").repeated(depth);
}

} // namespace

// The update check against feeds built to exhaust the stack or the memory of the reader.
class TestUpdateCheckBounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void boundedFeeds_data();
    void boundedFeeds();

private:
    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    QTemporaryDir mAppFolder;
};

void TestUpdateCheckBounds::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateBounds"));
    // Registered so that QSignalSpy can store the Patch and Error arguments of the manager's
    // signals.
    qRegisterMetaType<SoftwareUpdate::Patch>("SoftwareUpdate::Patch");
    qRegisterMetaType<Manager::Error>("SoftwareUpdate::Manager::Error");
    QVERIFY(mAppFolder.isValid());
    // Set before the HTTP context and any Manager are created.
    SoftwareUpdate::ApplicationFolder::setPath(mAppFolder.path());
    mContext = std::make_unique<vantel::http::HttpApplicationContext>();
}

void TestUpdateCheckBounds::boundedFeeds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("offered");

    // rss, channel and item are three levels: the nesting inside the item adds to them.
    QTest::newRow("256 levels deep is read") << feed(nested(253)) << true;
    // rss, channel and item plus 253 levels make 256, which is read; 254 levels make 257, which is
    // refused.
    QTest::newRow("257 levels deep is refused") << feed(nested(254)) << false;
    QTest::newRow("nested 25,000 deep is refused") << feed(nested(25000)) << false;
    // The empty feed's size is subtracted, so the padding brings the whole body to exactly
    // 1024*1024 bytes.
    QTest::newRow("1 MiB is read") << feed(QByteArray(1024 * 1024 - feed({}).size(), ' ')) << true;
    // One byte more than 1 MiB is refused.
    QTest::newRow("beyond 1 MiB is refused unread")
        << feed(QByteArray(1024 * 1024 - feed({}).size() + 1, ' ')) << false;
    // 64 << 20 bytes is 64 MiB of padding.
    QTest::newRow("64 MiB is refused unread") << feed(QByteArray(64 << 20, ' ')) << false;
}

void TestUpdateCheckBounds::boundedFeeds()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, offered);
    // Cleared for each row, so that settings stored by an earlier row cannot change this row's
    // outcome.
    QSettings().clear();
    Manager manager("quillsonvex", "Quill Sonvex", "1.0", "https://127.0.0.1:1/appcast.xml",
                    *mContext, nullptr);
    QSignalSpy offers(&manager, &Manager::updateAvailable);
    QSignalSpy failures(&manager, &Manager::updateFailed);

    // The check is started and its response handed straight to the manager through ManagerTesting.
    QVERIFY(ManagerTesting::beginCheck(manager, false));
    ManagerTesting::respond(manager, false, feedResponse(body));

    // Each row ends in exactly one signal: either an offer or a failure.
    QCOMPARE(offers.size(), offered ? 1 : 0);
    QCOMPARE(failures.size(), offered ? 0 : 1);
    if (!offered) {
        // A refused feed reports ParseError with the reader's message, and the manager goes back
        // to NoUpdateState.
        QCOMPARE(failures.at(0).at(0).value<Manager::Error>(), Manager::ParseError);
        QCOMPARE(failures.at(0).at(1).toString(), QString("can't read xml data"));
        QCOMPARE(manager.state(), Manager::NoUpdateState);
    }
}

QTEST_MAIN(TestUpdateCheckBounds)
#include "tst_updatecheckbounds.moc"
