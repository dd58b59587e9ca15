/*
 * Tests InstallerController, which turns an Installer's run into a DownloadView dialog, notices,
 * site URLs opened through QDesktopServices and a single quitRequested signal. Each test builds an
 * update folder and an installation folder in a fresh temporary directory and writes their start
 * scripts. It may write a hand-off record, then wraps a zero-delay Installer in a controller and
 * gives the button text to press to a NoticeAnswer, whose notices list the test reads. After
 * install() it waits for quitRequested and flushes posted and deferred-delete events. It then
 * checks the dialog, the recorded notices, the opened URLs and the files in the target. cleanup
 * requires every DownloadView to be deleted and clears the hand-off record and application folder
 * so no state carries into the next test.
 */
#include "softwareupdate/installercontroller.h"

#include "installertesting.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/downloadview.h"
#include "softwareupdate/handoff.h"
#include "softwareupdate/parameters.h"
#include "softwareupdate/tests/noticeanswer.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using SoftwareUpdate::DownloadView;
using SoftwareUpdate::HandOff;
using SoftwareUpdate::Installer;
using SoftwareUpdate::InstallerController;
using SoftwareUpdateTesting::NoticeAnswer;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: an installer that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Uses the https scheme so that opening it reaches the handler registered in initTestCase and is
// recorded instead of starting a browser.
const QString siteUrl = QStringLiteral("https://127.0.0.1/site");

// Includes hidden views as well, so cleanup can catch a dialog that was only hidden rather than
// deleted.
QList<DownloadView *> liveViews()
{
    QList<DownloadView *> views;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *view = qobject_cast<DownloadView *>(widget))
            views << view;
    }
    return views;
}

// Returns the first visible DownloadView, or nullptr when none is shown.
DownloadView *shownView()
{
    for (DownloadView *view : liveViews()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

// Delivers pending posted events without entering an event loop.
void settle()
{
    QCoreApplication::sendPostedEvents();
    // Posted DeferredDelete events are only delivered when asked for by type, so without this call
    // deleteLater'd views would still be counted by liveViews.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives the update at `source` and the installation at `target` their start script, takes
// `source` as the running program's folder and, when `handedOver`, hands the install over.
bool prepareUpdate(const QString &source, const QString &target, bool handedOver = true)
{
    const QString script = Installer::startScriptName();
    // The script content only needs to exist. If either write fails the whole preparation reports
    // false.
    if (!InstallerTesting::writeFile(source + "/" + script, "#!/bin/sh\n")
        || !InstallerTesting::writeFile(target + "/" + script, "#!/bin/sh\n"))
        return false;
    SoftwareUpdate::ApplicationFolder::setPath(source);
    // With handedOver false it succeeds without writing a record, leaving the installer nothing to
    // pick up.
    return !handedOver || HandOff::write(source, target);
}

// The installer the update's program runs for `target`: it copies without a pause and starts
// nothing after.
QSharedPointer<Installer> installerFor(const QString &target)
{
    // The first entry takes the program-name slot, and the options name the target folder and ask
    // for no launch once the copy is done.
    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(
        QStringList{"quillsonvex", "--suinstall=" + target, "--sunolaunch=true"});
    const auto installer = QSharedPointer<Installer>::create(parameters, "uuid");
    installer->setCopyDelay(std::chrono::milliseconds(0));
    return installer;
}

} // namespace

// Records each URL passed to its open slot as a string, in call order. The slot name must match
// the one given to setUrlHandler.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl &url) { opened << url.toString(); }
};

class TestInstallerController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheInstall_data();
    void showsTheInstall();
    void cancelledInstallOnlyClosesTheDialog_data();
    void cancelledInstallOnlyClosesTheDialog();
    void setAsideFoldersAreNamed();
    void refusedInstallNamesItsCause();

private:
    // Held by pointer so init can make a new directory per test and cleanup can delete it by
    // resetting.
    std::unique_ptr<QTemporaryDir> mWork;
    UrlCatcher mUrls;
};

void TestInstallerController::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateInstallerController"));
    // Registered once for the whole run, which is why mUrls is cleared in init instead.
    QDesktopServices::setUrlHandler("https", &mUrls, "open");
}

void TestInstallerController::init()
{
    mWork = std::make_unique<QTemporaryDir>();
    QVERIFY(mWork->isValid());
    mUrls.opened.clear();
}

void TestInstallerController::cleanup()
{
    // Waits, bounded by EventTimeout, for any task still running in the global thread pool, so
    // nothing touches the folders after they are removed.
    QThreadPool::globalInstance()->waitForDone(EventTimeout);
    settle();
    // Every dialog must be destroyed, not just hidden, by the end of each test.
    QCOMPARE(liveViews().size(), 0);
    // Without this, a hand-off record from one test would make the next test's installer look
    // handed over.
    QFile::remove(HandOff::recordPath());
    SoftwareUpdate::ApplicationFolder::setPath(QString());
    mWork.reset();
}

void TestInstallerController::showsTheInstall_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<bool>("copyFails");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("notice");
    QTest::addColumn<QStringList>("opened");

    // A plain install closes the dialog with no notice and no URL.
    QTest::newRow("installed") << true << false << "" << QStringList() << QStringList();
    // The socket makes the copy fail. Pressing View Site on the error notice opens siteUrl.
    QTest::newRow("copy fails, View Site")
        << true << true << "View Site"
        << QStringList{"Can't automatically update application!",
                       "Please download and install it manually from our site or contact us "
                       "via help@example.org.\n\nError 2, can't copy <update>/socket: not a "
                       "file, folder or link"}
        << QStringList{siteUrl};
    // Without a hand-off record no dialog appears and nothing is copied, so the Close answer is
    // never used.
    QTest::newRow("not handed over shows nothing")
        << false << false << "Close" << QStringList() << QStringList();
}

void TestInstallerController::showsTheInstall()
{
    QFETCH(bool, handedOver);
    QFETCH(bool, copyFails);
    QFETCH(QString, press);

    const QString source = mWork->filePath("update/quillsonvex");
    const QString target = mWork->filePath("app");
    QVERIFY(InstallerTesting::writeFile(source + "/new.txt", "new"));
    // A socket cannot be copied.
    if (copyFails)
        QVERIFY(InstallerTesting::makeSocket(source + "/socket"));
    QVERIFY(prepareUpdate(source, target, handedOver));

    const auto installer = installerFor(target);
    InstallerController controller(installer, siteUrl, "mailto:help@example.org");
    NoticeAnswer answer(press);
    // The process ends on the controller's word: with a notice open, once it is answered.
    QSignalSpy quit(&controller, &InstallerController::quitRequested);
    QStringList openedAtQuit;
    // Stays -1 if quitRequested never fires.
    int noticesAtQuit = -1;
    // Snapshots the state when quit is asked for, so the later comparisons prove the notice was
    // answered and the URL opened before quitting.
    connect(&controller, &InstallerController::quitRequested, this, [&] {
        openedAtQuit = mUrls.opened;
        noticesAtQuit = answer.notices.size();
    });

    installer->install();
    if (handedOver) {
        DownloadView *view = shownView();
        QVERIFY(view);
        // While copying, the dialog shows this title and keeps Cancel disabled.
        QCOMPARE(view->findChild<QLabel *>("titleLabel")->text(), QString("Installing..."));
        QVERIFY(!view->findChild<QPushButton *>("cancelButton")->isEnabled());
        // Nothing can stop the copy: Escape leaves the dialog where it is.
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(view->isVisible());
    }
    // Fails the test instead of hanging if the controller never asks to quit.
    QVERIFY(QTest::qWaitFor([&quit] { return quit.count() > 0; }, EventTimeout));
    settle();

    QCOMPARE(shownView(), nullptr);
    QStringList notice;
    // Flattens each notice into its text and informative text, in order, to compare with the
    // one-dimensional expected list.
    for (const auto &shown : answer.notices)
        notice << shown.text << shown.informativeText;
    // Replaces the temporary update path with "<update>" so the expected message does not depend
    // on where the directory was made.
    QTEST(notice.replaceInStrings(source, "<update>"), "notice");
    QTEST(mUrls.opened, "opened");
    QCOMPARE(quit.count(), 1);
    QCOMPARE(noticesAtQuit, answer.notices.size());
    QCOMPARE(openedAtQuit, mUrls.opened);
    // The new file reaches the target only for a handed-over install whose copy succeeded.
    QCOMPARE(QFile::exists(target + "/new.txt"), handedOver && !copyFails);
}

void TestInstallerController::cancelledInstallOnlyClosesTheDialog_data()
{
    QTest::addColumn<int>("error");

    // The error is stored as an int and turned back with Installer::Error in the test.
    QTest::newRow("cancelled") << int(Installer::CancelError);
    // Installed: the update did not fail, whatever stayed of the old copy.
    QTest::newRow("old copy left") << int(Installer::RemoveDirectoryError);
}

void TestInstallerController::cancelledInstallOnlyClosesTheDialog()
{
    QFETCH(int, error);

    // Empty parameters, and install() is never called: the test drives the controller's slots
    // directly.
    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(QStringList());
    const auto installer = QSharedPointer<Installer>::create(parameters, "uuid");
    InstallerController controller(installer, siteUrl, "mailto:help@example.org");
    NoticeAnswer answer("Close");

    controller.installerStarted();
    QVERIFY(shownView());
    // For these errors the controller closes the dialog and shows no notice; the message text is
    // never shown.
    controller.installerFailed(Installer::Error(error), "can't remove the old copy");
    settle();
    QCOMPARE(shownView(), nullptr);
    QCOMPARE(answer.notices.size(), 0);
}

void TestInstallerController::setAsideFoldersAreNamed()
{
    // The user's files in a folder that the update has as a file.
    const QString source = mWork->filePath("update/quillsonvex");
    const QString target = mWork->filePath("app");
    // In the update, share/x is a file, while the installation has share/x as a folder holding a
    // user file.
    QVERIFY(InstallerTesting::writeFile(source + "/share/x", "new"));
    QVERIFY(InstallerTesting::writeFile(target + "/share/x/mine.txt", "mine"));
    QVERIFY(prepareUpdate(source, target));

    const auto installer = installerFor(target);
    InstallerController controller(installer, siteUrl, "mailto:help@example.org");
    NoticeAnswer answer("OK");
    QSignalSpy quit(&controller, &InstallerController::quitRequested);
    int noticesAtQuit = -1;
    connect(&controller, &InstallerController::quitRequested, this,
            [&] { noticesAtQuit = answer.notices.size(); });

    installer->install();
    QVERIFY(QTest::qWaitFor([&quit] { return quit.count() > 0; }, EventTimeout));
    settle();

    // A successful install that moved folders aside still shows exactly one notice.
    QCOMPARE(answer.notices.size(), 1);
    QCOMPARE(answer.notices.first().text, QString("Update installed, some of your files moved"));
    QCOMPARE(answer.notices.first().informativeText,
             QString("The new version has a file or a link where these folders were. Everything "
                     "they held is kept in a folder beside them:\n\nshare/x \u2192 share/x.kept"));
    // The process ends once the user has read it.
    QCOMPARE(noticesAtQuit, 1);
    QCOMPARE(quit.count(), 1);
    // The snapshot lists path=content entries, with <dir> for folders: the user's folder is now
    // x.kept, and x is the update's file.
    QCOMPARE(InstallerTesting::snapshot(target + "/share"),
             (QStringList{"x.kept/mine.txt=mine", "x.kept=<dir>", "x=new"}));
}

void TestInstallerController::refusedInstallNamesItsCause()
{
    // Handed off, but the update holds what would be read as an install cut off.
    const QString source = mWork->filePath("update/quillsonvex");
    const QString target = mWork->filePath("app");
    // The update ships a folder with this name holding a journal and a new/ subfolder, the layout
    // the test's comment calls an install cut off.
    const QString shipped = ".app.update-0f0e0d0c-0b0a-4909-8807-060504030201";
    QVERIFY(InstallerTesting::writeFile(source + "/" + shipped + "/journal", "1 78\n"));
    QVERIFY(InstallerTesting::writeFile(source + "/" + shipped + "/new/x", "x"));
    QVERIFY(prepareUpdate(source, target));

    const auto installer = installerFor(target);
    InstallerController controller(installer, siteUrl, "mailto:help@example.org");
    NoticeAnswer answer("Close");
    QSignalSpy quit(&controller, &InstallerController::quitRequested);

    installer->install();
    QVERIFY(QTest::qWaitFor([&quit] { return quit.count() > 0; }, EventTimeout));
    settle();

    QCOMPARE(shownView(), nullptr);
    QCOMPARE(answer.notices.size(), 1);
    QCOMPARE(answer.notices.constFirst().text, QString("Can't automatically update application!"));
    // Error 5 names the shipped folder and gives the same manual-install message as other
    // failures.
    QCOMPARE(answer.notices.constFirst().informativeText,
             "Please download and install it manually from our site or contact us via "
             "help@example.org.\n\nError 5, the update holds "
                 + shipped + ", named and laid out as the installer's working folder");
    QCOMPARE(quit.count(), 1);
    // The refused install leaves the shipped folder out of the target.
    QVERIFY(!QFileInfo::exists(target + "/" + shipped));
}

// Builds the application object and runs the private slots above, calling init and cleanup around
// each test function and once per data row.
QTEST_MAIN(TestInstallerController)
#include "tst_installercontroller.moc"
