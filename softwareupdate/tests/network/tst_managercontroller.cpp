#include "softwareupdate/managercontroller.h"

#include "base/dispatch.h"
#include "base/platform.h"
#include "http/http_application_context.h"
#include "http/http_records.h"
#include "http/http_requests_pool.h"
#include "fake_peer.h"
#include "peers.h"
#include "softwareupdate/downloadview.h"
#include "softwareupdate/tests/managertesting.h"
#include "softwareupdate/tests/noticeanswer.h"
#include "softwareupdate/tests/windowmanagerfocus.h"
#include "softwareupdate/updateview.h"
#include "peerfolder.h"
#include "realpointer.h"
#include "gui/arrivalguard.h"
#include "gui/dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using SoftwareUpdate::DownloadView;
using SoftwareUpdate::Manager;
using SoftwareUpdate::ManagerController;
using SoftwareUpdate::ManagerTesting;
using SoftwareUpdate::UpdateView;
using SoftwareUpdateTesting::Notice;
using SoftwareUpdateTesting::NoticeAnswer;
using SoftwareUpdateTesting::WindowManagerFocus;
namespace peers = vantel::http::testing;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a request that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

const QString siteUrl = QStringLiteral("https://127.0.0.1/site");
const QString supportUrl = QStringLiteral("mailto:help@example.org");
const QString pageUrl = QStringLiteral("https://127.0.0.1/page");

const FeedbackTesting::PeerFolder feeds(QStringLiteral("softwareupdate-controller"));

// An item for this platform; without an archive the offer is manual. By default the archive
// is not on the server.
QByteArray feed(const QString &version, bool withArchive, const QString &archiveUrl = {})
{
    const QString archive = withArchive
        ? QStringLiteral(" sparkle:urlLzma=\"%1\"")
              .arg(archiveUrl.isEmpty()
                       ? QString::fromStdString(
                             peers::peers().httpsUrl("/softwareupdate-none/update.7z"))
                       : archiveUrl)
        : QString();
    return QStringLiteral("<rss><channel><item><title>Quill Sonvex %1</title>"
                          "<link>%4</link>"
                          "<description><![CDATA[<p>Faster <b>%1</b></p>]]></description>"
                          "<sparkle:version>%1</sparkle:version>"
                          "<enclosure sparkle:os=\"%2\" sparkle:minimumSystemVersion=\"22.04\"%3/>"
                          "</item></channel></rss>")
        .arg(version, Base::Platform::platform(), archive, pageUrl)
        .toUtf8();
}

enum class Feed { Offer, ManualOffer, NoUpdate, Malformed, Missing };

QString appcast(Feed kind)
{
    switch (kind) {
    case Feed::Offer:
        return feeds.serve("offer.xml", feed("2.0", true));
    case Feed::ManualOffer:
        return feeds.serve("manual.xml", feed("2.0", false));
    case Feed::NoUpdate:
        return feeds.serve("current.xml", feed("1.0", true));
    case Feed::Malformed:
        return feeds.serve("malformed.xml", "<rss><channel><item>");
    case Feed::Missing:
        break;
    }
    return QString::fromStdString(peers::peers().httpsUrl("/softwareupdate-none/appcast.xml"));
}

template <class T> QList<T *> liveDialogs()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget))
            found << dialog;
    }
    return found;
}

template <class T> T *shownDialog()
{
    T *shown = nullptr;
    for (T *dialog : liveDialogs<T>()) {
        if (dialog->isVisible()) {
            if (shown)
                qFatal("two dialogs of a kind on screen");
            shown = dialog;
        }
    }
    return shown;
}

QString progressTitle()
{
    DownloadView *view = shownDialog<DownloadView>();
    return view ? view->findChild<QLabel *>("titleLabel")->text() : QString();
}

// The sizes a download's window shows, or nothing.
QString progressSizes()
{
    DownloadView *view = shownDialog<DownloadView>();
    const auto *label = view ? view->findChild<QLabel *>("progressLabel") : nullptr;
    return label && label->isVisible() ? label->text() : QString();
}

// The network of a check that runs for as long as the test needs: a feed server that reads the
// check's request and answers it only when told to, by closing the connection; an archive server
// that sends the first 100 of 1,000 bytes and then holds; a request pool of one slot on a context
// whose opens and reads wait longer than any test.
struct HeldNetwork
{
    HeldNetwork()
        : feed(std::make_unique<peers::FakePeer>(
            std::vector<peers::PeerStep>{peers::readRequest(), peers::stall()}))
        , archive({peers::readRequest(),
                   peers::send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"
                               + std::string(100, 'x')),
                   peers::stall()})
        , context(peers::makePeerContext())
    {
        context->connectionSettings()->openTimeout = patience.count();
        context->connectionSettings()->readTimeout = patience.count();
        pool = QSharedPointer<vantel::http::HttpRequestsPool>::create(*context, 1);
    }

    [[nodiscard]] QString feedUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(feed->port());
    }

    [[nodiscard]] QString archiveUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/update.7z").arg(archive.port());
    }

    // A Manager of the application's kind on this network, whose checks and downloads wait as
    // long as its servers hold them.
    [[nodiscard]] QSharedPointer<Manager> makeManager() const
    {
        auto manager = QSharedPointer<Manager>::create("quillsonvex", "Quill Sonvex", "1.0",
                                                       feedUrl(), *context, pool);
        manager->setAutoUpdateAvailable(false);
        ManagerTesting::setNetworkBounds(*manager, patience,
                                         SoftwareUpdate::UpdateDownload::defaultSlowRate, patience);
        return manager;
    }

    // The pool's requests, a check the user asked again included, end before the context goes,
    // whose end would abandon them half way, their memory with them.
    ~HeldNetwork()
    {
        (void)answerHeldCheck();
    }

    HeldNetwork(const HeldNetwork &) = delete;
    HeldNetwork &operator=(const HeldNetwork &) = delete;

    // The feed server answers the check it holds; true once the Manager has heard the answer:
    // the pool's one slot takes a later request only after it, and its answer comes after.
    [[nodiscard]] bool answerHeldCheck()
    {
        feed.reset();
        bool heard = false;
        QObject receiver;
        vantel::http::HttpSimpleRequest request;
        request.url = peers::peers().httpUrl("/files/small.txt");
        pool->performRequest(
            request, true,
            Base::Dispatch::executableInContextThread(
                &receiver, [&heard](const vantel::http::HttpSimpleResponse &) { heard = true; }));
        return QTest::qWaitFor([&heard] { return heard; }, EventTimeout);
    }

    // Far beyond a loaded sanitizer run: nothing here ends on a clock while a test looks.
    static constexpr std::chrono::milliseconds patience{600000};

    std::unique_ptr<peers::FakePeer> feed;
    peers::FakePeer archive;
    // The pool goes before the context it uses.
    std::unique_ptr<vantel::http::HttpApplicationContext> context;
    QSharedPointer<vantel::http::HttpRequestsPool> pool;
};

void click(QWidget *dialog, const char *button)
{
    QVERIFY2(dialog, button);
    auto *target = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY2(target && target->isVisible(), button);
    // As a user can: once what came by itself takes input.
    QTRY_VERIFY_WITH_TIMEOUT(!Gui::ArrivalGuard::isHeld(dialog), EventTimeout);
    QTest::mouseClick(target, Qt::LeftButton);
}

// Runs what is queued, including notices (answered by a NoticeAnswer) and deferred deletes.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Types a character every few milliseconds into the window that has the keyboard, as the
// window system hands a user's keys over; one typed while no window has it is lost. Stops
// `more` characters after `stopAfter`.
class Typist : public QObject
{
public:
    Typist()
    {
        connect(&mTimer, &QTimer::timeout, this, [this] { typeNext(); });
        mTimer.start(10);
    }

    void stopAfter(int more) { mStopAt = typed.size() + more; }
    [[nodiscard]] bool stopped() const { return !mTimer.isActive(); }

    QString typed;

private:
    void typeNext()
    {
        if (mStopAt >= 0 && typed.size() >= mStopAt) {
            mTimer.stop();
            return;
        }
        // Spaces and Returns press a button that has the keyboard.
        static const QString text = QStringLiteral("the quick brown fox jumps over the lazy dog ");
        const QChar next = text.at(typed.size() % text.size());
        typed += next;
        if (QWindow *window = QGuiApplication::focusWindow())
            QTest::keyClick(window, next.toLatin1());
    }

    QTimer mTimer;
    int mStopAt = -1;
};

// Counts the keys the window system hands to windows other than `mine`.
class KeysElsewhere : public QObject
{
public:
    explicit KeysElsewhere(const QWindow *mine)
        : mMine(mine)
    {
        qApp->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && event->spontaneous() && watched->isWindowType()
            && watched != mMine)
            ++count;
        return false;
    }

private:
    const QWindow *const mMine;
};

} // namespace

// Takes what QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl &url) { opened << url.toString(); }
};

enum class Start { ByUser, ByTimer };
enum class Arrival { Offer, UpToDate, Offline, Failure, ReadyToInstall };
enum class Action { None, CancelCheck, Skip, Later, Download, DownloadThenCancel };
// A dialog of the application's that the user has open as a window comes.
// Files, Folder and About over the main window; PreferencesFolder: the folder chooser of a
// modal window (as Preferences would be) over it.
enum class OpenDialog { Files, Folder, About, PreferencesFolder };
Q_DECLARE_METATYPE(OpenDialog)
Q_DECLARE_METATYPE(Feed)
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Arrival)

class TestManagerController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void followsTheManager_data();
    void followsTheManager();
    void failureNoticeText_data();
    void failureNoticeText();
    void opensOnlyWebPages_data();
    void opensOnlyWebPages();
    void schedulesSilentChecks();
    void secondCheckReplacesTheProgressDialog();
    void progressReachesInstall();
    void offlineCheckSaysSo_data();
    void offlineCheckSaysSo();
    void offerTakesNothingForItsFirstMoment_data();
    void offerTakesNothingForItsFirstMoment();
    void typingGoesOnWhileAWindowComes_data();
    void typingGoesOnWhileAWindowComes();
    void windowsStayAboveTheMainWindow_data();
    void windowsStayAboveTheMainWindow();
    void closingADialogLeavesTheKeyboardToTheMainWindow_data();
    void closingADialogLeavesTheKeyboardToTheMainWindow();
    void answersActWhenGiven();
    void escapeEndsTheCheckAtOnce_data();
    void escapeEndsTheCheckAtOnce();
    void offerAnsweredDuringASecondCheck_data();
    void offerAnsweredDuringASecondCheck();
    void withdrawnOfferSaysWhy();
    void newcomersLieOverTheMainWindow_data();
    void newcomersLieOverTheMainWindow();
    void noticesOfAKindStandApart_data();
    void noticesOfAKindStandApart();

private:
    // Makes what the controller shows by itself come, as the Manager's reports would.
    static void bringIn(ManagerController &controller, Arrival arrival);
    // What came by itself and is on the screen, or null.
    [[nodiscard]] static QWidget *newcomer(Arrival arrival);
    QSharedPointer<Manager> makeManager(const QString &appCast);
    static bool waitForOutcome(const Manager &manager);
    // The offer of 2.0 from a check the user asked for, its archive at `archiveUrl`; true once
    // it is on the screen and takes input.
    [[nodiscard]] static bool offerFromAFirstCheck(Manager &manager, const QString &archiveUrl);

    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    QSharedPointer<vantel::http::HttpRequestsPool> mPool;
    UrlCatcher mUrls;
};

void TestManagerController::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SoftwareUpdateController"));
    QLocale::setDefault(QLocale::c());
    mContext = peers::makePeerContext();
    mPool = QSharedPointer<vantel::http::HttpRequestsPool>::create(*mContext, 4);
    for (const char *scheme : {"http", "https", "file", "mailto", "javascript"})
        QDesktopServices::setUrlHandler(scheme, &mUrls, "open");
}

void TestManagerController::init()
{
    QSettings().clear();
    mUrls.opened.clear();
}

void TestManagerController::cleanup()
{
    settle();
    QCOMPARE(liveDialogs<UpdateView>().size(), 0);
    QCOMPARE(liveDialogs<DownloadView>().size(), 0);
    // A notice left open would take the next test's keyboard and clicks.
    const QList<QMessageBox *> notices = liveDialogs<QMessageBox>();
    qDeleteAll(notices);
    QCOMPARE(notices.size(), 0);
}

void TestManagerController::cleanupTestCase()
{
    for (const char *scheme : {"http", "https", "file", "mailto", "javascript"})
        QDesktopServices::unsetUrlHandler(scheme);
    feeds.remove();
    mPool.reset();
    mContext.reset();
}

QSharedPointer<Manager> TestManagerController::makeManager(const QString &appCast)
{
    auto manager = QSharedPointer<Manager>::create("quillsonvex", "Quill Sonvex", "1.0", appCast,
                                                   *mContext, mPool);
    // As the application sets it up: nothing is updated automatically here.
    manager->setAutoUpdateAvailable(false);
    return manager;
}

bool TestManagerController::waitForOutcome(const Manager &manager)
{
    return QTest::qWaitFor([&manager] { return manager.state() != Manager::CheckingState; },
                           EventTimeout);
}

void TestManagerController::followsTheManager_data()
{
    QTest::addColumn<Feed>("feed");
    QTest::addColumn<Start>("start");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<bool>("offerShown");
    QTest::addColumn<QStringList>("notice");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<Manager::State>("state");
    QTest::addColumn<QString>("skipped");

    const QString advice = "Please download and install it manually from our site or contact "
                           "us via help@example.org.\n\n";
    const QStringList none;

    QTest::newRow("update available")
        << Feed::Offer << Start::ByUser << Action::None << ""
        << "" << true << none << none << Manager::UpdateAvailableState << "";
    QTest::newRow("update available to a silent check")
        << Feed::Offer << Start::ByTimer << Action::None << ""
        << "" << true << none << none << Manager::UpdateAvailableState << "";
    QTest::newRow("update not available")
        << Feed::NoUpdate << Start::ByUser << Action::None << "OK"
        << "" << false
        << QStringList{"You're up-to-date!",
                       "Quill Sonvex 1.0 is currently the newest version available."}
        << none << Manager::NoUpdateState << "";
    QTest::newRow("silent check finds nothing newer")
        << Feed::NoUpdate << Start::ByTimer << Action::None << ""
        << "" << false << none << none << Manager::NoUpdateState << "";
    QTest::newRow("unreadable feed, View Site")
        << Feed::Malformed << Start::ByUser << Action::None << "View Site"
        << "" << false
        << QStringList{"Can't automatically update application!",
                       advice + "error 2, can't read xml data"}
        << QStringList{siteUrl} << Manager::NoUpdateState << "";
    QTest::newRow("missing feed, Close")
        << Feed::Missing << Start::ByUser << Action::None << "Close"
        << "" << false
        << QStringList{"Can't automatically update application!", advice + "error 1, code 404"}
        << none << Manager::NoUpdateState << "";
    QTest::newRow("unreadable feed to a silent check shows nothing")
        << Feed::Malformed << Start::ByTimer << Action::None << ""
        << "" << false << none << none << Manager::NoUpdateState << "";
    QTest::newRow("cancelled check") << Feed::Offer << Start::ByUser << Action::CancelCheck << ""
                                     << "" << false << none << none << Manager::NoUpdateState << "";
    QTest::newRow("skip") << Feed::Offer << Start::ByUser << Action::Skip << ""
                          << "" << false << none << none << Manager::NoUpdateState << "2.0";
    QTest::newRow("later") << Feed::Offer << Start::ByUser << Action::Later << ""
                           << "" << false << none << none << Manager::UpdateAvailableState << "";
    QTest::newRow("manual download opens the page")
        << Feed::ManualOffer << Start::ByUser << Action::Download << ""
        << "" << false << none << QStringList{pageUrl} << Manager::UpdateAvailableState << "";
    QTest::newRow("a download that fails ends in one notice")
        << Feed::Offer << Start::ByUser << Action::Download << "Close"
        << "" << false
        << QStringList{"Can't automatically update application!",
                       advice + "error 1, download failed: the server answered 404 Not Found"}
        << none << Manager::NoUpdateState << "";
    QTest::newRow("cancel while downloading closes the dialog")
        << Feed::Offer << Start::ByUser << Action::DownloadThenCancel << ""
        << "" << false << none << none << Manager::NoUpdateState << "";
}

void TestManagerController::followsTheManager()
{
    QFETCH(Feed, feed);
    QFETCH(Start, start);
    QFETCH(Action, action);
    QFETCH(QString, press);

    const QSharedPointer<Manager> manager = makeManager(appcast(feed));
    auto controller = std::make_unique<ManagerController>(manager, siteUrl, supportUrl);
    NoticeAnswer answer(press);

    if (start == Start::ByUser) {
        manager->check();
        // Only the controller's queued reports: the check's response stays queued.
        QCoreApplication::sendPostedEvents(controller.get(), QEvent::MetaCall);
        QCOMPARE(progressTitle(), QString("Checking for update..."));
        if (action == Action::CancelCheck)
            click(shownDialog<DownloadView>(), "cancelButton");
    } else {
        // The check may start and end within one turn of the loop: its states are kept.
        bool checked = false;
        const auto watch = connect(manager.data(), &Manager::stateChanged, this, [&] {
            checked = checked || manager->state() == Manager::CheckingState;
        });
        controller->findChild<QTimer *>("firstCheckTimer")->start(0);
        const bool seen = QTest::qWaitFor([&] { return checked; }, EventTimeout);
        // The flag ends with this block; the manager goes on changing state.
        disconnect(watch);
        QVERIFY(seen);
    }
    QVERIFY(waitForOutcome(*manager));
    if (start == Start::ByTimer)
        QVERIFY2(liveDialogs<DownloadView>().isEmpty(), "a silent check shows no progress");
    settle();

    if (action == Action::Skip || action == Action::Later || action == Action::Download
        || action == Action::DownloadThenCancel) {
        UpdateView *offer = shownDialog<UpdateView>();
        QVERIFY(offer);
        QVERIFY(
            offer->findChild<QTextEdit *>("releaseNotes")->toPlainText().contains("Faster 2.0"));
        QVERIFY(offer->autoUpdateBox()->isHidden());
        const char *button = action == Action::Skip ? "skipButton"
            : action == Action::Later               ? "laterButton"
                                                    : "actionButton";
        click(offer, button);
        if (feed == Feed::Offer && action != Action::Skip && action != Action::Later) {
            QCOMPARE(progressTitle(), QString("Downloading update..."));
            // Before the download's end can come in.
            if (action == Action::DownloadThenCancel)
                click(shownDialog<DownloadView>(), "cancelButton");
            // The download's end comes from the network.
            QVERIFY(QTest::qWaitFor([&] { return manager->state() != Manager::DownloadingState; },
                                    EventTimeout));
        }
        settle();
    }

    QTEST(progressTitle(), "progress");
    QTEST(shownDialog<UpdateView>() != nullptr, "offerShown");
    // A notice comes, and is answered, while the test goes on.
    QFETCH(QStringList, notice);
    QTRY_COMPARE(answer.notices.size(), notice.isEmpty() ? 0 : 1);
    QStringList shownNotice;
    for (const Notice &shown : answer.notices)
        shownNotice << shown.text << shown.informativeText;
    QCOMPARE(shownNotice, notice);
    QTEST(mUrls.opened, "opened");
    QTEST(manager->state(), "state");
    QTEST(QSettings().value("SoftwareUpdate/skipVersion").toString(), "skipped");
    // Released dialogs are gone, not merely hidden.
    QVERIFY(liveDialogs<UpdateView>().size() <= 1);
    QVERIFY(liveDialogs<DownloadView>().size() <= 1);
}

void TestManagerController::failureNoticeText_data()
{
    QTest::addColumn<QString>("support");
    QTest::addColumn<Manager::Error>("error");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("informative");

    const QString advice =
        "Please download and install it manually from our site or contact us via %1.\n\n";
    QTest::newRow("mail link, no description") << "mailto:help@example.org" << Manager::NetworkError
                                               << "" << advice.arg("help@example.org") + "error 1";
    QTest::newRow("with description")
        << "mailto:help@example.org" << Manager::PatchFormatError << "bad archive"
        << advice.arg("help@example.org") + "error 9, bad archive";
    QTest::newRow("web link unchanged") << "https://127.0.0.1/help" << Manager::ShellError << ""
                                        << advice.arg("https://127.0.0.1/help") + "error 8";
    QTest::newRow("every mailto removed, case kept")
        << "mailto:a@example.org,mailto:b@example.org MAILTO:c" << Manager::ParseError << "x"
        << advice.arg("a@example.org,b@example.org MAILTO:c") + "error 2, x";
}

void TestManagerController::failureNoticeText()
{
    QFETCH(QString, support);
    QFETCH(Manager::Error, error);
    QFETCH(QString, description);
    QFETCH(QString, informative);

    const auto manager = makeManager(appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, support);
    NoticeAnswer answer("Escape");
    controller.managerUpdateFailed(error, description);
    QTRY_COMPARE(answer.notices.size(), 1);
    QCOMPARE(answer.notices.first().informativeText, informative);
    QCOMPARE(answer.notices.first().buttons, (QStringList{"View Site", "Close"}));
    QCOMPARE(mUrls.opened, QStringList());

    controller.managerUpdateFailed(Manager::CancelError, "cancelled");
    QCOMPARE(answer.notices.size(), 1);
}

void TestManagerController::opensOnlyWebPages_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("opened");

    QTest::newRow("https") << "https://127.0.0.1/download"
                           << QStringList{"https://127.0.0.1/download"};
    QTest::newRow("http") << "http://127.0.0.1/download"
                          << QStringList{"http://127.0.0.1/download"};
    QTest::newRow("file") << "file:///etc/passwd" << QStringList();
    QTest::newRow("javascript") << "javascript:alert(1)" << QStringList();
    QTest::newRow("mailto") << "mailto:a@example.org" << QStringList();
    QTest::newRow("no host") << "https:///download" << QStringList();
    QTest::newRow("relative") << "/download" << QStringList();
}

void TestManagerController::opensOnlyWebPages()
{
    QFETCH(QString, link);
    const auto manager = makeManager(appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, supportUrl);
    controller.viewDownloadSelected(true, link);
    QTEST(mUrls.opened, "opened");
    QCOMPARE(progressTitle(), QString());
}

void TestManagerController::schedulesSilentChecks()
{
    const auto manager = makeManager(appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, supportUrl);

    const auto *periodic = controller.findChild<QTimer *>("checkTimer");
    QVERIFY(periodic);
    QVERIFY(periodic->isActive());
    QVERIFY(!periodic->isSingleShot());
    QCOMPARE(periodic->interval(), 10800000);

    const auto *first = controller.findChild<QTimer *>("firstCheckTimer");
    QVERIFY(first);
    QVERIFY(first->isActive());
    QVERIFY(first->isSingleShot());
    QCOMPARE(first->interval(), 10000);
    QCOMPARE(first->timerType(), Qt::CoarseTimer);
}

void TestManagerController::secondCheckReplacesTheProgressDialog()
{
    const auto manager = makeManager(appcast(Feed::Offer));
    ManagerController controller(manager, siteUrl, supportUrl);
    controller.managerCheckStarted();
    QPointer<DownloadView> first = shownDialog<DownloadView>();
    controller.managerCheckStarted();
    settle();
    QVERIFY(first.isNull());
    QCOMPARE(progressTitle(), QString("Checking for update..."));
}

void TestManagerController::progressReachesInstall()
{
    // The real download must not end (a 404 would open the failure notice) while the test
    // drives the progress by hand.
    const peers::FakePeer stalled({peers::stall()});
    const auto manager = makeManager(feeds.serve(
        "stalled.xml",
        feed("2.0", true, QStringLiteral("https://127.0.0.1:%1/update.7z").arg(stalled.port()))));
    ManagerController controller(manager, siteUrl, supportUrl);
    manager->check();
    QVERIFY(waitForOutcome(*manager));
    settle();
    click(shownDialog<UpdateView>(), "actionButton");
    settle();
    QCOMPARE(progressTitle(), QString("Downloading update..."));

    // Reports as a download and an extraction give them, before the download's end comes in.
    controller.managerDownloadProgress(512, 2048);
    QCOMPARE(shownDialog<DownloadView>()->findChild<QLabel *>("progressLabel")->text(),
             QString("512 b of 2 kB"));
    controller.managerExtractProgress(40);
    QCOMPARE(progressTitle(), QString("Extracting..."));
    controller.managerExtractCompleted();
    QCOMPARE(progressTitle(), QString("Ready to Install"));
    // The question comes by itself: it looks inactive for its first moment.
    QVERIFY(!shownDialog<DownloadView>()->findChild<QPushButton *>("actionButton")->isEnabled());
    click(shownDialog<DownloadView>(), "actionButton");
    QCOMPARE(progressTitle(), QString());
    QCOMPARE(shownDialog<UpdateView>(), nullptr);
    // Install is only taken in ReadyState, which nothing here reached.
    QCOMPARE(manager->state(), Manager::DownloadingState);
    manager->cancel();
    QVERIFY(
        QTest::qWaitFor([&] { return manager->state() == Manager::NoUpdateState; }, EventTimeout));
    settle();
}

void TestManagerController::offlineCheckSaysSo_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QStringList>("notice");

    QTest::newRow("asked for") << Start::ByUser
                               << QStringList{"You're offline",
                                              "Quill Sonvex runs offline and doesn't connect to "
                                              "the network, so it can't check for updates.",
                                              "OK"};
    QTest::newRow("by the timer") << Start::ByTimer << QStringList();
}

void TestManagerController::offlineCheckSaysSo()
{
    QFETCH(Start, start);

    const auto manager = makeManager(QString());
    QVERIFY(manager->isOffline());
    ManagerController controller(manager, siteUrl, supportUrl);
    NoticeAnswer answer("OK");
    if (start == Start::ByUser)
        manager->check();
    else
        controller.timerTimeout();
    settle();
    QTRY_COMPARE(answer.notices.size(), start == Start::ByUser ? 1 : 0);
    settle();
    QStringList notice;
    for (const Notice &shown : answer.notices)
        notice << shown.text << shown.informativeText << shown.buttons;
    QTEST(notice, "notice");
    QCOMPARE(manager->state(), Manager::NoUpdateState);
    QCOMPARE(progressTitle(), QString());
}

void TestManagerController::offerTakesNothingForItsFirstMoment_data()
{
    QTest::addColumn<QString>("input"); // "double click", "click" or "Return"
    QTest::addColumn<int>("at"); // ms after the offer shows; -1: once its moment is over
    QTest::addColumn<bool>("downloads");

    for (const char *input : {"double click", "Return"}) {
        for (int at : {0, 100, 300, 700})
            QTest::addRow("a %s at %d ms", input, at) << input << at << false;
    }
    QTest::newRow("a click after its moment") << "click" << -1 << true;
    QTest::newRow("a Return after its moment") << "Return" << -1 << true;
}

// The offer comes when the feed answers, under a pointer resting where "Install Update" opens
// and with the keyboard on it: a click or a key the user made for what lay there asks no
// download; once the offer has been seen a moment, it does.
void TestManagerController::offerTakesNothingForItsFirstMoment()
{
    QFETCH(QString, input);
    QFETCH(int, at);
    QFETCH(bool, downloads);

    // The download never ends while the test looks.
    const peers::FakePeer stalled({peers::stall()});
    const auto manager = makeManager(feeds.serve(
        "stalled-offer.xml",
        feed("2.0", true, QStringLiteral("https://127.0.0.1:%1/update.7z").arg(stalled.port()))));
    ManagerController controller(manager, siteUrl, supportUrl);
    manager->check();
    QVERIFY(waitForOutcome(*manager));
    QTRY_VERIFY(shownDialog<UpdateView>());
    UpdateView *offer = shownDialog<UpdateView>();
    QVERIFY(QTest::qWaitForWindowExposed(offer));
    QElapsedTimer shown;
    shown.start();
    // Gone with the offer once it is answered.
    const QPointer<QWindow> window = offer->windowHandle();
    const auto *install = offer->findChild<QPushButton *>("actionButton");
    const QPointF point = install->mapTo(offer, install->rect().center());
    PointerTesting::RealPointer pointer;
    pointer.moveTo(window, point);

    if (at >= 0) {
        pointer.pause(int(std::max<qint64>(0, at - shown.elapsed())));
        // A row that should find it held is no test once a loaded machine has let the second go.
        QVERIFY2(shown.elapsed() < 900, qPrintable(QString::number(shown.elapsed())));
    } else {
        // As a user can: once the offer takes input, however late it was drawn.
        QTRY_VERIFY_WITH_TIMEOUT(!Gui::ArrivalGuard::isHeld(offer), EventTimeout);
        pointer.pauseUntil(PointerTesting::clockNow());
    }
    if (input == QLatin1String("Return")) {
        // The press may answer the offer, whose window may be gone before the release.
        QTest::keyPress(window, Qt::Key_Return);
        if (window)
            QTest::keyRelease(window, Qt::Key_Return);
    } else {
        pointer.click(window, point);
        pointer.pause(100);
        if (input == QLatin1String("double click") && window)
            pointer.click(window, point);
    }
    pointer.pause(100);
    settle();

    const bool downloading = manager->state() == Manager::DownloadingState;
    const QString progress = progressTitle();
    const bool offerShown = shownDialog<UpdateView>() != nullptr;
    if (downloading) {
        manager->cancel();
        QVERIFY(QTest::qWaitFor([&] { return manager->state() == Manager::NoUpdateState; },
                                EventTimeout));
    }
    settle();
    QCOMPARE(downloading, downloads);
    QCOMPARE(progress, downloads ? QString("Downloading update...") : QString());
    QCOMPARE(offerShown, !downloads);
}

void TestManagerController::typingGoesOnWhileAWindowComes_data()
{
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<QStringList>("opened"); // once the user has turned to it and pressed Return

    QTest::newRow("the offer") << Arrival::Offer << QStringList{pageUrl};
    QTest::newRow("the up-to-date notice") << Arrival::UpToDate << QStringList();
    QTest::newRow("the offline notice") << Arrival::Offline << QStringList();
    QTest::newRow("the failure notice") << Arrival::Failure << QStringList{siteUrl};
    QTest::newRow("the ready-to-install question") << Arrival::ReadyToInstall << QStringList();
}

// The user types into a field of the main window while a window comes by itself: every
// character lands in the field in order, none goes to the newcomer (whose Return and Space
// would download, open a page or close it), and the keyboard stays where it was. Once the user
// has clicked into the newcomer, its keys act.
void TestManagerController::typingGoesOnWhileAWindowComes()
{
    QFETCH(Arrival, arrival);

    const auto manager =
        makeManager(arrival == Arrival::Offline ? QString() : appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, supportUrl);

    QWidget desk;
    auto *field = new QLineEdit(&desk);
    desk.setGeometry(100, 100, 700, 500);
    desk.show();
    if (arrival == Arrival::ReadyToInstall) {
        // The progress window of what the user asked for, before going back to the main
        // window.
        controller.managerCheckStarted();
        QVERIFY(QTest::qWaitForWindowExposed(shownDialog<DownloadView>()));
    }
    desk.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    field->setFocus();
    const KeysElsewhere elsewhere(desk.windowHandle());

    QString typedAtTheEnd;
    QString fieldAtTheEnd;
    bool deskKeptTheKeyboard = false;
    int keysElsewhere = -1;
    QStringList openedMeanwhile;
    bool stillShown = false;
    bool returnPressed = false;

    // The notices run their own event loop: the user's side goes on from a timer.
    Typist typist;
    QTimer user;
    int step = 0;
    QPointer<QWidget> shown;
    bool heldSeen = false;
    connect(&user, &QTimer::timeout, this, [&] {
        switch (step) {
        case 0: // typing goes on through what came's first moment, and after it
            shown = newcomer(arrival);
            if (shown && shown->windowHandle() && shown->windowHandle()->isExposed()) {
                const bool takesInput = !Gui::ArrivalGuard::isHeld(shown);
                heldSeen = heldSeen || !takesInput;
                if (heldSeen && takesInput) {
                    // A Space among them.
                    typist.stopAfter(12);
                    step = 1;
                }
            }
            break;
        case 1:
            if (!typist.stopped())
                break;
            typedAtTheEnd = typist.typed;
            fieldAtTheEnd = field->text();
            deskKeptTheKeyboard = QGuiApplication::focusWindow() == desk.windowHandle();
            keysElsewhere = elsewhere.count;
            openedMeanwhile = mUrls.opened;
            stillShown = shown && shown->isVisible();
            if (!stillShown) {
                step = 3;
                break;
            }
            // A click into it, and the window manager activates it.
            QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
            shown->windowHandle()->requestActivate();
            step = 2;
            break;
        case 2:
            if (shown && QGuiApplication::focusWindow() == shown->windowHandle()) {
                // The press answers it: its window may be gone before the release.
                const QPointer<QWindow> window = shown->windowHandle();
                QTest::keyPress(window, Qt::Key_Return);
                if (window)
                    QTest::keyRelease(window, Qt::Key_Return);
                returnPressed = true;
                step = 3;
            }
            break;
        default:
            break;
        }
    });
    user.start(5);
    QTRY_VERIFY(typist.typed.size() >= 5);

    bringIn(controller, arrival);
    QTRY_VERIFY_WITH_TIMEOUT(step == 3, EventTimeout);
    settle();

    QCOMPARE(fieldAtTheEnd, typedAtTheEnd);
    QVERIFY(deskKeptTheKeyboard);
    QCOMPARE(keysElsewhere, 0);
    QCOMPARE(openedMeanwhile, QStringList());
    QVERIFY2(stillShown, "what came was answered before the user turned to it");
    QVERIFY(returnPressed);
    QTEST(mUrls.opened, "opened");
    QCOMPARE(newcomer(arrival), nullptr);
    QCOMPARE(manager->state(), Manager::NoUpdateState);
}

void TestManagerController::bringIn(ManagerController &controller, Arrival arrival)
{
    switch (arrival) {
    case Arrival::Offer: {
        SoftwareUpdate::Patch patch;
        patch.version = QStringLiteral("2.0");
        patch.manual = true;
        patch.link = pageUrl;
        controller.managerUpdateAvailable(patch);
        break;
    }
    case Arrival::UpToDate:
        controller.managerUpdateNotAvailable();
        break;
    case Arrival::Offline:
        controller.managerUpdateFailed(Manager::NetworkError, QString());
        break;
    case Arrival::Failure:
        controller.managerUpdateFailed(Manager::ParseError, QStringLiteral("can't read xml data"));
        break;
    case Arrival::ReadyToInstall:
        controller.managerExtractCompleted();
        break;
    }
}

QWidget *TestManagerController::newcomer(Arrival arrival)
{
    switch (arrival) {
    case Arrival::Offer:
        return shownDialog<UpdateView>();
    case Arrival::ReadyToInstall: {
        DownloadView *view = shownDialog<DownloadView>();
        return view && view->findChild<QPushButton *>("actionButton")->isVisible() ? view
                                                                                   : nullptr;
    }
    default:
        return shownDialog<QMessageBox>();
    }
}

namespace {

// The application's main window, marked as the dialog service marks it, with the keyboard in a
// field of it.
struct MainWindow
{
    MainWindow()
    {
        field = new QLineEdit(&window);
        window.setGeometry(100, 100, 700, 500);
        window.winId();
        window.windowHandle()->setProperty(Mvvm::Qml::Dialog::kDialogTypeProperty,
                                           int(Mvvm::Qml::Dialog::MainWindow));
        window.show();
    }

    [[nodiscard]] bool activate()
    {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        field->setFocus();
        return true;
    }

    QWidget window;
    QLineEdit *field;
};

// Gives `main` a size that holds every newcomer, in the middle of the screen or hanging off its
// bottom right corner by more than a third.
void placeMainWindow(MainWindow &main, bool offTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    main.window.move(offTheScreen ? screen.bottomRight() - QPoint(400, 300)
                                  : screen.center() - QPoint(320, 240));
    main.window.resize(640, 480);
}

} // namespace

void TestManagerController::windowsStayAboveTheMainWindow_data()
{
    QTest::addColumn<Arrival>("arrival");

    QTest::newRow("the failure notice") << Arrival::Failure;
    QTest::newRow("the up-to-date notice") << Arrival::UpToDate;
    QTest::newRow("the offer") << Arrival::Offer;
    QTest::newRow("the ready-to-install question") << Arrival::ReadyToInstall;
}

// What comes by itself belongs to the main window, which the window manager keeps it above
// (a click in the main window leaves it in sight), and blocks nothing.
void TestManagerController::windowsStayAboveTheMainWindow()
{
    QFETCH(Arrival, arrival);

    const auto manager = makeManager(appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, supportUrl);
    MainWindow main;
    QVERIFY(main.activate());
    if (arrival == Arrival::ReadyToInstall)
        controller.managerCheckStarted();
    bringIn(controller, arrival);
    QTRY_VERIFY(newcomer(arrival));
    QWidget *shown = newcomer(arrival);
    QVERIFY(shown->windowHandle());
    QCOMPARE(shown->windowHandle()->transientParent(), main.window.windowHandle());
    QCOMPARE(shown->windowModality(), Qt::NonModal);
    if (auto *notice = qobject_cast<QMessageBox *>(shown))
        notice->close();
}

void TestManagerController::closingADialogLeavesTheKeyboardToTheMainWindow_data()
{
    QTest::addColumn<OpenDialog>("dialog");
    QTest::addColumn<Arrival>("arrival");

    for (const auto &[dialogName, dialog] :
         {std::pair{"the file dialog", OpenDialog::Files},
          std::pair{"the folder chooser", OpenDialog::Folder}, std::pair{"About", OpenDialog::About},
          std::pair{"a modal window's folder chooser", OpenDialog::PreferencesFolder}}) {
        for (const auto &[arrivalName, arrival] :
             {std::pair{"the failure notice", Arrival::Failure}, std::pair{"the offer", Arrival::Offer},
              std::pair{"the ready-to-install question", Arrival::ReadyToInstall}}) {
            // The question comes in the download window, shown before the modal window and so
            // beneath it: the keyboard never passes through it.
            if (dialog == OpenDialog::PreferencesFolder && arrival == Arrival::ReadyToInstall)
                continue;
            QTest::addRow("%s over %s", arrivalName, dialogName) << dialog << arrival;
        }
    }
}

// A window comes while the user has a dialog open; the user answers the dialog with Return and
// goes on with Space, meant for the main window, or for the modal window the dialog was opened
// from. The dialog returns its answer at once; when it closes, the window manager hands the
// keyboard to the newcomer, which passes it back to that window: the Space presses nothing in
// the newcomer.
void TestManagerController::closingADialogLeavesTheKeyboardToTheMainWindow()
{
    QFETCH(OpenDialog, dialog);
    QFETCH(Arrival, arrival);

    const auto manager = makeManager(appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, supportUrl);
    MainWindow main;
    if (arrival == Arrival::ReadyToInstall) {
        // The progress window of what the user asked for, before going back to the main
        // window.
        controller.managerCheckStarted();
        QVERIFY(QTest::qWaitForWindowExposed(shownDialog<DownloadView>()));
    }
    QVERIFY(main.activate());
    const bool choosesFolder =
        dialog == OpenDialog::Folder || dialog == OpenDialog::PreferencesFolder;
    // The window the keyboard goes back to, and its field.
    QWidget *home = &main.window;
    QLineEdit *homeField = main.field;
    std::unique_ptr<QDialog> preferences;
    if (dialog == OpenDialog::PreferencesFolder) {
        preferences = std::make_unique<QDialog>(&main.window);
        preferences->setWindowModality(Qt::ApplicationModal);
        preferences->setGeometry(150, 150, 400, 300);
        homeField = new QLineEdit(preferences.get());
        preferences->show();
        QVERIFY(QTest::qWaitForWindowActive(preferences.get()));
        homeField->setFocus();
        home = preferences.get();
    }
    const WindowManagerFocus windowManager;

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString chosen = folder.filePath(choosesFolder ? "out" : "clip.mp4");
    if (choosesFolder) {
        QVERIFY(QDir().mkpath(chosen));
    } else {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<QDialog> open;
    if (dialog == OpenDialog::About) {
        open = std::make_unique<QDialog>();
        auto *ok = new QPushButton(QStringLiteral("OK"), open.get());
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, open.get(), &QDialog::accept);
    } else {
        // As the platform's file dialog is made without a parent widget.
        auto *files = new QFileDialog(nullptr, QStringLiteral("Choose"), folder.path());
        files->setOption(QFileDialog::DontUseNativeDialog);
        files->setFileMode(choosesFolder ? QFileDialog::Directory
                                         : QFileDialog::ExistingFiles);
        files->selectFile(QFileInfo(chosen).fileName());
        open.reset(files);
    }
    open->resize(500, 400);

    // The dialog runs its own loop: the user's side goes on from a timer.
    QTimer user;
    int step = 0;
    bool returned = false;
    bool heldBack = false;
    QElapsedTimer sinceReturn;
    QPointer<QWidget> shown;
    connect(&user, &QTimer::timeout, this, [&] {
        switch (step) {
        case 0:
            if (open->windowHandle() && QGuiApplication::focusWindow() == open->windowHandle()) {
                // Apart from the user's side: a notice may run a loop of its own.
                QTimer::singleShot(0, &controller, [&] { bringIn(controller, arrival); });
                step = 1;
            }
            break;
        case 1: {
            shown = newcomer(arrival);
            if (!shown || !shown->windowHandle() || !shown->windowHandle()->isExposed())
                break;
            // Seen, and past its first moment: the user has had time to look at both.
            if (!Gui::ArrivalGuard::isHeld(shown)) {
                QTest::keyClick(open->windowHandle(), Qt::Key_Return);
                sinceReturn.start();
                step = 2;
            }
            break;
        }
        default:
            // Far past a loaded machine's turn: the answer waits for the newcomer's. Answered,
            // the newcomer lets the dialog's return come, late.
            if (!returned && sinceReturn.elapsed() > 30000 && !heldBack) {
                heldBack = true;
                if (shown)
                    shown->close();
            }
            break;
        }
    });
    user.start(5);
    const int result = open->exec();
    returned = true;
    const bool newcomerOpenAtTheReturn = shown && shown->isVisible();
    user.stop();

    QVERIFY2(!heldBack, "the dialog's answer waited for the window that came");
    QCOMPARE(result, int(QDialog::Accepted));
    if (auto *files = qobject_cast<QFileDialog *>(open.get()))
        QCOMPARE(files->selectedFiles(), QStringList{chosen});
    QVERIFY(newcomerOpenAtTheReturn);
    QTRY_VERIFY(windowManager.handedOn);
    QTRY_COMPARE(QGuiApplication::focusWindow(), home->windowHandle());
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
    settle();

    QCOMPARE(homeField->text(), QString(" "));
    if (preferences)
        QCOMPARE(main.field->text(), QString());
    QCOMPARE(mUrls.opened, QStringList());
    QVERIFY2(newcomer(arrival) == shown, "the Space answered the window that came");
    if (auto *notice = qobject_cast<QMessageBox *>(shown.data()))
        notice->close();
}

// Two notices open: the first one's "View Site" opens the site as it is pressed, before the
// second is answered; the second's Close closes it alone.
void TestManagerController::answersActWhenGiven()
{
    const auto manager = makeManager(appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, supportUrl);

    const auto notice = [](const char *description) -> QMessageBox * {
        for (QMessageBox *box : liveDialogs<QMessageBox>()) {
            if (box->isVisible() && box->informativeText().endsWith(QLatin1String(description)))
                return box;
        }
        return nullptr;
    };
    const auto takesInput = [](const QMessageBox *box) {
        return box && !Gui::ArrivalGuard::isHeld(box);
    };
    // A notice may show its own loop: the user's side goes on from a timer.
    QTimer user;
    int step = 0;
    QElapsedTimer sinceFirst;
    QStringList openedBeforeSecond;
    bool secondOpenAfterFirst = false;
    connect(&user, &QTimer::timeout, this, [&] {
        switch (step) {
        case 0:
            if (takesInput(notice("first")) && takesInput(notice("second"))) {
                QTest::mouseClick(notice("first")->buttons().constFirst(), Qt::LeftButton);
                sinceFirst.start();
                step = 1;
            }
            break;
        case 1:
            // Far past a loaded machine's turn, for an answer that waits.
            if (mUrls.opened.isEmpty() && sinceFirst.elapsed() < 10000)
                break;
            openedBeforeSecond = mUrls.opened;
            secondOpenAfterFirst = notice("second") != nullptr;
            if (QMessageBox *second = notice("second"))
                QTest::mouseClick(second->buttons().constLast(), Qt::LeftButton);
            step = 2;
            break;
        default:
            break;
        }
    });
    user.start(5);
    // Each comes from the event loop, as the Manager's reports do.
    QTimer::singleShot(0, &controller,
                       [&] { controller.managerUpdateFailed(Manager::ParseError, "first"); });
    QTimer::singleShot(0, &controller,
                       [&] { controller.managerUpdateFailed(Manager::ParseError, "second"); });
    QTRY_VERIFY_WITH_TIMEOUT(step == 2, EventTimeout);
    settle();

    QCOMPARE(openedBeforeSecond, QStringList{siteUrl});
    QVERIFY(secondOpenAfterFirst);
    QCOMPARE(mUrls.opened, QStringList{siteUrl});
    QTRY_COMPARE(shownDialog<QMessageBox>(), nullptr);
}

bool TestManagerController::offerFromAFirstCheck(Manager &manager, const QString &archiveUrl)
{
    if (!ManagerTesting::beginCheck(manager, false))
        return false;
    ManagerTesting::respond(manager, false,
                            ManagerTestingKit::feedResponse(feed("2.0", true, archiveUrl)));
    if (!QTest::qWaitFor([] { return shownDialog<UpdateView>() != nullptr; }, EventTimeout))
        return false;
    // Past its first moment, as the user meets it.
    const QList<QPushButton *> buttons = shownDialog<UpdateView>()->findChildren<QPushButton *>();
    return QTest::qWaitFor(
        [&buttons] {
            return std::all_of(buttons.cbegin(), buttons.cend(),
                               [](const QPushButton *button) { return button->isEnabled(); });
        },
        EventTimeout);
}

void TestManagerController::escapeEndsTheCheckAtOnce_data()
{
    QTest::addColumn<bool>("offerOpen");

    QTest::newRow("a first check") << false;
    QTest::newRow("a check on top of an open offer") << true;
}

// Escape on "Checking for update..." while the server holds the check: the window goes at once,
// an open offer stays, and the check's answer, when it comes, changes nothing.
void TestManagerController::escapeEndsTheCheckAtOnce()
{
    QFETCH(bool, offerOpen);

    HeldNetwork network;
    const QSharedPointer<Manager> manager = network.makeManager();
    ManagerController controller(manager, siteUrl, supportUrl);
    if (offerOpen)
        QVERIFY(offerFromAFirstCheck(*manager, network.archiveUrl()));
    manager->check();
    QCoreApplication::sendPostedEvents(&controller, QEvent::MetaCall);
    QCOMPARE(progressTitle(), QString("Checking for update..."));
    QTRY_COMPARE_WITH_TIMEOUT(network.feed->requests().size(), std::size_t(1), EventTimeout);

    QTest::keyClick(shownDialog<DownloadView>(), Qt::Key_Escape);
    settle();
    QCOMPARE(progressTitle(), QString());
    const Manager::State ended = offerOpen ? Manager::UpdateAvailableState : Manager::NoUpdateState;
    QCOMPARE(manager->state(), ended);
    QCOMPARE(shownDialog<UpdateView>() != nullptr, offerOpen);

    QVERIFY(network.answerHeldCheck());
    settle();
    QCOMPARE(progressTitle(), QString());
    QCOMPARE(manager->state(), ended);
    QCOMPARE(shownDialog<UpdateView>() != nullptr, offerOpen);
    QCOMPARE(shownDialog<QMessageBox>(), nullptr);
    // The user may ask again at once.
    manager->check();
    QCOMPARE(manager->state(), Manager::CheckingState);
}

void TestManagerController::offerAnsweredDuringASecondCheck_data()
{
    QTest::addColumn<bool>("cancelledFirst"); // the second check, by Escape
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("downloads");
    QTest::addColumn<bool>("failureShown"); // when the check's server answers
    QTest::addColumn<Manager::State>("state");
    QTest::addColumn<QString>("skipped"); // 1.5 before

    for (const bool cancelled : {false, true}) {
        const char *when = cancelled ? "after the second check was cancelled"
                                     : "during a second check";
        // The check the user asked for goes on under Skip and Later, and its failure shows.
        QTest::addRow("Install Update %s", when)
            << cancelled << "actionButton" << true << false << Manager::DownloadingState << "1.5";
        QTest::addRow("Skip This Version %s", when)
            << cancelled << "skipButton" << false << !cancelled << Manager::NoUpdateState << "2.0";
        QTest::addRow("Remind Me Later %s", when)
            << cancelled << "laterButton" << false << !cancelled
            << (cancelled ? Manager::UpdateAvailableState : Manager::NoUpdateState) << "";
    }
}

// The offer is open and the user checks again; while the server holds that check (or after the
// user cancelled it), the user presses a button of the offer. Install Update downloads: the
// archive server sees the request and the bytes show. Skip and Later are taken. When the held
// check answers, nothing the press made goes, and no window says "Downloading" unless a
// download runs.
void TestManagerController::offerAnsweredDuringASecondCheck()
{
    QFETCH(bool, cancelledFirst);
    QFETCH(QString, press);
    QFETCH(bool, downloads);
    QFETCH(bool, failureShown);

    HeldNetwork network;
    const QSharedPointer<Manager> manager = network.makeManager();
    ManagerController controller(manager, siteUrl, supportUrl);
    NoticeAnswer answer("Close");
    // Skipped once: Later forgets it.
    QSettings().setValue("SoftwareUpdate/skipVersion", "1.5");
    QVERIFY(offerFromAFirstCheck(*manager, network.archiveUrl()));
    UpdateView *offer = shownDialog<UpdateView>();

    manager->check();
    QCoreApplication::sendPostedEvents(&controller, QEvent::MetaCall);
    QCOMPARE(progressTitle(), QString("Checking for update..."));
    QTRY_COMPARE_WITH_TIMEOUT(network.feed->requests().size(), std::size_t(1), EventTimeout);
    if (cancelledFirst) {
        QTest::keyClick(shownDialog<DownloadView>(), Qt::Key_Escape);
        settle();
        QCOMPARE(progressTitle(), QString());
        QCOMPARE(shownDialog<UpdateView>(), offer);
    }
    click(offer, qPrintable(press));
    settle();
    QCOMPARE(shownDialog<UpdateView>(), nullptr);
    if (downloads) {
        QTRY_COMPARE_WITH_TIMEOUT(network.archive.requests().size(), std::size_t(1), EventTimeout);
        QVERIFY(network.archive.requests().front().rfind("GET /update.7z ", 0) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(progressSizes(), QString("100 b of 1000 b"), EventTimeout);
        QCOMPARE(progressTitle(), QString("Downloading update..."));
    }

    QVERIFY(network.answerHeldCheck());
    settle();
    QCOMPARE(shownDialog<QMessageBox>() != nullptr || !answer.notices.isEmpty(), failureShown);
    QCOMPARE(shownDialog<UpdateView>(), nullptr);
    QCOMPARE(progressTitle(), downloads ? QString("Downloading update...") : QString());
    QCOMPARE(progressSizes(), downloads ? QString("100 b of 1000 b") : QString());
    QTEST(manager->state(), "state");
    QTEST(QSettings().value("SoftwareUpdate/skipVersion").toString(), "skipped");
    QCOMPARE(network.archive.requests().size(), std::size_t(downloads ? 1 : 0));

    QTRY_COMPARE(answer.notices.size(), failureShown ? 1 : 0);
    if (downloads) {
        click(shownDialog<DownloadView>(), "cancelButton");
        QTRY_COMPARE_WITH_TIMEOUT(manager->state(), Manager::NoUpdateState, EventTimeout);
        settle();
        QCOMPARE(progressTitle(), QString());
    }
}

// A check in the background found the open offer withdrawn and told nobody: Install Update on
// the offer shows no download; the offer says why, and Later still closes it.
void TestManagerController::withdrawnOfferSaysWhy()
{
    HeldNetwork network;
    const QSharedPointer<Manager> manager = network.makeManager();
    ManagerController controller(manager, siteUrl, supportUrl);
    QVERIFY(offerFromAFirstCheck(*manager, network.archiveUrl()));
    UpdateView *offer = shownDialog<UpdateView>();
    QVERIFY(ManagerTesting::beginCheck(*manager, true));
    ManagerTesting::respond(
        *manager, true, ManagerTestingKit::feedResponse(feed("1.0", true, network.archiveUrl())));
    settle();
    QCOMPARE(shownDialog<UpdateView>(), offer);

    click(offer, "actionButton");
    settle();
    QCOMPARE(shownDialog<UpdateView>(), offer);
    QCOMPARE(offer->findChild<QLabel *>("descriptionLabel")->text(),
             QString("Quill Sonvex 2.0 is no longer offered, so it can't be downloaded. Check for "
                     "updates again to see what is."));
    QVERIFY(!offer->findChild<QPushButton *>("actionButton")->isEnabled());
    QCOMPARE(progressTitle(), QString());
    QCOMPARE(manager->state(), Manager::NoUpdateState);

    click(offer, "laterButton");
    settle();
    QCOMPARE(shownDialog<UpdateView>(), nullptr);
}

void TestManagerController::newcomersLieOverTheMainWindow_data()
{
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<bool>("aboutActive"); // at the screen's top left corner
    QTest::addColumn<bool>("mainOffTheScreen"); // hanging off its bottom right corner

    for (const auto &[name, arrival] : {std::pair{"the failure notice", Arrival::Failure},
                                        std::pair{"the up-to-date notice", Arrival::UpToDate},
                                        std::pair{"the offer", Arrival::Offer}}) {
        QTest::addRow("%s while About is active", name) << arrival << true << false;
        QTest::addRow("%s over a main window off the screen", name) << arrival << false << true;
    }
}

// What comes by itself lies over the main window, whatever window is active, and wholly on the
// screen; where the main window is wholly on the screen, within it.
void TestManagerController::newcomersLieOverTheMainWindow()
{
    QFETCH(Arrival, arrival);
    QFETCH(bool, aboutActive);
    QFETCH(bool, mainOffTheScreen);

    const auto manager = makeManager(appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, supportUrl);
    MainWindow main;
    placeMainWindow(main, mainOffTheScreen);
    QVERIFY(main.activate());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog about;
    if (aboutActive) {
        about.setGeometry(QRect(screen.topLeft(), QSize(240, 120)));
        about.show();
        about.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&about));
    }

    bringIn(controller, arrival);
    QTRY_VERIFY(newcomer(arrival));
    QWidget *shown = newcomer(arrival);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QRect frame = shown->frameGeometry();
    const QRect mainFrame = main.window.frameGeometry();
    const QByteArray at = QStringLiteral("at %1,%2").arg(frame.x()).arg(frame.y()).toUtf8();
    QVERIFY2(screen.contains(frame), at.constData());
    QVERIFY2(mainFrame.contains(frame.center()), at.constData());
    if (screen.contains(mainFrame))
        QVERIFY2(mainFrame.contains(frame), at.constData());
    if (auto *notice = qobject_cast<QMessageBox *>(shown))
        notice->close();
}

void TestManagerController::noticesOfAKindStandApart_data()
{
    QTest::addColumn<bool>("mainOffTheScreen"); // hanging off its bottom right corner

    QTest::newRow("over the main window") << false;
    QTest::newRow("in the screen's corner") << true;
}

// A second failure notice does not hide the first: it stands apart, wholly on the screen.
void TestManagerController::noticesOfAKindStandApart()
{
    QFETCH(bool, mainOffTheScreen);

    const auto manager = makeManager(appcast(Feed::Missing));
    ManagerController controller(manager, siteUrl, supportUrl);
    MainWindow main;
    placeMainWindow(main, mainOffTheScreen);
    QVERIFY(main.activate());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    controller.managerUpdateFailed(Manager::ParseError, "first");
    controller.managerUpdateFailed(Manager::ParseError, "second");
    QList<QMessageBox *> notices;
    QTRY_VERIFY((notices = liveDialogs<QMessageBox>()).size() == 2
                && std::all_of(notices.cbegin(), notices.cend(), [](QMessageBox *notice) {
                       return notice->windowHandle() && notice->windowHandle()->isExposed();
                   }));
    const QRect first = notices.at(0)->frameGeometry();
    const QRect second = notices.at(1)->frameGeometry();
    QVERIFY2((second.topLeft() - first.topLeft()).manhattanLength() >= 32,
             qPrintable(QStringLiteral("at %1,%2 and %3,%4")
                            .arg(first.x())
                            .arg(first.y())
                            .arg(second.x())
                            .arg(second.y())));
    QVERIFY(screen.contains(first));
    QVERIFY(screen.contains(second));
    for (QMessageBox *notice : notices)
        notice->close();
}

QTEST_MAIN(TestManagerController)
#include "tst_managercontroller.moc"
