/*
 * Checks the main view model's checkUpdates command. It expects the command to be unavailable
 * until an update manager is set, and setting one announces availability exactly once. Invoking
 * the command then starts a check whose failure the manager reports.
 */
#include "application/mainviewmodel.h"

#include "application/outputsettings.h"
#include "http/http_application_context.h"
#include "http/http_requests_pool.h"
#include "softwareupdate/manager.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using SoftwareUpdate::Manager;
using ViewModel::Main;

class TestCheckUpdates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commandAsksTheManager();
};

void TestCheckUpdates::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("CheckUpdatesCommand"));
    // Clears whatever an earlier run stored under this organization and application name.
    QSettings().clear();
}

void TestCheckUpdates::commandAsksTheManager()
{
    vantel::http::HttpApplicationContext context;
    const auto pool = QSharedPointer<vantel::http::HttpRequestsPool>::create(context, 1);
    // A closed port: the check fails at once and sends nothing.
    const auto manager = QSharedPointer<Manager>::create(
        "quillsonvex", "Quill Sonvex", "1.0", "http://127.0.0.1:1/appcast.xml", context, pool);
    Main main([] { return ViewModel::OutputSettings(); });
    QSignalSpy available(&main, &Main::checkUpdatesAvailableChanged);
    QVERIFY(!main.checkUpdatesAvailable());
    // Called before any manager exists; the availability signal is still expected only once the
    // manager is set.
    main.checkUpdates();

    main.setUpdateManager(manager);
    QCOMPARE(available.count(), 1);
    QVERIFY(main.checkUpdatesAvailable());
    // Setting the same manager a second time must not emit the availability signal again.
    main.setUpdateManager(manager);
    QCOMPARE(available.count(), 1);

    QSignalSpy started(manager.data(), &Manager::checkStarted);
    QSignalSpy failed(manager.data(), &Manager::updateFailed);
    // Going through the meta-object also requires checkUpdates to be a slot or invokable method.
    QVERIFY(QMetaObject::invokeMethod(&main, "checkUpdates"));
    QCOMPARE(started.count(), 1);
    // Asked for by the user: its failure is reported, not only logged.
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().first().value<Manager::Error>(), Manager::NetworkError);
}

QTEST_MAIN(TestCheckUpdates)
#include "tst_checkupdates.moc"
