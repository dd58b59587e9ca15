// The main window, its rows and the Preferences dialog on the real view models, in process.
#include "bannershapes.h"
#include "dialogtesting.h"
#include "realpointer.h"
#include "viewtestsupport.h"
#include "windowviewmodel.h"

#include "application/adreceiver.h"
#include "application/convertedlist/convertedlist.h"
#include "application/mediafilter.h"
#include "application/mediaitem.h"
#include "application/settings.h"
#include "base/dispatch.h"
#include "base/notifylist.h"
#include "feedback/advertisement.h"
#include "gui/arrivalguard.h"
#include "gui/dialog.h"
#include "gui/listmodelwithindex.h"
#include "gui/notification/remotemessage.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationcenter.h"
#include "gui/translator.h"
#include "pipeline/media_file.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// GCC names the thread checker with a macro, clang with a feature.
#if defined(__SANITIZE_THREAD__)
#define SONVEX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SONVEX_TSAN 1
#endif
#endif

using PointerTesting::RealPointer;
using ViewModel::MediaItem;
using ViewTest::answer;
using ViewTest::click;
using ViewTest::findItem;
using ViewTest::openQuestion;

namespace {

const QString kShortClip = QStringLiteral(SONVEX_TEST_DATA_DIR "/application/h264_aac_2s.mp4");
const QString kLongClip = QStringLiteral(SONVEX_TEST_DATA_DIR "/application/h264_aac_60s.mp4");
const QString kTone = QStringLiteral(SONVEX_TEST_DATA_DIR "/application/tone_1s.mp3");
constexpr int kConvertTimeout = 30000;
constexpr int kPlayerTimeout = 120000;
// For what a click starts, however loaded the machine. Waited for with QTest::qWaitFor: a
// QTRY macro that fails waits twice as long again, past Qt Test's five-minute watchdog.
constexpr int kEventTimeout = 120000;

const std::string kAdFeedUrl = "https://127.0.0.1:9/app/advertisement/sonvex.xml";

// An advertisement feed of one advertisement and its banner's bytes, as a server hands them.
class BannerFeed : public Feedback::Fetcher
{
public:
    explicit BannerFeed(std::string banner)
        : mBanner(std::move(banner))
    {
    }

    Feedback::FetchResult get(const std::string &url, std::size_t limit, std::string &body) override
    {
        body = url == kAdFeedUrl ? mFeed : mBanner;
        return body.size() > limit ? Feedback::FetchResult::TooLarge
                                   : Feedback::FetchResult::Fetched;
    }

private:
    const std::string mFeed =
        "<ads><r><a><p><ad id='spring' rate='1'><url>https://ads.quillsoft.example/spring</url>"
        "<text>Spring offer</text><bannerurl>https://127.0.0.1:9/banner</bannerurl></ad></p></a>"
        "</r></ads>";
    const std::string mBanner;
};

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Rows at 1280x800 and at the window's least size (an empty size), each with `column` false
// (named `no`) and true (named `yes`).
void addSizeRows(const char *column, const char *no, const char *yes)
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>(column);
    for (const auto &[name, size] : {std::pair{"1280x800", QSize(1280, 800)},
                                     std::pair{"least size", QSize()}}) {
        QTest::addRow("%s, %s", name, no) << size << false;
        QTest::addRow("%s, %s", name, yes) << size << true;
    }
}

// The item's drawn rectangle in the window.
QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Clicks at `point` `at` ms after `came` and again 100 ms later, both stamped as made then (a
// loaded machine may hand them over late, not later made); with `at` < 0, once, as soon as
// `heldOver`. Then leaves time for anything a late event would start.
[[nodiscard]] bool clickInItsMomentOrAfter(RealPointer &pointer, QQuickWindow *window,
                                           const QPointF &point, qint64 came, int at,
                                           const bool &heldOver)
{
    if (at >= 0) {
        pointer.pauseUntil(came + at);
        pointer.click(window, point);
        pointer.pause(100);
        pointer.click(window, point);
    } else {
        if (!QTest::qWaitFor([&] { return heldOver; }, kEventTimeout))
            return false;
        pointer.pauseUntil(PointerTesting::clockNow());
        pointer.click(window, point);
    }
    pointer.pause(300);
    return true;
}

// Waits until the item stays where it is drawn for 300 ms: a card laid out again once it is
// shown grows upwards and takes its close button from under a pointer aimed just before.
[[nodiscard]] bool waitUntilStill(QQuickItem *item)
{
    const QPointer<QQuickItem> watched(item);
    QRectF last;
    QElapsedTimer since;
    return QTest::qWaitFor(
        [&] {
            if (!watched)
                return false;
            const QRectF now = sceneRect(watched);
            if (!since.isValid() || now != last) {
                last = now;
                since.start();
            }
            return since.elapsed() >= 300;
        },
        kEventTimeout);
}

} // namespace

// Whether each row a removal takes was seen by `seen` as it went (the row still in the view).
class RemovalWatch
{
public:
    RemovalWatch(QAbstractItemModel *model, std::function<bool(int)> seen)
        : mConnection(QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved,
                                       [this, seen = std::move(seen)](const QModelIndex &,
                                                                      int first, int) {
                                           mSeen << seen(first);
                                       }))
    {
    }
    ~RemovalWatch() { QObject::disconnect(mConnection); }
    RemovalWatch(const RemovalWatch &) = delete;
    RemovalWatch &operator=(const RemovalWatch &) = delete;

    [[nodiscard]] const QList<bool> &seen() const { return mSeen; }

private:
    QList<bool> mSeen;
    QMetaObject::Connection mConnection;
};

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyWindowShowsHintAndAddButton();
    void addVideoConvertsToMp3();
    void preferencesChangeTheNextOutput();
    void preferencesSwitchesWriteSettings();
    void languageChangeAsksOnce_data();
    void languageChangeAsksOnce();
    void searchHidesRows();
    void typingOnToolBarSearchesAndEscapeKeepsThePhrase();
    void emptySearchBoxClosesOnLosingFocus();
    void refusedFileQuestion_data();
    void refusedFileQuestion();
    void dropAddsAcceptedFilesWithoutQuestion();
    void removeAllQuestion_data();
    void removeAllQuestion();
    void shiftDeleteRemovesRowAndFile();
    void questionsInARowShowTheirOwnButtons();
    void deleteActsOnTheSelectedRow();
    void droppedPipeDoesNotHoldTheExit();
    void windowFitsTheScreen();
    void addVideoStartsInTheDocumentsFolder_data();
    void addVideoStartsInTheDocumentsFolder();
    void cutStatusShowsInFullOnHover();
    void addedRowsComeIntoView();
    void filesAddedTogetherShowTheirOwnRows_data();
    void filesAddedTogetherShowTheirOwnRows();
    void playingRowOutOfViewIsSelected_data();
    void playingRowOutOfViewIsSelected();
    void tabReachesToolBarListAndRowActions();
    void backtabVisitsTheTabStopsInReverse();
    void closedSearchLeavesTheDeleteKeysToTheRow_data();
    void closedSearchLeavesTheDeleteKeysToTheRow();
    void closedSearchTakesNoEditsAndTypingShowsIt();
    void questionGivesTheKeyboardBack_data();
    void questionGivesTheKeyboardBack();
    void keysStayInPreferencesAfterItsQuestion();
    void tabShowsEachPreferencesStop();
    void clickedIconButtonShowsTheKeyboard_data();
    void clickedIconButtonShowsTheKeyboard();
    void fileDialogGivesTheKeyboardBackShown_data();
    void fileDialogGivesTheKeyboardBackShown();
    void mouseOpenedMenuDrawsTheKeyboardEntry();
    void searchButtonAtRestAfterTheBoxCloses();
    void menuEntriesShowTheirShortcuts_data();
    void menuEntriesShowTheirShortcuts();
    void editEntriesFollowPauseAndResume();
    void crossPausesAndResumeIconResumes();
    void narrowToolBarShowsIconOnly();
    void bannerShowsAndCloses();
    void bannerStaysInTheWindow_data();
    void bannerStaysInTheWindow();
    void closeWhileConvertingAsksOnce();
    void closeWithNothingRunningAsksNothing();
    void finishedRowIsBackAfterRestart();
    void keysBringTheSelectedRowIntoView_data();
    void keysBringTheSelectedRowIntoView();
    void emptyListIsLeftOutOfTheTabRound_data();
    void emptyListIsLeftOutOfTheTabRound();
    void cardsAnswerTheKeyboard_data();
    void cardsAnswerTheKeyboard();
    void typedRelativeFolderIsRefusedAloud();
    void tabRoundOverCardsAndBannerShowsEveryStop_data();
    void tabRoundOverCardsAndBannerShowsEveryStop();
    void keysRemoveOnlyRowsInSightOverCardsAndBanner_data();
    void keysRemoveOnlyRowsInSightOverCardsAndBanner();
    void lastRowClearsTheBannerAtTheScrollEnd_data();
    void lastRowClearsTheBannerAtTheScrollEnd();
    void rowMenuArrowsSkipHiddenEntries();
    void bannerCloseAnswersTheKeyboard_data();
    void bannerCloseAnswersTheKeyboard();
    void emptyWindowButtonClearsTheCards_data();
    void emptyWindowButtonClearsTheCards();
    void restingPointerLeavesTheKeyboardOnDrawnStops_data();
    void restingPointerLeavesTheKeyboardOnDrawnStops();
    void rowsEndAtTheBannerTop_data();
    void rowsEndAtTheBannerTop();
    void removedRowLeavesTheKeyboardShownOnTheNextRow_data();
    void removedRowLeavesTheKeyboardShownOnTheNextRow();
    void removalsUnderATallCardKeepTheKeyboardRowInSight_data();
    void removalsUnderATallCardKeepTheKeyboardRowInSight();
    void closingCardHandsTheKeyboardOn_data();
    void closingCardHandsTheKeyboardOn();
    void secondClickOnCardsAndBannerActsOnNothingBeneath_data();
    void secondClickOnCardsAndBannerActsOnNothingBeneath() { secondClickActsOnNothingBeneath(); }
    void secondClickOnRemoveFileQuestionActsOnNothingBeneath_data();
    void secondClickOnRemoveFileQuestionActsOnNothingBeneath()
    {
        secondClickActsOnNothingBeneath();
    }
    void secondClickOnRemoveAllQuestionActsOnNothingBeneath_data();
    void secondClickOnRemoveAllQuestionActsOnNothingBeneath() { secondClickActsOnNothingBeneath(); }
    void secondClickOnMenusAndPreferencesActsOnNothingBeneath_data();
    void secondClickOnMenusAndPreferencesActsOnNothingBeneath()
    {
        secondClickActsOnNothingBeneath();
    }
    void doubleClickedRowPlays_data();
    void doubleClickedRowPlays();
    void listStaysUnderARestingPointer_data();
    void listStaysUnderARestingPointer();
    void cameByItselfTakesNothingForItsFirstMoment_data();
    void cameByItselfTakesNothingForItsFirstMoment();
    void shownCardMovedUnderTheRestingPointerTakesNothing_data();
    void shownCardMovedUnderTheRestingPointerTakesNothing();
    void typedCharactersArriveWhileCardsAndBannerCome_data();
    void typedCharactersArriveWhileCardsAndBannerCome();
    void conversionEndingUnderTheRestingPointerPlaysNothing_data();
    void conversionEndingUnderTheRestingPointerPlaysNothing();
    void showInFolderShownByTheUsersMoveActs_data();
    void showInFolderShownByTheUsersMoveActs();

private:
    void openWindow();
    void closeWindow();
    [[nodiscard]] ViewModel::Settings *settings() const { return mMain->settingsViewModel(); }
    [[nodiscard]] QQuickItem *root() const { return mView ? mView->rootObject() : nullptr; }
    [[nodiscard]] QQuickItem *rowAt(int index) const;
    [[nodiscard]] QString statusOf(int index) const;
    [[nodiscard]] QList<QSharedPointer<MediaItem>> items() const;
    // Adds each row that starts playing, for as long as `watcher` lives.
    void recordPlayedRows(QObject &watcher, QList<QObject *> &played) const;
    // Adds files through the Add Video button, answered by the chooser.
    void addThroughButton(const QStringList &paths);
    // Adds `count` copies of the short clip through the Add Video button and waits until
    // they are converted.
    void addConvertedClips(int count);
    void waitDone(int count);
    void dropUrls(const QList<QUrl> &urls);
    [[nodiscard]] bool rowMarked(int index) const;
    // The titles the list's rows show, from its first row to its last.
    [[nodiscard]] QStringList rowTitles() const;
    [[nodiscard]] QStringList outputs() const;
    // The object name of the item that has the keyboard.
    [[nodiscard]] QString focused() const;
    // Whether the item with the keyboard is drawn and shows that it has it.
    [[nodiscard]] bool focusShown() const;
    // Adds three clips, one of them "mpeg clip", and waits for their rows.
    void addThreeClips();
    // Whether the row and the ring round it lie inside the list's drawn area.
    [[nodiscard]] bool rowInView(int index) const;
    // Takes every card out of the process's notification centre, as their views would on
    // closing: the cards of earlier tests' conversions stay there once their window is gone.
    void removeAllCards();
    // Shows a banner of this picture size and waits until it draws.
    void showBanner(const QSize &picture);
    // Sizes the window (an empty size: its least one) and shows a message card with a button
    // and a 468x60 banner under it.
    void showCardAndBanner(const QSize &size);
    // The same, then adds 16 clips, waits for their conversions (whose card comes over the
    // message's) and selects the last row, scrolled into view; then the wheel leaves the row
    // under the cards.
    void fillListUnderCardAndBanner(const QSize &size);
    // Goes round the window with Tab from its start to the item of this name.
    void tabTo(const QString &name);
    // Turns the mouse wheel over the list by `angle` eighths of a degree.
    void turnWheelOverList(int angle);
    // The shown cards and the banner: what the window draws over the list.
    [[nodiscard]] QList<QQuickItem *> covers() const;
    // Waits until the shown cards and the banner take input: each came by itself, and holds
    // back clicks and keys for its first moment, the test's as a user's.
    void waitUntilCoversTakeInput();
    // Whether the item, with room for a ring round it, is drawn in the window, inside the
    // list's view when it is part of the list, and clear of every cover it is not part of.
    [[nodiscard]] bool inSight(QQuickItem *item) const;
    // Whether the item with the keyboard shows that it has it, where the user sees it.
    [[nodiscard]] bool focusSeen() const;
    // Sizes the window (an empty size: its least one; 0x0: the size it opens with), shows a
    // 468x60 banner, restores a saved list of 16 finished rows (one-second tones), then shows
    // the news card alone over the rows and selects the third row.
    void showRowsUnderNewsAndBanner(const QSize &size);
    // Restores a saved list of `count` finished rows, one-second tones named "tone<n>".
    void restoreTones(int count);
    // What a click can change under the window's covers: the rows, the selected and the
    // playing row, the output files, the pages and folders handed to the desktop, the file
    // dialogs asked for.
    struct Beneath;
    [[nodiscard]] Beneath beneath(const ViewTest::UrlCapture &pages,
                                  const ViewTest::UrlCapture &folders) const;
    // The open question's button with this text; "close": its close button.
    [[nodiscard]] QQuickItem *questionButton(const QString &text) const;
    // Whether a row of the list is drawn at `at`, under no card or banner.
    [[nodiscard]] bool rowDrawnAt(const QPointF &at) const;
    // The item of the row drawn at `at`, or null.
    [[nodiscard]] QObject *itemDrawnAt(const QPointF &at) const;
    // The rows of a table of controls that close what they stand on, each with whether a row
    // is drawn under the pointer once it has gone: every control at 100, 250 and 400 ms, at
    // the size the window opens with and at its least. The controls are spread over several
    // tables: Qt Test's five-minute watchdog may time all the rows of one test function
    // together, and a sanitizer's build on a busy machine takes seconds a row.
    static void secondClickRows(std::initializer_list<std::pair<const char *, bool>> controls);
    // Double-clicks the row's control and checks what changed beneath.
    void secondClickActsOnNothingBeneath();

    std::shared_ptr<DialogTesting::AnsweringChooser> mChooser;
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOutputDir;
    std::unique_ptr<ViewTest::WindowViewModel> mMain;
    QPointer<QQuickView> mView;
    Mvvm::Qml::Dialog mDialog;
};

void MainWindowTest::initTestCase()
{
    QVERIFY2(QFile::exists(kShortClip), qPrintable(kShortClip));
    QVERIFY2(QFile::exists(kLongClip), qPrintable(kLongClip));
    // Rows play into ALSA's null device (HOME is this run's own).
    QFile asoundrc(QDir::home().filePath(QStringLiteral(".asoundrc")));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write("pcm.!default { type null }\n");
    asoundrc.close();
    ViewTest::setUpQml();
    mChooser = std::make_shared<DialogTesting::AnsweringChooser>();
    Mvvm::Qml::DialogChooser::install(mChooser);
}

void MainWindowTest::init()
{
    QSettings().clear();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mOutputDir = mDir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(mOutputDir));
    mChooser->answers.clear();
    mChooser->captions.clear();
    mChooser->filters.clear();
    openWindow();
    settings()->setPath(mOutputDir);
}

void MainWindowTest::cleanup()
{
    removeAllCards();
    closeWindow();
    mDir.reset();
}

void MainWindowTest::openWindow()
{
    mMain = std::make_unique<ViewTest::WindowViewModel>();
    mDialog.showDialog(QStringLiteral("qrc:/qml/Main.qml"), mMain.get(),
                       Mvvm::Qml::Dialog::MainWindow);
    mView = ViewTest::mainWindow();
    QVERIFY(mView);
    QVERIFY(QTest::qWaitForWindowExposed(mView));
}

void MainWindowTest::closeWindow()
{
    delete mView.data();
    mMain.reset();
}

QQuickItem *MainWindowTest::rowAt(int index) const
{
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    if (!list)
        return nullptr;
    QQuickItem *wrapper = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, wrapper),
                              Q_ARG(int, index));
    return wrapper ? wrapper->findChild<QQuickItem *>(QStringLiteral("mediaItemRow")) : nullptr;
}

QString MainWindowTest::statusOf(int index) const
{
    QQuickItem *row = rowAt(index);
    auto *status = row ? row->findChild<QQuickItem *>(QStringLiteral("status")) : nullptr;
    return status ? status->property("text").toString() : QString();
}

void MainWindowTest::recordPlayedRows(QObject &watcher, QList<QObject *> &played) const
{
    for (const auto &item : items()) {
        connect(item.data(), &MediaItem::stateChanged, &watcher, [&played, row = item.data()] {
            if (row->state() == MediaItem::PlayerPlayState)
                played << row;
        });
    }
}

QList<QSharedPointer<MediaItem>> MainWindowTest::items() const
{
    QList<QSharedPointer<MediaItem>> result;
    for (const auto &object : *mMain->mediaList())
        result << object.objectCast<MediaItem>();
    return result;
}

void MainWindowTest::addThroughButton(const QStringList &paths)
{
    mChooser->answers << paths.join(QLatin1Char('|'));
    QQuickItem *button = findItem(mView, QStringLiteral("addVideoButton"));
    QVERIFY(button);
    click(button);
}

void MainWindowTest::addConvertedClips(int count)
{
    QStringList clips;
    for (int i = 0; i < count; ++i)
        clips << ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("clip%1.mp4").arg(i));
    addThroughButton(clips);
    waitDone(count);
}

void MainWindowTest::waitDone(int count)
{
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto list = items();
            return std::count_if(list.cbegin(), list.cend(), [](const auto &item) {
                       return item->state() == MediaItem::DoneState;
                   }) == count;
        }(),
        kConvertTimeout);
    // The conversion's card comes with its end.
    QTest::qWaitFor([this] { return findItem(mView, QStringLiteral("notification")) != nullptr; },
                    2000);
    waitUntilCoversTakeInput();
}

void MainWindowTest::dropUrls(const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint centre(mView->width() / 2, mView->height() / 2);
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mView, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mView, &drop);
    QVERIFY(drop.isAccepted());
}

// Whether the row is drawn selected: its background has the primary-coloured border.
bool MainWindowTest::rowMarked(int index) const
{
    QQuickItem *row = rowAt(index);
    auto *background = row ? row->findChild<QQuickItem *>(QStringLiteral("background")) : nullptr;
    return background && background->property("border").value<QObject *>()->property("width").toInt() == 1;
}

QStringList MainWindowTest::rowTitles() const
{
    QStringList titles;
    for (int i = 0; i < mMain->itemsCount(); ++i) {
        QQuickItem *row = rowAt(i);
        auto *title = row ? row->findChild<QQuickItem *>(QStringLiteral("title")) : nullptr;
        titles << (title ? title->property("text").toString() : QStringLiteral("<no row>"));
    }
    return titles;
}

QStringList MainWindowTest::outputs() const
{
    return QDir(mOutputDir).entryList(QDir::Files, QDir::Name);
}

QString MainWindowTest::focused() const
{
    return mView->activeFocusItem() ? mView->activeFocusItem()->objectName() : QString();
}

bool MainWindowTest::focusShown() const
{
    QQuickItem *item = mView->activeFocusItem();
    for (QQuickItem *drawn = item; drawn; drawn = drawn->parentItem()) {
        if (!drawn->isVisible() || drawn->opacity() <= 0)
            return false;
    }
    if (!item)
        return false;
    // The kit's controls and the rows draw a ring; the icon buttons a border.
    if (auto *ring = item->findChild<QQuickItem *>(QStringLiteral("focusRing")))
        return ring->isVisible();
    auto *border = item->property("border").value<QObject *>();
    return border && border->property("width").toInt() > 0;
}

void MainWindowTest::addThreeClips()
{
    QStringList clips;
    for (const char *name : {"alpha", "mpeg clip", "gamma"})
        clips << ViewTest::copyClip(kShortClip, mDir->path(), QString::fromLatin1(name) + ".mp4");
    addThroughButton(clips);
    QTRY_COMPARE(rowTitles(), QStringList({"gamma", "mpeg clip", "alpha"}));
}

bool MainWindowTest::rowInView(int index) const
{
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    QQuickItem *row = rowAt(index);
    if (!list || !row || !row->isVisible())
        return false;
    const QRectF ring = QRectF(0, 0, row->width(), row->height()).adjusted(-3, -3, 3, 3);
    return QRectF(0, 0, list->width(), list->height()).contains(row->mapRectToItem(list, ring));
}

void MainWindowTest::removeAllCards()
{
    Base::NotifyList *list = ViewTest::notificationCenter()->notificationList();
    while (!list->isEmpty()) {
        auto *card = qobject_cast<Notification::ViewModel::UserNotification *>(list->at(0).data());
        QVERIFY(card);
        emit card->closeTriggered();
    }
}

// The message card the keyboard tests show: "News", with a "Read more" button or none.
static Notification::RemoteMessage newsMessage(const QString &content, bool withButton = true)
{
    Notification::RemoteMessage message;
    message.id = QStringLiteral("news");
    message.title = QStringLiteral("News");
    message.content = content;
    if (withButton)
        message.actions << Notification::RemoteMessageAction{
            QStringLiteral("Read more"), QStringLiteral("https://quillsoft.example/news")};
    return message;
}

void MainWindowTest::showCardAndBanner(const QSize &size)
{
    mView->resize(size.isValid() ? size : mView->minimumSize());
    QTRY_COMPARE(mView->size(), size.isValid() ? size : mView->minimumSize());
    QVERIFY(ViewTest::notificationCenter()->showMessage(
        newsMessage(QStringLiteral("Something new"))));
    showBanner(QSize(468, 60));
    QTRY_VERIFY(findItem(mView, QStringLiteral("notification")));
    waitUntilCoversTakeInput();
}

void MainWindowTest::showBanner(const QSize &picture)
{
    AppUtils::Qml::AdReceiver *receiver = mMain->adReceiver();
    receiver->setAdvertisementEnabled(true);
    receiver->onAdvertisementReceived(
        ViewTest::springAd(picture, QColor(QStringLiteral("#9C72DA"))));
    QTRY_VERIFY(root()->findChild<QQuickItem *>(QStringLiteral("banner"))->isVisible());
    waitUntilCoversTakeInput();
}

void MainWindowTest::fillListUnderCardAndBanner(const QSize &size)
{
    showCardAndBanner(size);
    addConvertedClips(16);
    // The batch's card and the message's; a small window shows only the newer.
    auto *cards = root()->findChild<QQuickItem *>(QStringLiteral("notificationCenter"));
    QTRY_COMPARE(cards->property("count").toInt(), 2);
    for (int i = 0; i < 40; ++i)
        turnWheelOverList(-120);
    QTRY_VERIFY(inSight(rowAt(15)));
    click(rowAt(15)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(15));
    // Back notch by notch until the selected row has gone under the cards: the keys that
    // come to it must bring it out.
    const auto cardsTop = [this] {
        double top = mView->height();
        for (QQuickItem *card : ViewTest::findItems(mView, QStringLiteral("notification")))
            top = std::min(top, sceneRect(card).top());
        return top;
    };
    for (int i = 0; i < 8 && sceneRect(rowAt(15)).top() < cardsTop(); ++i)
        turnWheelOverList(120);
    QVERIFY(sceneRect(rowAt(15)).top() >= cardsTop());
    QVERIFY(!inSight(rowAt(15)));
}

void MainWindowTest::tabTo(const QString &name)
{
    waitUntilCoversTakeInput();
    root()->forceActiveFocus();
    for (int i = 0; i < 16 && focused() != name; ++i)
        QTest::keyClick(mView, Qt::Key_Tab);
    QCOMPARE(focused(), name);
}

void MainWindowTest::turnWheelOverList(int angle)
{
    // Left of the cards, which keep the wheel to themselves.
    const QRectF list = sceneRect(root()->findChild<QQuickItem *>(QStringLiteral("mediaListView")));
    const QPoint at(int(list.left()) + 40, int(list.center().y()));
    QWheelEvent wheel(at, mView->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(mView, &wheel);
}

QList<QQuickItem *> MainWindowTest::covers() const
{
    QList<QQuickItem *> found = ViewTest::findItems(mView, QStringLiteral("notification"));
    auto *banner = root()->findChild<QQuickItem *>(QStringLiteral("banner"));
    if (banner && banner->isVisible())
        found << banner;
    return found;
}

void MainWindowTest::waitUntilCoversTakeInput()
{
    const auto held = [this] {
        const QList<QQuickItem *> shown = covers();
        return std::any_of(shown.cbegin(), shown.cend(),
                           [](QQuickItem *cover) { return Gui::ArrivalGuard::isHeld(cover); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!held(), 5000);
}

bool MainWindowTest::inSight(QQuickItem *item) const
{
    if (!item || !item->isVisible())
        return false;
    // The list's entry stands for its row, which the ring goes round.
    if (item->objectName() == QLatin1String("mediaListEntry"))
        item = item->findChild<QQuickItem *>(QStringLiteral("mediaItemRow"));
    const QRectF drawn = sceneRect(item).adjusted(-3, -3, 3, 3);
    if (!QRectF(QPointF(0, 0), QSizeF(mView->size())).contains(drawn))
        return false;
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    if (list->isAncestorOf(item) && !sceneRect(list).contains(drawn))
        return false;
    const QList<QQuickItem *> over = covers();
    return std::none_of(over.cbegin(), over.cend(), [&](QQuickItem *cover) {
        return cover != item && !cover->isAncestorOf(item) && sceneRect(cover).intersects(drawn);
    });
}

bool MainWindowTest::focusSeen() const
{
    return focusShown() && inSight(mView->activeFocusItem());
}

void MainWindowTest::emptyWindowShowsHintAndAddButton()
{
    QQuickItem *hint = findItem(mView, QStringLiteral("placeholderText"));
    QVERIFY(hint);
    QCOMPARE(hint->property("text").toString(),
             QStringLiteral("Click \"Add Video\" or drop video files here and the conversion "
                            "will start instantly."));
    QVERIFY(findItem(mView, QStringLiteral("placeholderAddButton")));
    QVERIFY(!findItem(mView, QStringLiteral("counter")));
}

void MainWindowTest::addVideoConvertsToMp3()
{
    QQuickItem *counter = root()->findChild<QQuickItem *>(QStringLiteral("counter"));
    QVERIFY(counter);
    QSignalSpy counterTexts(counter, SIGNAL(textChanged(QString)));

    mChooser->answers << kShortClip;
    click(findItem(mView, QStringLiteral("placeholderAddButton")));
    QCOMPARE(mChooser->filters.size(), 1);
    QVERIFY(mChooser->filters.first().startsWith(QStringLiteral("Video Files (*.avi")));

    QTRY_VERIFY(rowAt(0));
    auto *status = rowAt(0)->findChild<QQuickItem *>(QStringLiteral("status"));
    QVERIFY(status);
    QStringList statuses{status->property("text").toString()};
    QSignalSpy statusTexts(status, SIGNAL(textChanged(QString)));

    waitDone(1);
    for (const QList<QVariant> &args : qAsConst(statusTexts))
        statuses << args.first().toString();
    QCOMPARE(statusOf(0), QStringLiteral("0:02 \u00B7 MP3"));
    // The thumbnail reaches the row's control from the view model's provider.
    QQuickItem *control = rowAt(0)->findChild<QQuickItem *>(QStringLiteral("itemControl"));
    QVERIFY(control);
    QTRY_VERIFY([control] {
        const auto children = control->findChildren<QQuickItem *>();
        return std::any_of(children.cbegin(), children.cend(), [](QQuickItem *child) {
            return qstrcmp(child->metaObject()->className(), "QQuickImage") == 0
                   && child->property("source").toString().startsWith(QLatin1String("image:"))
                   && child->property("status").toInt() == 1; // Image.Ready
        });
    }());
    QVERIFY2(std::any_of(statuses.cbegin(), statuses.cend(),
                         [](const QString &text) {
                             return text.contains(QRegularExpression(QStringLiteral(
                                 "^0:02 \u00B7 MP3 \u00B7 \\d+% converted")));
                         }),
             qPrintable(statuses.join(QLatin1Char('|'))));

    QStringList counters;
    for (const QList<QVariant> &args : qAsConst(counterTexts))
        counters << args.first().toString();
    QVERIFY2(counters.contains(QStringLiteral("1 item \u2219 1 converting")),
             qPrintable(counters.join(QLatin1Char('|'))));
    QCOMPARE(counter->property("text").toString(), QStringLiteral("1 item"));

    const QStringList files = outputs();
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().endsWith(QLatin1String(".mp3")));
    const ViewTest::Probe probe = ViewTest::probeAudio(mOutputDir + '/' + files.first());
    QCOMPARE(probe.codec, QStringLiteral("mp3"));
    QVERIFY2(qAbs(probe.duration - 2.0) < 0.25, qPrintable(QString::number(probe.duration)));
}

void MainWindowTest::preferencesChangeTheNextOutput()
{
    click(findItem(mView, QStringLiteral("preferencesButton")));
    QTRY_VERIFY(findItem(mView, QStringLiteral("preferences")));
    QQuickItem *formatBox = findItem(mView, QStringLiteral("formatBox"));
    QVERIFY(formatBox);
    auto *combo = formatBox->findChild<QQuickItem *>(QStringLiteral("comboBox"));
    QVERIFY(combo);
    const QStringList formats = settings()->formatList()->list();
    const int ogg = formats.indexOf(QStringLiteral("OGG"));
    QVERIFY2(ogg >= 0, qPrintable(formats.join(',')));
    // What the combo box does when the user picks a row.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, ogg));
    QCOMPARE(settings()->format(), ViewModel::Settings::Format(ogg));

    // Browse: the chooser's folder becomes the output folder.
    const QString other = mDir->filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    mChooser->answers << other;
    QQuickItem *folderField = findItem(mView, QStringLiteral("outputFolder"));
    QVERIFY(folderField);
    click(folderField->findChild<QQuickItem *>(QStringLiteral("button")));
    QCOMPARE(mChooser->captions.last(), QStringLiteral("Save To"));
    QCOMPARE(QDir(settings()->path()).canonicalPath(), QDir(other).canonicalPath());
    auto *field = folderField->findChild<QQuickItem *>(QStringLiteral("field"));
    QCOMPARE(field->property("text").toString(), settings()->path());
    // A cancelled folder dialog changes nothing.
    click(folderField->findChild<QQuickItem *>(QStringLiteral("button")));
    QCOMPARE(QDir(settings()->path()).canonicalPath(), QDir(other).canonicalPath());

    QMetaObject::invokeMethod(findItem(mView, QStringLiteral("modalHost")), "closeDialog");
    QTRY_VERIFY(!findItem(mView, QStringLiteral("preferences")));
    addThroughButton({kShortClip});
    waitDone(1);
    const QStringList files = QDir(other).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(QLatin1String(".ogg")), qPrintable(files.first()));
    QCOMPARE(ViewTest::probeAudio(other + '/' + files.first()).codec, QStringLiteral("vorbis"));
}

void MainWindowTest::preferencesSwitchesWriteSettings()
{
    click(findItem(mView, QStringLiteral("preferencesButton")));
    QTRY_VERIFY(findItem(mView, QStringLiteral("preferences")));

    const bool sound = QSettings().value(QStringLiteral("Settings/notificationSoundEnabled"), false).toBool();
    QQuickItem *soundSwitch = findItem(mView, QStringLiteral("soundSwitch"));
    QVERIFY(soundSwitch);
    ViewTest::scrollIntoView(soundSwitch);
    click(soundSwitch->findChild<QQuickItem *>(QStringLiteral("switch")));
    QCOMPARE(QSettings().value(QStringLiteral("Settings/notificationSoundEnabled")).toBool(), !sound);
    QCOMPARE(ViewTest::notificationCenter()->notificationSoundEnabled(), !sound);

    QQuickItem *analytics = findItem(mView, QStringLiteral("analyticsCheckbox"));
    QVERIFY(analytics);
    // The dialog is as tall as the window allows; the rest scrolls.
    ViewTest::scrollIntoView(analytics);
    QCOMPARE(analytics->property("checked").toBool(), true);
    QSignalSpy changed(settings(), &ViewModel::Settings::analyticsEnabledChanged);
    click(analytics);
    QCOMPARE(QSettings().value(QStringLiteral("Analytics/enabled")).toBool(), false);
    QCOMPARE(changed.count(), 1);
    click(analytics);
    QCOMPARE(QSettings().value(QStringLiteral("Analytics/enabled")).toBool(), true);
    QCOMPARE(changed.count(), 2);
}

void MainWindowTest::languageChangeAsksOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("quits");
    QTest::newRow("Close keeps running") << QStringLiteral("Close") << false;
    QTest::newRow("Quit Now quits") << QStringLiteral("Quit Now") << true;
}

void MainWindowTest::languageChangeAsksOnce()
{
    QFETCH(QString, button);
    QFETCH(bool, quits);
    click(findItem(mView, QStringLiteral("preferencesButton")));
    QTRY_VERIFY(findItem(mView, QStringLiteral("preferences")));
    QVERIFY(openQuestion(mView).title.isEmpty());
    emit ViewTest::translator()->languageChanged();
    QTRY_COMPARE(ViewTest::findItems(mView, QStringLiteral("dialogTitle")).size(), 1);
    const ViewTest::Question question = openQuestion(mView);
    QCOMPARE(question.title,
             QStringLiteral("Language will be changed after the application relaunch."));
    QCOMPARE(question.text, QStringLiteral("Please quit and open the application again."));
    QCOMPARE(question.buttons, QStringList({"Quit Now", "Close"}));

    // Quitting leaves the running event loop; this one stands for the application's.
    QEventLoop loop;
    bool quit = true;
    QTimer::singleShot(0, this, [&] { QVERIFY(answer(mView, button)); });
    QTimer::singleShot(quits ? 10000 : 500, &loop, [&] {
        quit = false;
        loop.quit();
    });
    loop.exec();
    QCOMPARE(quit, quits);
    QTRY_VERIFY(openQuestion(mView).title.isEmpty());
}

void MainWindowTest::searchHidesRows()
{
    const QString alpha = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("alpha.mp4"));
    const QString beta = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("beta.mp4"));
    addThroughButton({alpha, beta});
    QTRY_COMPARE(mMain->itemsCount(), 2);
    QTRY_VERIFY(!items().first()->title().isEmpty() && !items().last()->title().isEmpty());

    click(findItem(mView, QStringLiteral("showFilterButton")));
    QQuickItem *search = findItem(mView, QStringLiteral("searchBox"));
    QVERIFY(search);
    QVERIFY(search->hasActiveFocus());
    for (const char key : {'a', 'l', 'p'})
        QTest::keyClick(mView, key);
    QCOMPARE(mMain->mediaItems()->filterPhrase(), QStringLiteral("alp"));
    QTRY_COMPARE(root()->findChild<QQuickItem *>(QStringLiteral("mediaList"))
                     ->property("itemsCount").toInt(), 1);
    QVERIFY(!findItem(mView, QStringLiteral("emptyListPlaceholder")));

    search->setProperty("text", QStringLiteral("zzz"));
    QTRY_VERIFY(findItem(mView, QStringLiteral("emptyListPlaceholder")));
    QCOMPARE(findItem(mView, QStringLiteral("placeholderText"))->property("text").toString(),
             QStringLiteral("No items match the search query"));
    QVERIFY(!findItem(mView, QStringLiteral("placeholderAddButton")));
}

void MainWindowTest::typingOnToolBarSearchesAndEscapeKeepsThePhrase()
{
    addThroughButton({kShortClip});
    QTRY_COMPARE(mMain->itemsCount(), 1);
    auto *toolBar = root()->findChild<QQuickItem *>(QStringLiteral("toolBar"));
    QVERIFY(!findItem(mView, QStringLiteral("searchBox")));
    toolBar->forceActiveFocus();
    QTest::keyClick(mView, 'h');
    QQuickItem *search = findItem(mView, QStringLiteral("searchBox"));
    QVERIFY(search);
    QCOMPARE(search->property("text").toString(), QStringLiteral("h"));
    QVERIFY(search->hasActiveFocus());
    QCOMPARE(mMain->mediaItems()->filterPhrase(), QStringLiteral("h"));

    QTest::keyClick(mView, Qt::Key_Escape);
    QTRY_VERIFY(!findItem(mView, QStringLiteral("searchBox")));
    QCOMPARE(mMain->mediaItems()->filterPhrase(), QStringLiteral("h"));
}

void MainWindowTest::emptySearchBoxClosesOnLosingFocus()
{
    addThroughButton({kShortClip});
    waitDone(1);
    click(findItem(mView, QStringLiteral("showFilterButton")));
    QVERIFY(findItem(mView, QStringLiteral("searchBox")));
    // A click into the list's free area, left of where the cards of finished batches show,
    // takes the focus away.
    QTest::mouseClick(mView, Qt::LeftButton, Qt::NoModifier, QPoint(40, mView->height() - 20));
    QTRY_VERIFY(!findItem(mView, QStringLiteral("searchBox")));
    QVERIFY(findItem(mView, QStringLiteral("showFilterButton")));
}

void MainWindowTest::refusedFileQuestion_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expectedItems");
    QTest::newRow("Skip adds the third") << QStringLiteral("Skip") << 2;
    QTest::newRow("Stop adds nothing more") << QStringLiteral("Stop") << 1;
}

void MainWindowTest::refusedFileQuestion()
{
    QFETCH(QString, button);
    QFETCH(int, expectedItems);
    const QString first = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("one.mp4"));
    const QString refused = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("two.vob"));
    const QString third = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("three.mp4"));
    addThroughButton({first, refused, third});

    QTRY_COMPARE(openQuestion(mView).title,
                 QStringLiteral("File format unsupported due to licensing restrictions."));
    QCOMPARE(openQuestion(mView).text, refused);
    QCOMPARE(openQuestion(mView).buttons, QStringList({"Skip", "Stop"}));
    QCOMPARE(mMain->calls.size(), 2);
    QCOMPARE(mMain->calls.at(0).lastInGroup, false);
    QCOMPARE(mMain->calls.at(1).added, false);

    QVERIFY(answer(mView, button));
    QTRY_VERIFY(openQuestion(mView).title.isEmpty());
    QTest::qWait(50);
    QCOMPARE(mMain->itemsCount(), expectedItems);
    if (expectedItems == 2) {
        QCOMPARE(mMain->calls.size(), 3);
        QCOMPARE(mMain->calls.at(2).path, third);
        QCOMPARE(mMain->calls.at(2).lastInGroup, true);
    } else {
        QCOMPARE(mMain->calls.size(), 2);
    }
}

void MainWindowTest::dropAddsAcceptedFilesWithoutQuestion()
{
    const QString refused = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("movie.vob"));
    const QString odd = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("a#b%20c.mp4"));
    QVERIFY(!odd.isEmpty());
    dropUrls({QUrl::fromLocalFile(refused), QUrl::fromLocalFile(odd)});

    QCOMPARE(mMain->itemsCount(), 1);
    QCOMPARE(items().first()->sourcePath(), odd);
    QCOMPARE(mMain->calls.at(0).lastInGroup, false);
    QCOMPARE(mMain->calls.at(1).lastInGroup, true);
    QTest::qWait(50);
    QVERIFY(openQuestion(mView).title.isEmpty());
    // The odd name is read, not reported missing.
    QTRY_VERIFY(items().first()->state() != MediaItem::OpenState);
    QVERIFY(items().first()->error() != MediaItem::InvalidInputError);
}

void MainWindowTest::removeAllQuestion_data()
{
    // The button clicked, or keys pressed when it is empty.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("rowsKept");
    QTest::addColumn<bool>("fileKept");
    QTest::newRow("Remove") << QStringLiteral("Remove") << QList<int>() << false << true;
    QTest::newRow("Delete Files") << QStringLiteral("Delete Files") << QList<int>() << false
                                  << false;
    QTest::newRow("Cancel") << QStringLiteral("Cancel") << QList<int>() << true << true;
    QTest::newRow("Return: the first") << QString() << QList<int>{Qt::Key_Return} << false << true;
    QTest::newRow("Tab, Enter: the second")
        << QString() << QList<int>{Qt::Key_Tab, Qt::Key_Enter} << false << false;
    QTest::newRow("Tab twice, Return: the third")
        << QString() << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << true << true;
    QTest::newRow("Tab round to the first")
        << QString() << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}
        << false << true;
    QTest::newRow("Backtab: the last")
        << QString() << QList<int>{Qt::Key_Backtab, Qt::Key_Return} << true << true;
    QTest::newRow("Escape") << QString() << QList<int>{Qt::Key_Escape} << true << true;
}

void MainWindowTest::removeAllQuestion()
{
    QFETCH(QString, button);
    QFETCH(QList<int>, keys);
    QFETCH(bool, rowsKept);
    QFETCH(bool, fileKept);
    addThroughButton({kShortClip});
    waitDone(1);
    const QString output = items().first()->outputPath();
    QVERIFY(QFile::exists(output));

    auto *list = root()->findChild<QObject *>(QStringLiteral("mediaList"));
    auto *removeAll = list->property("clearItemsAction").value<QObject *>();
    QVERIFY(removeAll->property("enabled").toBool());
    QMetaObject::invokeMethod(removeAll, "trigger");
    const ViewTest::Question question = openQuestion(mView);
    QCOMPARE(question.title,
             QStringLiteral("Are you sure that you want to remove all items from the list?"));
    QCOMPARE(question.text, QStringLiteral("You can also delete files permanently."));
    QCOMPARE(question.buttons, QStringList({"Remove", "Delete Files", "Cancel"}));
    if (!button.isEmpty())
        QVERIFY(answer(mView, button));
    // The focused button shows so, from the opening on.
    const auto focusShown = [this] {
        QQuickItem *focus = mView->activeFocusItem();
        auto *ring = focus ? focus->findChild<QQuickItem *>(QStringLiteral("focusRing")) : nullptr;
        return focus && focus->parentItem()
               && focus->parentItem()->objectName() == QLatin1String("dialogButton") && ring
               && ring->isVisible();
    };
    if (button.isEmpty())
        QTRY_VERIFY(focusShown());
    for (int key : keys) {
        QVERIFY2(focusShown(), qPrintable(mView->activeFocusItem()->objectName()));
        QTest::keyClick(mView, Qt::Key(key));
    }
    QTRY_VERIFY(openQuestion(mView).title.isEmpty());
    QCOMPARE(mMain->itemsCount() == 1, rowsKept);
    QCOMPARE(QFile::exists(output), fileKept);
}

void MainWindowTest::shiftDeleteRemovesRowAndFile()
{
    addThroughButton({kShortClip});
    waitDone(1);
    const QString output = items().first()->outputPath();
    click(rowAt(0)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTest::keyClick(mView, Qt::Key_Delete, Qt::ShiftModifier);
    const ViewTest::Question question = openQuestion(mView);
    QCOMPARE(question.title,
             QStringLiteral("Are you sure that you want to permanently remove this file?"));
    // The question names the file it deletes.
    QCOMPARE(question.text,
             QFileInfo(output).fileName() + QStringLiteral("\nYou can't undo this action."));
    QCOMPARE(question.buttons, QStringList({"Remove", "Cancel"}));
    QVERIFY(answer(mView, QStringLiteral("Remove")));
    QTRY_COMPARE(mMain->itemsCount(), 0);
    QVERIFY(!QFile::exists(output));
}

void MainWindowTest::questionsInARowShowTheirOwnButtons()
{
    // Three questions of two buttons each, one after the other on the one shared dialog.
    // Each shows that its first button has the keyboard, as Return presses it.
    const auto ringOn = [this](const QString &text) {
        QQuickItem *focus = mView->activeFocusItem();
        auto *ring = focus ? focus->findChild<QQuickItem *>(QStringLiteral("focusRing")) : nullptr;
        return focus && focus->property("text").toString() == text && ring && ring->isVisible();
    };
    const QString refused = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("b.vob"));
    addThroughButton({kLongClip, refused});
    QTRY_COMPARE(openQuestion(mView).buttons, QStringList({"Skip", "Stop"}));
    QTRY_VERIFY(ringOn(QStringLiteral("Skip")));
    QVERIFY(answer(mView, QStringLiteral("Stop")));
    QTRY_VERIFY(openQuestion(mView).title.isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(mMain->convertCount() > 0, kConvertTimeout);
    mView->close();
    ViewTest::Question question = openQuestion(mView);
    QCOMPARE(question.title, QStringLiteral("Are you sure that you want to quit?"));
    QCOMPARE(question.buttons, QStringList({"Quit", "Cancel"}));
    QTRY_VERIFY(ringOn(QStringLiteral("Quit")));
    QVERIFY(answer(mView, QStringLiteral("Cancel")));
    QTRY_VERIFY(openQuestion(mView).title.isEmpty());

    QTest::keyClick(mView, Qt::Key_Delete, Qt::ShiftModifier);
    question = openQuestion(mView);
    QCOMPARE(question.title,
             QStringLiteral("Are you sure that you want to permanently remove this file?"));
    QCOMPARE(question.buttons, QStringList({"Remove", "Cancel"}));
    QTRY_VERIFY(ringOn(QStringLiteral("Remove")));
    // The first button is the new question's own: it asks nothing more and quits nothing.
    QVERIFY(answer(mView, QStringLiteral("Remove")));
    QTRY_COMPARE(mMain->itemsCount(), 0);
    QVERIFY(mView->isVisible());
}

void MainWindowTest::deleteActsOnTheSelectedRow()
{
    const QString alpha = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("alpha.mp4"));
    const QString beta = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("beta.mp4"));
    addThroughButton({alpha, beta});
    waitDone(2);
    QTRY_VERIFY(rowAt(1));
    // A row that the keys act on shows so before any press.
    QVERIFY(rowMarked(0) != rowMarked(1));

    click(rowAt(1)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(1));
    QVERIFY(!rowMarked(0));
    auto *marked = qobject_cast<MediaItem *>(rowAt(1)->property("viewModel").value<QObject *>());
    QVERIFY(marked);
    const QString chosen = marked->sourcePath();
    QTest::keyClick(mView, Qt::Key_Delete);
    QTRY_COMPARE(mMain->itemsCount(), 1);
    QVERIFY(items().first()->sourcePath() != chosen);
}

void MainWindowTest::droppedPipeDoesNotHoldTheExit()
{
    const QByteArray pipe = QFile::encodeName(mDir->filePath(QStringLiteral("pipe.mp4")));
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    // Whatever happens, nothing stays blocked on the pipe once the test is over: a writer
    // lets a waiting reader's open return.
    const auto release = qScopeGuard([&pipe] {
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });

    dropUrls({QUrl::fromLocalFile(QString::fromLocal8Bit(pipe))});
    QCOMPARE(mMain->itemsCount(), 1);
    QTRY_COMPARE(items().first()->state(), MediaItem::ErrorState);
    QCOMPARE(items().first()->error(), MediaItem::InvalidInputError);
    QTRY_COMPARE(statusOf(0).section(QStringLiteral(" \u00B7 "), -1),
                 QStringLiteral("Can't access the input file."));

    // Quitting: the window closes, then the application waits for its media requests.
    mView->close();
    QTRY_VERIFY(!mView || !mView->isVisible());
    auto exit = std::async(std::launch::async, [] { vantel::media::media_file::shutdown(); });
    QVERIFY2(exit.wait_for(std::chrono::seconds(2)) == std::future_status::ready,
             "the exit waits on the pipe");
}

void MainWindowTest::windowFitsTheScreen()
{
    const QRect area = mView->screen()->availableGeometry();
    QVERIFY2(area.contains(mView->geometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(mView->x()).arg(mView->y()).arg(mView->width()).arg(mView->height())));
    QVERIFY(mView->minimumHeight() <= area.height());
    QVERIFY(mView->minimumWidth() <= area.width());

    click(findItem(mView, QStringLiteral("preferencesButton")));
    QTRY_VERIFY(findItem(mView, QStringLiteral("preferences")));
    QQuickItem *preferences = findItem(mView, QStringLiteral("preferences"));
    QCOMPARE(preferences->property("minimumHeight").toInt(), mView->height() - 90);
    QTRY_COMPARE(int(preferences->height()), mView->height() - 90);
}

void MainWindowTest::addVideoStartsInTheDocumentsFolder_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("Documents folder") << true;
    QTest::newRow("no Documents folder: its parent") << false;
}

void MainWindowTest::addVideoStartsInTheDocumentsFolder()
{
    QFETCH(bool, folderExists);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(!documents.isEmpty());
    // Videos are there too, but the window's own dialog service starts where any other does.
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)));
    if (folderExists)
        QVERIFY(QDir().mkpath(documents));
    else
        QVERIFY(QDir(documents).removeRecursively());
    // The window's file dialogs read the remembered folders when they are made.
    closeWindow();
    QSettings().clear();
    openWindow();

    mChooser->startedIn.clear();
    addThroughButton({});
    QCOMPARE(mChooser->startedIn.size(), 1);
    QCOMPARE(mChooser->startedIn.first(),
             folderExists ? documents : QFileInfo(documents).absolutePath());
}

void MainWindowTest::cutStatusShowsInFullOnHover()
{
    // An output folder that cannot be made: below a file.
    QFile blocker(mDir->filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings()->setPath(blocker.fileName() + QStringLiteral("/out"));
    addThroughButton({kShortClip});
    QTRY_COMPARE_WITH_TIMEOUT(items().first()->error(), MediaItem::InvalidOutputFolderError,
                              kConvertTimeout);
    QQuickItem *status = rowAt(0)->findChild<QQuickItem *>(QStringLiteral("status"));
    QTRY_VERIFY(status->property("text").toString().endsWith(
        QLatin1String("Can't access the output folder. Please check the Preferences.")));
    QVERIFY(status->property("cut").toBool());

    auto *tooltip = root()->property("windowTooltip").value<QQuickItem *>();
    QVERIFY(tooltip);
    QTest::mouseMove(mView, status->mapToScene(QPointF(10, status->height() / 2)).toPoint());
    QTRY_VERIFY(tooltip->isVisible());
    QCOMPARE(tooltip->property("text").toString(), status->property("text").toString());
    QTest::mouseMove(mView, QPoint(mView->width() / 2, mView->height() - 10));
    QTRY_VERIFY(!tooltip->isVisible());
}

void MainWindowTest::addedRowsComeIntoView()
{
    addConvertedClips(12);
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY(list->property("contentY").toDouble() > 100);

    const QString late = ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("late.mp4"));
    addThroughButton({late});
    QTRY_COMPARE(mMain->itemsCount(), 13);
    // The list lays out its new first row on its next polish, not at the insertion.
    QTRY_VERIFY(rowAt(0)
                && rowAt(0)->property("viewModel").value<QObject *>() == items().first().data());
    QQuickItem *row = rowAt(0);
    QTRY_VERIFY(QRectF(0, 0, list->width(), list->height()).contains(
        row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()))));
}

void MainWindowTest::filesAddedTogetherShowTheirOwnRows_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("Add Video") << false;
    QTest::newRow("dropped") << true;
}

void MainWindowTest::filesAddedTogetherShowTheirOwnRows()
{
    QFETCH(bool, dropped);
    QStringList clips;
    QList<QUrl> urls;
    for (const char *name : {"a", "b", "c"}) {
        clips << ViewTest::copyClip(kShortClip, mDir->path(), QString::fromLatin1(name) + ".mp4");
        urls << QUrl::fromLocalFile(clips.last());
    }
    if (dropped)
        dropUrls(urls);
    else
        addThroughButton(clips);
    QTRY_COMPARE(mMain->itemsCount(), 3);
    // Each row shows its own item, in the model's order.
    QTRY_COMPARE(rowTitles(), QStringList({"c", "b", "a"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rowAt(i)->property("viewModel").value<QObject *>(), items().at(i).data());

    items().at(1)->deleteItem();
    QTRY_COMPARE(mMain->itemsCount(), 2);
    QTRY_COMPARE(rowTitles(), QStringList({"c", "a"}));
}

void MainWindowTest::playingRowOutOfViewIsSelected_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("playedRow");
    // Twenty rows, scrolled to the last: the list lays out (and keeps ready) only the last
    // dozen or so.
    QTest::newRow("Next") << 3 << "nextButton" << 4;
    QTest::newRow("Previous") << 1 << "previousButton" << 0;
    QTest::newRow("on to the next at the end") << 3 << "" << 4;
}

void MainWindowTest::playingRowOutOfViewIsSelected()
{
#ifdef SONVEX_TSAN
    // PortAudio's callback thread ends inside the uninstrumented library, which ThreadSanitizer
    // reports when it ignores such modules, as this test must for Qt Quick; the player view
    // model's tests play Next, Previous and auto-advance under it.
    QSKIP("plays sound through PortAudio");
#endif
    QFETCH(int, startRow);
    QFETCH(QString, move);
    QFETCH(int, playedRow);
    // Rows show the clips in the opposite order.
    QStringList clips;
    for (int i = 0; i < 20; ++i)
        clips << ViewTest::copyClip(kShortClip, mDir->path(),
                                    QStringLiteral("clip%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
    addThroughButton(clips);
    waitDone(20);
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    QObject *player = mMain->playerViewModel();
    const QSharedPointer<MediaItem> started = items().at(startRow);
    const QSharedPointer<MediaItem> played = items().at(playedRow);
    // The null device takes the sound as fast as it is made: a clip of any length ends at
    // once, and the player would move on by itself. Both rows are paused as they start, the
    // first one until the player is to move on from its end.
    QSet<MediaItem *> held{started.data(), played.data()};
    QObject holder;
    for (MediaItem *item : {started.data(), played.data()})
        connect(item, &MediaItem::stateChanged, &holder, [item, &held] {
            if (held.contains(item) && item->state() == MediaItem::PlayerPlayState)
                item->pause();
        });

    started->play();
    QTRY_COMPARE(player->property("currentItem").value<QObject *>(), started.data());
    QTRY_COMPARE(list->property("currentIndex").toInt(), startRow);
    // The row to play next is so far out of view that the list has no delegate for it.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY(!rowAt(playedRow));

    if (move.isEmpty()) {
        held.remove(started.data());
        started->play();
    } else {
        click(findItem(mView, move));
    }
    QTRY_COMPARE_WITH_TIMEOUT(player->property("currentItem").value<QObject *>(), played.data(),
                              kPlayerTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("currentIndex").toInt(), playedRow, kPlayerTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(rowMarked(playedRow), kPlayerTimeout);
    QVERIFY(!rowMarked(startRow));

    // The keys act on the row that plays.
    QTest::keyClick(mView, Qt::Key_Delete, Qt::ShiftModifier);
    const ViewTest::Question question = openQuestion(mView);
    QCOMPARE(question.text, QFileInfo(played->outputPath()).fileName()
                                + QStringLiteral("\nYou can't undo this action."));
    QVERIFY(answer(mView, QStringLiteral("Cancel")));
}

void MainWindowTest::tabReachesToolBarListAndRowActions()
{
    addThroughButton({kShortClip});
    waitDone(1);
    const auto focused = [this] {
        return mView->activeFocusItem() ? mView->activeFocusItem()->objectName() : QString();
    };
    auto *rowRing = rowAt(0)->findChild<QQuickItem *>(QStringLiteral("focusRing"));
    QVERIFY(rowRing);
    const auto ringShown = [](QQuickItem *ring) {
        return ring->isVisible() && ring->opacity() > 0 && ring->width() > 0;
    };
    // A click selects the row without a ring; the focus given the list otherwise than with
    // the keyboard reaches the row without one too.
    click(rowAt(0)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(0));
    QVERIFY(!ringShown(rowRing));
    root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"))->forceActiveFocus();
    QCOMPARE(focused(), QStringLiteral("mediaListEntry"));
    QVERIFY(!ringShown(rowRing));

    root()->forceActiveFocus();
    // Round the window: the tool bar, the list, then the selected row's buttons; every round
    // the same.
    const QStringList stops{"addVideoButton", "showFilterButton", "preferencesButton",
                            "mediaListEntry", "removeButton", "showButton"};
    for (int round = 0; round < 3; ++round) {
        QStringList reached;
        for (int i = 0; i < 16 && !reached.contains(QLatin1String("showButton")); ++i) {
            QTest::keyClick(mView, Qt::Key_Tab);
            reached << focused();
            if (focused() == QLatin1String("addVideoButton")) {
                // Add Video shows that it has the keyboard.
                auto *ring = mView->activeFocusItem()->findChild<QQuickItem *>(
                    QStringLiteral("focusRing"));
                QVERIFY(ring && ring->isVisible());
            }
            // The row shows that it is the list's Tab stop, and only while it is.
            QVERIFY2(ringShown(rowRing) == (focused() == QLatin1String("mediaListEntry")),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(focused())));
        }
        for (const QString &name : stops)
            QVERIFY2(reached.contains(name),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(reached.join(','))));
    }
    auto *addVideo = findItem(mView, QStringLiteral("addVideoButton"));
    QVERIFY(!addVideo->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
    // Back to the row's Remove button; Space removes the row.
    QTest::keyClick(mView, Qt::Key_Backtab);
    QCOMPARE(focused(), QStringLiteral("removeButton"));
    QTest::keyClick(mView, Qt::Key_Space);
    QTRY_COMPARE(mMain->itemsCount(), 0);
    // The keyboard goes on to the empty window's Add Video, not into the empty list.
    QTRY_COMPARE(focused(), QStringLiteral("placeholderAddButton"));
    QVERIFY(focusSeen());
}

void MainWindowTest::backtabVisitsTheTabStopsInReverse()
{
    addThroughButton({kShortClip});
    waitDone(1);
    click(rowAt(0)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(0));
    // The finished conversion's card has stops of its own, until its time is up: another
    // test goes round them.
    removeAllCards();
    QTRY_VERIFY(!findItem(mView, QStringLiteral("closeButton")));
    findItem(mView, QStringLiteral("addVideoButton"))->forceActiveFocus(Qt::TabFocusReason);

    // One round each way from Add Video; every stop is drawn and shows its ring.
    const auto round = [this](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QStringList reached;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(mView, key, modifiers);
            if (focused() == QLatin1String("addVideoButton"))
                break;
            reached << (focusShown() ? focused() : focused() + QStringLiteral(" (unseen)"));
        }
        return reached;
    };
    const QString forwards = round(Qt::Key_Tab, Qt::NoModifier).join(',');
    QCOMPARE(forwards, QStringLiteral("showFilterButton,preferencesButton,mediaListEntry,"
                                      "removeButton,showButton"));
    QStringList backwards = round(Qt::Key_Backtab, Qt::ShiftModifier);
    std::reverse(backwards.begin(), backwards.end());
    QCOMPARE(backwards.join(','), forwards);
}

void MainWindowTest::closedSearchLeavesTheDeleteKeysToTheRow_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<bool>("shifted");
    QTest::newRow("Ctrl+F, Escape, Delete") << false << false;
    QTest::newRow("Ctrl+F, Escape, Shift+Delete") << false << true;
    QTest::newRow("search button, Escape, Delete") << true << false;
    QTest::newRow("search button, Escape, Shift+Delete") << true << true;
}

void MainWindowTest::closedSearchLeavesTheDeleteKeysToTheRow()
{
    QFETCH(bool, byButton);
    QFETCH(bool, shifted);
    addThreeClips();
    QQuickItem *title = rowAt(1)->findChild<QQuickItem *>(QStringLiteral("title"));
    click(title);
    QTRY_VERIFY(rowMarked(1));
    if (byButton)
        click(findItem(mView, QStringLiteral("showFilterButton")));
    else
        QTest::keyClick(mView, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findItem(mView, QStringLiteral("searchBox")));
    QTest::keyClick(mView, Qt::Key_Escape);
    QTRY_VERIFY(!findItem(mView, QStringLiteral("searchBox")));

    click(title);
    QTest::keyClick(mView, Qt::Key_Delete, shifted ? Qt::ShiftModifier : Qt::NoModifier);
    if (shifted) {
        QCOMPARE(openQuestion(mView).title,
                 QStringLiteral("Are you sure that you want to permanently remove this file?"));
        QVERIFY(answer(mView, QStringLiteral("Cancel")));
        QTRY_VERIFY(openQuestion(mView).title.isEmpty());
        QCOMPARE(mMain->itemsCount(), 3);
    } else {
        QTRY_COMPARE(rowTitles(), QStringList({"gamma", "alpha"}));
    }
}

void MainWindowTest::closedSearchTakesNoEditsAndTypingShowsIt()
{
    addThreeClips();
    // The conversions' card, which holds back keys for its first moment, has come.
    waitDone(3);
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaList"));
    click(findItem(mView, QStringLiteral("showFilterButton")));
    for (const char key : {'m', 'p', 'e', 'g'})
        QTest::keyClick(mView, key);
    QTRY_COMPARE(list->property("itemsCount").toInt(), 1);
    QTest::keyClick(mView, Qt::Key_Escape);
    QTRY_VERIFY(!findItem(mView, QStringLiteral("searchBox")));

    // Nothing shows a field: the keys edit none.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(mView, Qt::Key_Backspace);
    QCOMPARE(mMain->mediaItems()->filterPhrase(), QStringLiteral("mpeg"));
    QCOMPARE(list->property("itemsCount").toInt(), 1);
    QVERIFY(!findItem(mView, QStringLiteral("searchBox")));

    // Typing shows the box it goes into.
    QTest::keyClick(mView, ' ');
    QQuickItem *search = findItem(mView, QStringLiteral("searchBox"));
    QVERIFY(search);
    QVERIFY(search->hasActiveFocus());
    QCOMPARE(search->property("text").toString(), QStringLiteral("mpeg "));

    // Closed again, the first Tab lands on a stop that shows it.
    QTest::keyClick(mView, Qt::Key_Escape);
    QTRY_VERIFY(!findItem(mView, QStringLiteral("searchBox")));
    QTest::keyClick(mView, Qt::Key_Tab);
    QVERIFY2(focusShown(), qPrintable(focused()));
}

void MainWindowTest::questionGivesTheKeyboardBack_data()
{
    QTest::addColumn<bool>("fromPreferences");
    QTest::addColumn<QList<int>>("keys"); // the answer; a click on the last button when empty
    QTest::newRow("Preferences, Escape") << true << QList<int>{Qt::Key_Escape};
    QTest::newRow("Preferences, Tab, Return")
        << true << QList<int>{Qt::Key_Tab, Qt::Key_Return};
    QTest::newRow("Preferences, click") << true << QList<int>();
    QTest::newRow("row, Escape") << false << QList<int>{Qt::Key_Escape};
    QTest::newRow("row, Tab, Return") << false << QList<int>{Qt::Key_Tab, Qt::Key_Return};
    QTest::newRow("row, click") << false << QList<int>();
}

void MainWindowTest::questionGivesTheKeyboardBack()
{
    QFETCH(bool, fromPreferences);
    QFETCH(QList<int>, keys);
    addThreeClips();
    // The conversions' card, which holds back keys for its first moment, has come.
    waitDone(3);
    click(rowAt(1)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(1));
    if (fromPreferences) {
        click(findItem(mView, QStringLiteral("preferencesButton")));
        QTRY_VERIFY(findItem(mView, QStringLiteral("modalHost"))->property("opened").toBool());
        // The language picker, as the user leaves it after a pick.
        auto *picker = findItem(mView, QStringLiteral("languageBox"))
                           ->findChild<QQuickItem *>(QStringLiteral("comboBox"));
        picker->forceActiveFocus(Qt::TabFocusReason);
    } else {
        // Round to the selected row with the keyboard.
        root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"))
            ->forceActiveFocus(Qt::TabFocusReason);
    }
    QQuickItem *before = mView->activeFocusItem();
    // The picker and the row both show that Tab reached them.
    QVERIFY2(focusShown(), qPrintable(focused()));
    if (fromPreferences)
        emit ViewTest::translator()->languageChanged();
    else
        QTest::keyClick(mView, Qt::Key_Delete, Qt::ShiftModifier);
    const QString cancel = fromPreferences ? QStringLiteral("Close") : QStringLiteral("Cancel");
    QTRY_VERIFY(!openQuestion(mView).title.isEmpty());
    // The question has the keyboard, and shows it on its first button.
    QTRY_VERIFY(focusShown() && mView->activeFocusItem()->parentItem()->objectName()
                                    == QLatin1String("dialogButton"));

    if (keys.isEmpty()) {
        for (QQuickItem *loader : ViewTest::findItems(mView, QStringLiteral("dialogButton"))) {
            auto *button = loader->property("item").value<QQuickItem *>();
            if (button->property("text").toString() == cancel)
                click(button);
        }
    }
    for (int key : keys)
        QTest::keyClick(mView, Qt::Key(key));
    QTRY_VERIFY(openQuestion(mView).title.isEmpty());
    QCOMPARE(mView->activeFocusItem(), before);
    QVERIFY2(focusShown(), qPrintable(focused()));
    QCOMPARE(mMain->itemsCount(), 3);
}

void MainWindowTest::keysStayInPreferencesAfterItsQuestion()
{
    addThreeClips();
    click(rowAt(1)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(1));
    // Opened from the keyboard: the gear has it again once Preferences closes.
    findItem(mView, QStringLiteral("preferencesButton"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(mView, Qt::Key_Space);
    QTRY_VERIFY(findItem(mView, QStringLiteral("preferences")));
    QQuickItem *preferences = findItem(mView, QStringLiteral("preferences"));
    const auto inPreferences = [this, preferences] {
        QQuickItem *item = mView->activeFocusItem();
        return item == preferences || preferences->isAncestorOf(item);
    };
    emit ViewTest::translator()->languageChanged();
    QTRY_VERIFY(!openQuestion(mView).title.isEmpty());
    QTest::keyClick(mView, Qt::Key_Escape);
    QTRY_VERIFY(openQuestion(mView).title.isEmpty());

    // The keyboard is in Preferences: Tab goes round it, never to the window behind.
    QVERIFY2(inPreferences(), qPrintable(focused()));
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(mView, Qt::Key_Tab);
        QVERIFY2(inPreferences(), qPrintable(focused()));
        QVERIFY(!findItem(mView, QStringLiteral("addVideoButton"))
                     ->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
    }
    // Whatever else hands the focus to a control behind the fade, it comes back.
    const int opened = mChooser->filters.size();
    findItem(mView, QStringLiteral("addVideoButton"))->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY2(inPreferences(), qPrintable(focused()));
    QTest::keyClick(mView, Qt::Key_Return);
    QTest::keyClick(mView, Qt::Key_Delete);
    QTest::keyClick(mView, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(mChooser->filters.size(), opened);
    QCOMPARE(mMain->itemsCount(), 3);
    QVERIFY(!findItem(mView, QStringLiteral("searchBox")));

    QTest::keyClick(mView, Qt::Key_Escape);
    QTRY_VERIFY(!findItem(mView, QStringLiteral("preferences")));
    QCOMPARE(focused(), QStringLiteral("preferencesButton"));
    QVERIFY(focusShown());
}

void MainWindowTest::tabShowsEachPreferencesStop()
{
    findItem(mView, QStringLiteral("preferencesButton"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(mView, Qt::Key_Space);
    // Faded in: until then the dialog shows nothing at all.
    QTRY_VERIFY(findItem(mView, QStringLiteral("modalHost"))->property("opened").toBool());
    const auto part = [this](const char *holder, const char *name) -> QQuickItem * {
        QQuickItem *item = findItem(mView, QString::fromLatin1(holder));
        return item && name ? item->findChild<QQuickItem *>(QString::fromLatin1(name)) : item;
    };
    const QList<QPair<QString, QQuickItem *>> stops{
        {"folder", part("outputFolder", "field")},
        {"Browse", part("outputFolder", "button")},
        {"format", part("formatBox", "comboBox")},
        {"quality", part("qualityBox", "comboBox")},
        {"language", part("languageBox", "comboBox")},
        {"sound", part("soundSwitch", "switch")},
        {"beta", part("betaSwitch", "switch")},
        {"statistics", part("analyticsCheckbox", nullptr)},
    };
    for (const auto &stop : stops)
        QVERIFY2(stop.second, qPrintable(stop.first));
    // Drawn, inside the scrolled part of the dialog, with the kit's ring round it; the field
    // shows its caret instead.
    const auto shown = [](QQuickItem *item) {
        for (QQuickItem *drawn = item; drawn; drawn = drawn->parentItem()) {
            if (!drawn->isVisible() || drawn->opacity() <= 0)
                return false;
            if (drawn != item && drawn->inherits("QQuickFlickable")) {
                const QRectF area = item->mapRectToItem(drawn, item->boundingRect());
                if (area.top() < 0 || area.bottom() > drawn->height())
                    return false;
            }
        }
        if (auto *ring = item->findChild<QQuickItem *>(QStringLiteral("focusRing")))
            return ring->isVisible() && ring->opacity() > 0 && ring->width() > item->width();
        return item->property("cursorVisible").toBool();
    };
    const auto stopName = [&stops](QQuickItem *item) {
        for (const auto &stop : stops) {
            if (stop.second == item)
                return stop.first;
        }
        return QStringLiteral("other: %1").arg(item ? item->objectName() : QString());
    };

    for (int i = 0; i < 12 && mView->activeFocusItem() != stops.first().second; ++i)
        QTest::keyClick(mView, Qt::Key_Tab);
    // Two rounds from the folder field: every stop in turn, each seen to have the keyboard.
    QStringList expected, reached;
    for (int round = 0; round < 2; ++round) {
        for (const auto &stop : stops) {
            expected << stop.first;
            QQuickItem *item = mView->activeFocusItem();
            reached << (shown(item) ? stopName(item) : stopName(item) + QStringLiteral(" (unseen)"));
            QTest::keyClick(mView, Qt::Key_Tab);
        }
    }
    QCOMPARE(reached.join(','), expected.join(','));
}

void MainWindowTest::clickedIconButtonShowsTheKeyboard_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key"); // pressed after the click's action is over
    QTest::addColumn<bool>("otherRow"); // the button of a row not selected, of three
    QTest::newRow("gear after Tab, Escape, Return") << QStringLiteral("preferencesButton")
                                                    << int(Qt::Key_Return) << false;
    QTest::newRow("Show in Folder, Space") << QStringLiteral("showButton") << int(Qt::Key_Space)
                                           << false;
    QTest::newRow("Show in Folder of a row not selected, Space")
        << QStringLiteral("showButton") << int(Qt::Key_Space) << true;
}

void MainWindowTest::clickedIconButtonShowsTheKeyboard()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(bool, otherRow);
    int row = 0;
    if (otherRow) {
        addThreeClips();
        waitDone(3);
        while (rowMarked(row))
            ++row;
    } else {
        addThroughButton({kShortClip});
        waitDone(1);
    }
    ViewTest::UrlCapture capture(QStringLiteral("file"));
    auto *modalHost = findItem(mView, QStringLiteral("modalHost"));
    const auto acted = [&] {
        return button == QLatin1String("showButton") ? capture.urls.size()
                                                     : int(modalHost->property("opened").toBool());
    };
    if (button == QLatin1String("preferencesButton")) {
        root()->forceActiveFocus();
        for (int i = 0; i < 8 && focused() != button; ++i)
            QTest::keyClick(mView, Qt::Key_Tab);
        QVERIFY(focusShown());
    } else {
        // The row's buttons are drawn under the pointer.
        QQuickItem *title = rowAt(row)->findChild<QQuickItem *>(QStringLiteral("title"));
        QTest::mouseMove(mView, title->mapToScene(QPointF(2, 2)).toPoint());
    }
    const auto target = [&] {
        return button == QLatin1String("showButton")
                   ? rowAt(row)->findChild<QQuickItem *>(button) : findItem(mView, button);
    };
    QTRY_VERIFY(target() && target()->isVisible() && target()->opacity() > 0);

    click(target());
    QTRY_COMPARE(acted(), 1);
    if (button == QLatin1String("preferencesButton")) {
        QTest::keyClick(mView, Qt::Key_Escape);
        QTRY_VERIFY(!findItem(mView, QStringLiteral("preferences")));
    }
    // The pointer leaves; the keyboard is where the ring is.
    QTest::mouseMove(mView, QPoint(mView->width() / 2, mView->height() - 4));
    QCOMPARE(focused(), button);
    QVERIFY2(focusShown(), qPrintable(focused()));
    const int before = acted();
    QTest::keyClick(mView, Qt::Key(key));
    QTRY_COMPARE(acted(), button == QLatin1String("showButton") ? before + 1 : 1);
}

void MainWindowTest::fileDialogGivesTheKeyboardBackShown_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("byClick"); // else Tab to it and Space
    QTest::newRow("Add Video, Space") << QStringLiteral("addVideoButton") << false;
    QTest::newRow("Add Video, click") << QStringLiteral("addVideoButton") << true;
    QTest::newRow("Browse, Space") << QStringLiteral("browse") << false;
    QTest::newRow("Browse, click") << QStringLiteral("browse") << true;
}

void MainWindowTest::fileDialogGivesTheKeyboardBackShown()
{
    QFETCH(QString, opener);
    QFETCH(bool, byClick);
    // The dialog is a window of its own: the main window is left while it shows.
    mChooser->whileOpen = [] {
        QWindow dialog;
        dialog.resize(300, 200);
        dialog.show();
        dialog.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    };
    const auto stopWatching = qScopeGuard([this] { mChooser->whileOpen = nullptr; });

    QQuickItem *button = nullptr;
    QQuickItem *other = nullptr; // a stop Tab reaches before the click
    if (opener == QLatin1String("browse")) {
        findItem(mView, QStringLiteral("preferencesButton"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(mView, Qt::Key_Space);
        QTRY_VERIFY(findItem(mView, QStringLiteral("modalHost"))->property("opened").toBool());
        button = findItem(mView, QStringLiteral("outputFolder"))
                     ->findChild<QQuickItem *>(QStringLiteral("button"));
        other = findItem(mView, QStringLiteral("formatBox"))
                    ->findChild<QQuickItem *>(QStringLiteral("comboBox"));
    } else {
        button = findItem(mView, QStringLiteral("addVideoButton"));
        other = findItem(mView, QStringLiteral("preferencesButton"));
        root()->forceActiveFocus();
    }
    QVERIFY(button && other);
    QQuickItem *target = byClick ? other : button;
    for (int i = 0; i < 12 && mView->activeFocusItem() != target; ++i)
        QTest::keyClick(mView, Qt::Key_Tab);
    QCOMPARE(mView->activeFocusItem(), target);
    QVERIFY2(focusShown(), qPrintable(focused()));

    const int asked = mChooser->captions.size();
    if (byClick)
        click(button);
    else
        QTest::keyClick(mView, Qt::Key_Space);
    QCOMPARE(mChooser->captions.size(), asked + 1);
    QTRY_VERIFY(mView->isActive());
    // The keyboard is where it was before the dialog, and shows it.
    QCOMPARE(mView->activeFocusItem(), target);
    QVERIFY2(focusShown(), qPrintable(focused()));
    if (!byClick) {
        QTest::keyClick(mView, Qt::Key_Return);
        QCOMPARE(mChooser->captions.size(), asked + 2);
    }
}

// Opened with the mouse, a menu draws the entry the arrows reach, the one Return triggers.
void MainWindowTest::mouseOpenedMenuDrawsTheKeyboardEntry()
{
    QQuickItem *menuBar = findItem(mView, QStringLiteral("menuBar"));
    QQuickItem *file = nullptr;
    QMetaObject::invokeMethod(menuBar, "itemAt", Q_RETURN_ARG(QQuickItem *, file), Q_ARG(int, 0));
    QVERIFY(file);
    QCOMPARE(file->property("text").toString(), QStringLiteral("File"));
    click(file);
    QTRY_VERIFY(findItem(mView, QStringLiteral("quitEntry")));
    QQuickItem *addVideo = findItem(mView, QStringLiteral("addVideoEntry"));
    QQuickItem *quit = findItem(mView, QStringLiteral("quitEntry"));
    const auto lit = [&] {
        QStringList names;
        for (QQuickItem *entry : {addVideo, quit}) {
            auto *background = entry->property("background").value<QQuickItem *>();
            if (background->property("color").value<QColor>().alpha() > 0)
                names << entry->objectName();
        }
        return names.join(',');
    };
    QCOMPARE(lit(), QString());
    QTest::keyClick(mView, Qt::Key_Down);
    QVERIFY(addVideo->hasActiveFocus());
    QCOMPARE(lit(), QStringLiteral("addVideoEntry"));
    QTest::keyClick(mView, Qt::Key_Down);
    QVERIFY(quit->hasActiveFocus());
    QCOMPARE(lit(), QStringLiteral("quitEntry"));
    QTest::keyClick(mView, Qt::Key_Up);
    QCOMPARE(lit(), QStringLiteral("addVideoEntry"));
    const int asked = mChooser->captions.size();
    QTest::keyClick(mView, Qt::Key_Return);
    QTRY_COMPARE(mChooser->captions.size(), asked + 1);
}

void MainWindowTest::searchButtonAtRestAfterTheBoxCloses()
{
    addThreeClips();
    QQuickItem *button = findItem(mView, QStringLiteral("showFilterButton"));
    const QColor atRest = button->property("color").value<QColor>();
    click(button);
    QTRY_VERIFY(findItem(mView, QStringLiteral("searchBox")));
    QTest::keyClick(mView, 'a');
    QTest::keyClick(mView, Qt::Key_Backspace);
    QTest::keyClick(mView, Qt::Key_Escape);
    QTRY_VERIFY(findItem(mView, QStringLiteral("showFilterButton")));
    QCOMPARE(button->property("color").value<QColor>(), atRest);
    // Nor once the pointer leaves; over it again, it lights up.
    const QPoint onButton = button->mapToScene(QPointF(2, button->height() / 2)).toPoint();
    for (const QPoint &at : {QPoint(mView->width() / 2, mView->height() - 4), onButton}) {
        QTest::mouseMove(mView, at);
        QTest::mouseMove(mView, at + QPoint(1, 0));
        if (at == onButton)
            QVERIFY(button->property("color").value<QColor>() != atRest);
        else
            QCOMPARE(button->property("color").value<QColor>(), atRest);
    }
}

void MainWindowTest::menuEntriesShowTheirShortcuts_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Add Video") << QStringLiteral("addVideoEntry") << QKeySequence(QKeySequence::Open);
    QTest::newRow("Quit") << QStringLiteral("quitEntry") << QKeySequence(QKeySequence::Quit);
    QTest::newRow("Help Center") << QStringLiteral("helpCenterEntry")
                                 << QKeySequence(QKeySequence::HelpContents);
}

void MainWindowTest::menuEntriesShowTheirShortcuts()
{
    QFETCH(QString, entry);
    QFETCH(QKeySequence, keys);
    auto *item = root()->findChild<QObject *>(entry);
    QVERIFY(item);
    QCOMPARE(item->property("shortcutText").toString(), keys.toString(QKeySequence::NativeText));
}

void MainWindowTest::editEntriesFollowPauseAndResume()
{
    addThroughButton({kLongClip});
    QTRY_VERIFY_WITH_TIMEOUT(items().first()->state() == MediaItem::ConvertState, kConvertTimeout);
    auto *pauseAll = root()->findChild<QObject *>(QStringLiteral("pauseAllEntry"));
    auto *resumeAll = root()->findChild<QObject *>(QStringLiteral("resumeAllEntry"));
    QVERIFY(pauseAll && resumeAll);
    QTRY_VERIFY(pauseAll->property("enabled").toBool());
    QVERIFY(!resumeAll->property("enabled").toBool());

    QMetaObject::invokeMethod(pauseAll, "triggered");
    QTRY_COMPARE(items().first()->state(), MediaItem::PauseState);
    QTRY_VERIFY(resumeAll->property("enabled").toBool());
    QVERIFY(!pauseAll->property("enabled").toBool());
    QTRY_COMPARE(statusOf(0).section(QStringLiteral(" \u00B7 "), -1), QStringLiteral("paused"));

    QMetaObject::invokeMethod(resumeAll, "triggered");
    QTRY_COMPARE(items().first()->state(), MediaItem::ConvertState);
    QTRY_VERIFY(pauseAll->property("enabled").toBool());
    QVERIFY(!resumeAll->property("enabled").toBool());
}

void MainWindowTest::crossPausesAndResumeIconResumes()
{
    addThroughButton({kLongClip});
    QTRY_VERIFY_WITH_TIMEOUT(items().first()->state() == MediaItem::ConvertState, kConvertTimeout);
    QQuickItem *control = rowAt(0)->findChild<QQuickItem *>(QStringLiteral("itemControl"));
    QVERIFY(control);
    click(control);
    QTRY_COMPARE(items().first()->state(), MediaItem::PauseState);
    click(control);
    QTRY_COMPARE(items().first()->state(), MediaItem::ConvertState);
}

void MainWindowTest::narrowToolBarShowsIconOnly()
{
    QQuickItem *button = findItem(mView, QStringLiteral("addVideoButton"));
    mView->resize(1000, 750);
    QTRY_COMPARE(button->property("text").toString(), QStringLiteral("Add Video"));
    QCOMPARE(button->property("tooltipText").toString(), QString());
    mView->resize(700, 750);
    QTRY_COMPARE(button->property("text").toString(), QString());
    QCOMPARE(button->property("tooltipText").toString(), QStringLiteral("Add Video"));
    QCOMPARE(button->property("iconSource").toUrl(), QUrl(QStringLiteral("qrc:/image/plus.png")));
}

void MainWindowTest::bannerShowsAndCloses()
{
    QQuickItem *banner = root()->findChild<QQuickItem *>(QStringLiteral("banner"));
    QVERIFY(banner);
    QVERIFY(!banner->isVisible());
    AppUtils::Qml::AdReceiver *receiver = mMain->adReceiver();
    receiver->setAdvertisementEnabled(true);
    // What the advertisement service hands over: a record with its banner picture.
    receiver->onAdvertisementReceived(
        ViewTest::springAd(QSize(500, 90), QColor(QStringLiteral("#9C72DA"))));
    QVERIFY(banner->isVisible());
    auto *image = banner->findChild<QQuickItem *>(QStringLiteral("banner"));
    QCOMPARE(image->property("source").toUrl(), QUrl(QStringLiteral("image://bannerProvider/spring")));
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    QTRY_COMPARE(banner->width(), 500.0 + 2 * 8);

    Notification::ViewModel::UserNotificationInfo info;
    info.type = Notification::NotificationType::Done;
    info.title = QStringLiteral("Done");
    info.pin = true;
    ViewTest::notificationCenter()->showNotification(std::move(info), QStringLiteral("card"));
    QQuickItem *cards = root()->findChild<QQuickItem *>(QStringLiteral("notificationCenter"));
    // 550 px leave no room for a card beside the banner: the cards end above it.
    QTRY_COMPARE(cards->y() + cards->height(), banner->y() - 6);

    click(findItem(mView, QStringLiteral("advertisementClose")));
    QVERIFY(!banner->isVisible());
    QCOMPARE(receiver->advertisementEnabled(), false);
    // In the window's coordinates: the cards lie in the content area, below the bars.
    QTRY_COMPARE(cards->mapToScene(QPointF(0, cards->height())).y(), double(mView->height() - 14));
    ViewTest::notificationCenter()->closeMessage(QStringLiteral("card"));
}

void MainWindowTest::bannerStaysInTheWindow_data()
{
    // The banner's bytes and the picture they make; an invalid size where no card may show.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("picture");
    const auto row = [](const char *name, const std::string &bytes, const QSize &picture) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << picture;
    };
    row("4096x4096 PNG", BannerShapes::png({4096, 4096}), {480, 480});
    row("970x250 PNG", BannerShapes::png({970, 250}), {970, 250});
    row("728x90 PNG", BannerShapes::png({728, 90}), {728, 90});
    row("bitmap header of 4096x4096 cut after 1 KB", BannerShapes::cutBitmap({4096, 4096}, 1024),
        QSize());
    row("GIF with a 4096x4096 screen", BannerShapes::gifWithScreen({4096, 4096}, true), QSize());
    row("top-down bitmap of 1280x480",
        BannerShapes::bitmap({1280, 480}, BannerShapes::BitmapHeader::TopDown), {1280, 480});
    row("PNG of ten 8 MB compressed texts",
        BannerShapes::pngWithTexts({300, 100}, "zTXt", 10, 7900000, false), {300, 100});
    // Read a row at a time and shrunk as read, whatever the depth or what follows the rows.
    row("16-bit RGBA 4096x4096 PNG", BannerShapes::deepPng({4096, 4096}, 6), {480, 480});
    row("8-bit RGBA 4096x4096 PNG", BannerShapes::pngDrawnIn({4096, 4096}, {0, 0, 4096, 4096}),
        {480, 480});
    row("1280x480 PNG whose data inflates 256 MiB past its rows",
        BannerShapes::blackPng({1280, 480}, qint64(256) << 20), {1280, 480});
    // Stopped by the decoder's own count of scans, and of memory.
    row("progressive JPEG of 1,000 scans behind a marker in a restart interval",
        BannerShapes::jpegWithHiddenScans(
            BannerShapes::jpegOf({{1280, 480}, 3, true, false, true, false, 1}), 0x02, 1000),
        QSize());
    row("4096x4096 CMYK JPEG of one component in its first scan",
        BannerShapes::jpegOf({{4096, 4096}, 4, false, false, true, true, 0}), QSize());
    row("4096x4096 JPEG of three components, one in its first scan",
        BannerShapes::jpegOf({{4096, 4096}, 3, false, false, true, true, 0}), QSize());
    for (const auto &[name, bytes] : BannerShapes::refusedBanners())
        row(name.c_str(), bytes, QSize());
}

// A banner from the advertisement service stays inside the window whatever the picture's size,
// takes clicks only where it draws, and costs little memory; a picture that draws nothing
// shows no card.
void MainWindowTest::bannerStaysInTheWindow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, picture);
    // The receiver listens to the service alive when the window's view model is made.
    const QSharedPointer<Feedback::Advertisement> service = Feedback::Advertisement::create(
        std::make_shared<BannerFeed>(bytes.toStdString()), QStringLiteral("sonvex"),
        QStringLiteral("3.0.1.936"), QString::fromStdString(kAdFeedUrl));
    QSignalSpy initialized(service.data(), &Feedback::Advertisement::initialized);
    closeWindow();
    openWindow();
    mView->resize(700, 750);
    QTRY_COMPARE(initialized.size(), 1);
    ViewTest::UrlCapture opened(QStringLiteral("https"));
    QQuickItem *card = root()->findChild<QQuickItem *>(QStringLiteral("banner"));
    QQuickItem *close = card->findChild<QQuickItem *>(QStringLiteral("advertisementClose"));
    auto *image = card->findChild<QQuickItem *>(QStringLiteral("banner"));
    QQuickItem *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaList"));
    const QPointF listMiddle = sceneRect(list).center();
    // The peak resident memory from here on: a decode may take far more than it keeps.
    QFile peakReset(QStringLiteral("/proc/self/clear_refs"));
    const bool peakKnown = peakReset.open(QIODevice::WriteOnly) && peakReset.write("5") == 1;
    peakReset.close();
    const auto peakMegabytes = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0.0;
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
        return 0.0;
    };
    const double residentBefore = residentMegabytes();
    const auto peakGrowth = [&] { return peakKnown ? peakMegabytes() - residentBefore : 0.0; };

    service->retreiveIgnoringRestrictions();
    if (!picture.isValid()) {
        // The download runs on Qt's pool, then the decode on the detached one.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QVERIFY(Base::Dispatch::waitForDetachedWork(60000));
        QTest::qWait(50);
        QVERIFY(!card->isVisible());
        QVERIFY2(peakGrowth() < 100,
                 qPrintable(QStringLiteral("%1 MB more at the peak").arg(peakGrowth())));
        QTest::mouseClick(mView, Qt::LeftButton, {}, listMiddle.toPoint());
        QTest::qWait(50);
        QCOMPARE(opened.urls, QList<QUrl>());
        return;
    }

    QTRY_VERIFY(card->isVisible());
    QCOMPARE(QSizeF(image->implicitWidth(), image->implicitHeight()), QSizeF(picture));
    // As it starts, at its least size, wide and tall, and back to its least size.
    for (const QSize &size : {QSize(700, 750), mView->minimumSize(), QSize(1600, 1000),
                              mView->minimumSize()}) {
        mView->resize(size);
        QTRY_COMPARE(mView->size(), size);
        const QRectF window(QPointF(0, 0), QSizeF(size));
        QTRY_VERIFY2(window.contains(sceneRect(card)),
                     qPrintable(QStringLiteral("%1x%2: card %3,%4 %5x%6")
                                    .arg(size.width()).arg(size.height())
                                    .arg(sceneRect(card).x()).arg(sceneRect(card).y())
                                    .arg(card->width()).arg(card->height())));
        QVERIFY(sceneRect(card).contains(sceneRect(close)));
        QVERIFY(sceneRect(card).contains(sceneRect(image)));
        // Scaled down with its aspect kept, never enlarged.
        QVERIFY(image->width() <= picture.width() && image->height() <= picture.height());
        QVERIFY2(qAbs(image->width() * picture.height() - image->height() * picture.width())
                     <= std::max(picture.width(), picture.height()),
                 qPrintable(QStringLiteral("%1x%2").arg(image->width()).arg(image->height())));
    }
    (void)mView->grabWindow();
    QVERIFY2(residentMegabytes() - residentBefore < 50,
             qPrintable(QStringLiteral("%1 MB more").arg(residentMegabytes() - residentBefore)));
    QVERIFY2(peakGrowth() < 100,
             qPrintable(QStringLiteral("%1 MB more at the peak").arg(peakGrowth())));

    QVERIFY(!sceneRect(card).contains(listMiddle));
    QTest::mouseClick(mView, Qt::LeftButton, {}, listMiddle.toPoint());
    QTest::qWait(50);
    QCOMPARE(opened.urls, QList<QUrl>());
    click(image);
    QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://ads.quillsoft.example/spring"))});
}

void MainWindowTest::closeWhileConvertingAsksOnce()
{
    addThroughButton({kLongClip});
    QTRY_VERIFY_WITH_TIMEOUT(mMain->convertCount() > 0, kConvertTimeout);

    mView->close();
    QVERIFY(mView->isVisible());
    ViewTest::Question question = openQuestion(mView);
    QCOMPARE(question.title, QStringLiteral("Are you sure that you want to quit?"));
    QCOMPARE(question.text, QStringLiteral("Some conversions are not finished yet."));
    QCOMPARE(question.buttons, QStringList({"Quit", "Cancel"}));
    QVERIFY(answer(mView, QStringLiteral("Cancel")));
    QTRY_VERIFY(openQuestion(mView).title.isEmpty());
    QVERIFY(mView->isVisible());

    // The File menu's Quit ends in the same question.
    QMetaObject::invokeMethod(root()->findChild<QObject *>(QStringLiteral("quitEntry")), "triggered");
    QTRY_COMPARE(openQuestion(mView).title, QStringLiteral("Are you sure that you want to quit?"));
    // Quitting leaves the running event loop; this one stands for the application's.
    QEventLoop loop;
    bool timedOut = false;
    QTimer::singleShot(0, this, [this] { QVERIFY(answer(mView, QStringLiteral("Quit"))); });
    QTimer::singleShot(10000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    QVERIFY(!timedOut);
    QTest::qWait(50);
    QVERIFY(openQuestion(mView).title.isEmpty());
}

void MainWindowTest::closeWithNothingRunningAsksNothing()
{
    mView->close();
    QTRY_VERIFY(!mView->isVisible());
}

void MainWindowTest::finishedRowIsBackAfterRestart()
{
    addThroughButton({kShortClip});
    waitDone(1);
    const QString output = items().first()->outputPath();
    closeWindow();

    openWindow();
    QTRY_VERIFY(rowAt(0));
    QCOMPARE(statusOf(0), QStringLiteral("0:02 \u00B7 MP3"));
    ViewTest::UrlCapture capture(QStringLiteral("file"));
    auto *showAction = rowAt(0)->property("showAction").value<QObject *>();
    QVERIFY(showAction && showAction->property("enabled").toBool());
    QMetaObject::invokeMethod(showAction, "trigger");
    QTRY_COMPARE(capture.urls.size(), 1);
    QCOMPARE(QDir(capture.urls.first().toLocalFile()).canonicalPath(),
             QFileInfo(output).absoluteDir().canonicalPath());
}

void MainWindowTest::keysBringTheSelectedRowIntoView_data()
{
    // The row selected: the first, scrolled away above the view with Down, or the last,
    // scrolled away below it with Up.
    QTest::addColumn<bool>("last");
    // Pressed once Tab has reached the list and the selected row is out of view; each a key
    // with its modifiers.
    QTest::addColumn<QList<int>>("keys");
    // Where the keyboard ends, or nothing for the keys that act on the row.
    QTest::addColumn<QString>("stop");
    for (const bool last : {false, true}) {
        const char *row = last ? "last row" : "first row";
        const int away = last ? Qt::Key_Up : Qt::Key_Down;
        QTest::addRow("%s, Tab: Remove", row) << last << QList<int>{Qt::Key_Tab}
                                             << QStringLiteral("removeButton");
        QTest::addRow("%s, Tab twice: Show in Folder", row)
            << last << QList<int>{Qt::Key_Tab, Qt::Key_Tab} << QStringLiteral("showButton");
        QTest::addRow("%s, out and back in: the list", row)
            << last << QList<int>{Qt::Key_Backtab | Qt::ShiftModifier, Qt::Key_Tab}
            << QStringLiteral("mediaListEntry");
        QTest::addRow("%s, Tab, scrolled away again, Space: Remove", row)
            << last << QList<int>{Qt::Key_Tab, away, away, away, away, Qt::Key_Space} << QString();
        QTest::addRow("%s, Delete", row) << last << QList<int>{Qt::Key_Delete} << QString();
        QTest::addRow("%s, Shift+Delete", row)
            << last << QList<int>{Qt::Key_Delete | Qt::ShiftModifier} << QString();
    }
}

void MainWindowTest::keysBringTheSelectedRowIntoView()
{
    QFETCH(bool, last);
    QFETCH(QList<int>, keys);
    QFETCH(QString, stop);
    addConvertedClips(16);
    const int row = last ? 15 : 0;
    if (last) {
        QMetaObject::invokeMethod(root()->findChild<QQuickItem *>(QStringLiteral("mediaListView")),
                                  "positionViewAtEnd");
    }
    QTRY_VERIFY(rowAt(row) && rowInView(row));
    click(rowAt(row)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(row));
    auto *selected = rowAt(row)->property("viewModel").value<QObject *>();

    root()->forceActiveFocus();
    for (int i = 0; i < 8 && focused() != QLatin1String("mediaListEntry"); ++i)
        QTest::keyClick(mView, Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("mediaListEntry"));
    QVERIFY(focusShown());
    // Up and Down step the scroll bar, not the selection: the selected row leaves the view.
    QTest::keyClick(mView, last ? Qt::Key_Up : Qt::Key_Down);
    QTest::keyClick(mView, last ? Qt::Key_Up : Qt::Key_Down);
    QTRY_VERIFY(!rowInView(row));
    QVERIFY(rowMarked(row));

    // The row a key removes is in view when it goes.
    const RemovalWatch removals(mMain->mediaItems(), [this](int row) { return rowInView(row); });
    for (int key : keys)
        QTest::keyClick(mView, Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));

    if (!stop.isEmpty()) {
        QCOMPARE(focused(), stop);
        QVERIFY2(focusShown() && rowInView(row), qPrintable(focused()));
        QCOMPARE(mMain->itemsCount(), 16);
    } else if (keys.last() != (Qt::Key_Delete | Qt::ShiftModifier)) {
        QTRY_COMPARE(mMain->itemsCount(), 15);
        QCOMPARE(removals.seen(), QList<bool>{true});
        const auto left = items();
        QVERIFY(std::none_of(left.cbegin(), left.cend(),
                             [selected](const auto &item) { return item.data() == selected; }));
    } else {
        // The question names a file of the row the user sees behind it.
        QTRY_VERIFY(!openQuestion(mView).title.isEmpty());
        QVERIFY(rowInView(row));
        QVERIFY(answer(mView, QStringLiteral("Remove")));
        QTRY_COMPARE(mMain->itemsCount(), 15);
        QCOMPARE(removals.seen(), QList<bool>{true});
    }
}

void MainWindowTest::emptyListIsLeftOutOfTheTabRound_data()
{
    // How the list came to be empty: with no items, by a search that hides the one row, or
    // by Delete on the one row while the list had the keyboard.
    QTest::addColumn<QString>("emptied");
    QTest::newRow("no items") << QString();
    QTest::newRow("the search hides every row") << QStringLiteral("search");
    QTest::newRow("the last row deleted with the keyboard") << QStringLiteral("Delete");
}

void MainWindowTest::emptyListIsLeftOutOfTheTabRound()
{
    QFETCH(QString, emptied);
    auto *mediaList = root()->findChild<QQuickItem *>(QStringLiteral("mediaList"));
    if (!emptied.isEmpty()) {
        addThroughButton({kShortClip});
        QTRY_COMPARE(mediaList->property("itemsCount").toInt(), 1);
        // Its conversion's card comes when it is done: taken away below with the others.
        waitDone(1);
    }
    if (emptied == QLatin1String("search")) {
        click(findItem(mView, QStringLiteral("showFilterButton")));
        for (const char key : {'z', 'z', 'z'})
            QTest::keyClick(mView, key);
        QTest::keyClick(mView, Qt::Key_Escape);
        QTRY_VERIFY(!findItem(mView, QStringLiteral("searchBox")));
    } else if (emptied == QLatin1String("Delete")) {
        tabTo(QStringLiteral("mediaListEntry"));
        QTest::keyClick(mView, Qt::Key_Delete);
    }
    QTRY_COMPARE(mediaList->property("itemsCount").toInt(), 0);
    // Cards are Tab stops of their own; those of earlier conversions are not this test's.
    removeAllCards();

    // One round from the window: every stop is drawn and shows that it has the keyboard.
    root()->forceActiveFocus();
    QStringList reached;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(mView, Qt::Key_Tab);
        const QString stop = focusShown() ? focused() : focused() + QStringLiteral(" (unseen)");
        if (reached.contains(stop))
            break;
        reached << stop;
    }
    QVERIFY2(reached.contains(QStringLiteral("addVideoButton")), qPrintable(reached.join(',')));
    QVERIFY2(reached.filter(QStringLiteral("unseen")).isEmpty(), qPrintable(reached.join(',')));
}

void MainWindowTest::cardsAnswerTheKeyboard_data()
{
    QTest::addColumn<bool>("withButton");
    // Tab presses past the card's first stop.
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("opened");
    QTest::newRow("Read more opens its page") << true << 0 << "firstButton" << true;
    QTest::newRow("close past Read more") << true << 1 << "closeButton" << false;
    QTest::newRow("close of a card without a button") << false << 0 << "closeButton" << false;
}

void MainWindowTest::cardsAnswerTheKeyboard()
{
    QFETCH(bool, withButton);
    QFETCH(int, tabs);
    QFETCH(QString, stop);
    QFETCH(bool, opened);
    removeAllCards();
    ViewTest::UrlCapture capture(QStringLiteral("https"));
    ViewTest::notificationCenter()->showMessage(
        newsMessage(QStringLiteral("Something new"), withButton));
    auto *cards = root()->findChild<QQuickItem *>(QStringLiteral("notificationCenter"));
    QTRY_COMPARE(cards->property("count").toInt(), 1);
    const auto unshow = qScopeGuard([] {
        ViewTest::notificationCenter()->closeMessage(QStringLiteral("news"));
    });
    waitUntilCoversTakeInput();

    // Round the window to the card, which comes after the tool bar in the round.
    root()->forceActiveFocus();
    const QString first = withButton ? QStringLiteral("firstButton") : QStringLiteral("closeButton");
    for (int i = 0; i < 8 && focused() != first; ++i)
        QTest::keyClick(mView, Qt::Key_Tab);
    QCOMPARE(focused(), first);
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(mView, Qt::Key_Tab);
    QCOMPARE(focused(), stop);
    // Once the card has faded in.
    QTRY_VERIFY2(focusShown(), qPrintable(focused()));

    QTest::keyClick(mView, Qt::Key_Return);
    QTRY_COMPARE(cards->property("count").toInt(), 0);
    QCOMPARE(capture.urls.size(), opened ? 1 : 0);
}

void MainWindowTest::typedRelativeFolderIsRefusedAloud()
{
    click(findItem(mView, QStringLiteral("preferencesButton")));
    QTRY_VERIFY(findItem(mView, QStringLiteral("modalHost"))->property("opened").toBool());
    QQuickItem *folder = findItem(mView, QStringLiteral("outputFolder"));
    auto *field = folder->findChild<QQuickItem *>(QStringLiteral("field"));
    QVERIFY(field);
    const QString inForce = settings()->path();
    QCOMPARE(field->property("text").toString(), inForce);
    QVERIFY(!findItem(mView, QStringLiteral("outputFolderRefusal")));

    click(field);
    QTest::keyClick(mView, Qt::Key_A, Qt::ControlModifier);
    for (const char key : QByteArrayLiteral("music/out"))
        QTest::keyClick(mView, key);
    QTest::keyClick(mView, Qt::Key_Return);
    // The field shows the folder still in force, and the line under it says why.
    QCOMPARE(settings()->path(), inForce);
    QCOMPARE(field->property("text").toString(), inForce);
    QQuickItem *refusal = findItem(mView, QStringLiteral("outputFolderRefusal"));
    QVERIFY(refusal);
    const QString why = refusal->property("text").toString();
    QVERIFY2(why.contains(QLatin1String("\"music/out\" is not a full folder path")), qPrintable(why));

    // A full path is taken, and the line goes.
    const QString other = mDir->filePath(QStringLiteral("other"));
    QTest::keyClick(mView, Qt::Key_A, Qt::ControlModifier);
    for (const char key : other.toLatin1())
        QTest::keyClick(mView, key);
    QTest::keyClick(mView, Qt::Key_Return);
    QCOMPARE(settings()->path(), other);
    QCOMPARE(field->property("text").toString(), other);
    QVERIFY(!findItem(mView, QStringLiteral("outputFolderRefusal")));
}

void MainWindowTest::tabRoundOverCardsAndBannerShowsEveryStop_data()
{
    addSizeRows("backwards", "Tab", "Shift+Tab");
}

// Two cards and a banner over a list of 16 rows, the lowest selected: every stop of a round
// is drawn where the user sees it, with its ring.
void MainWindowTest::tabRoundOverCardsAndBannerShowsEveryStop()
{
    QFETCH(QSize, size);
    QFETCH(bool, backwards);
    fillListUnderCardAndBanner(size);

    root()->forceActiveFocus();
    QStringList reached;
    QStringList unseen;
    QQuickItem *first = nullptr;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(mView, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        if (mView->activeFocusItem() == first)
            break;
        if (!first)
            first = mView->activeFocusItem();
        reached << focused();
        // Once the cards have stopped moving.
        if (!QTest::qWaitFor([this] { return focusSeen(); }, 1000))
            unseen << focused();
    }
    for (const char *stop : {"mediaListEntry", "removeButton", "showButton", "closeButton"})
        QVERIFY2(reached.contains(QLatin1String(stop)), qPrintable(reached.join(',')));
    QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(',') + QStringLiteral(" of ") + reached.join(',')));
}

void MainWindowTest::keysRemoveOnlyRowsInSightOverCardsAndBanner_data()
{
    addSizeRows("byDelete", "Remove, Space", "Delete");
}

// A key removes the selected row only where the user sees it, and the keyboard goes on to the
// next row, showing its ring there.
void MainWindowTest::keysRemoveOnlyRowsInSightOverCardsAndBanner()
{
    QFETCH(QSize, size);
    QFETCH(bool, byDelete);
    fillListUnderCardAndBanner(size);
    const RemovalWatch removals(mMain->mediaItems(),
                                [this](int row) { return inSight(rowAt(row)); });

    // Delete acts from the row; Space presses the stop after it, Remove.
    tabTo(QStringLiteral("mediaListEntry"));
    if (!byDelete)
        QTest::keyClick(mView, Qt::Key_Tab);
    QVERIFY2(focusSeen(), qPrintable(focused()));
    QTest::keyClick(mView, byDelete ? Qt::Key_Delete : Qt::Key_Space);
    QTRY_COMPARE(mMain->itemsCount(), 15);
    QCOMPARE(removals.seen(), QList<bool>{true});
    // The row that took the keyboard over shows it.
    QTRY_COMPARE(focused(), QStringLiteral("mediaListEntry"));
    QTRY_VERIFY2(focusSeen(), qPrintable(focused()));
    auto *row = mView->activeFocusItem()->findChild<QQuickItem *>(QStringLiteral("mediaItemRow"));
    QVERIFY(row->property("isCurrentItem").toBool());
}

void MainWindowTest::lastRowClearsTheBannerAtTheScrollEnd_data()
{
    addSizeRows("byWheel", "Down", "wheel");
}

// Scrolled to its end, the list shows its last row's status line above the cards and the
// banner.
void MainWindowTest::lastRowClearsTheBannerAtTheScrollEnd()
{
    QFETCH(QSize, size);
    QFETCH(bool, byWheel);
    fillListUnderCardAndBanner(size);
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    // From the top, the first row selected: the keyboard's coming to the list scrolls nothing.
    for (int i = 0; i < 40; ++i)
        turnWheelOverList(120);
    QTRY_VERIFY(rowAt(0) && rowInView(0));
    click(rowAt(0)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(0));
    tabTo(QStringLiteral("mediaListEntry"));
    QVERIFY(rowInView(0));

    for (int i = 0; i < 40; ++i) {
        if (byWheel)
            turnWheelOverList(-120);
        else
            QTest::keyClick(mView, Qt::Key_Down);
    }
    QTRY_VERIFY(list->property("atYEnd").toBool());
    QQuickItem *status = rowAt(15) ? rowAt(15)->findChild<QQuickItem *>(QStringLiteral("status")) : nullptr;
    QVERIFY(status);
    QVERIFY2(inSight(status), qPrintable(QStringLiteral("status's bottom at %1")
                                              .arg(sceneRect(status).bottom())));
}

// In a finished row's menu, Pause and Resume are hidden: the first Down lights Show in
// Folder, which Return triggers.
void MainWindowTest::rowMenuArrowsSkipHiddenEntries()
{
    addThroughButton({kShortClip});
    waitDone(1);
    ViewTest::UrlCapture capture(QStringLiteral("file"));
    click(rowAt(0)->findChild<QQuickItem *>(QStringLiteral("title")), Qt::RightButton);
    auto *menu = rowAt(0)->findChild<QObject *>(QStringLiteral("itemContextMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(mView, Qt::Key_Down);
    QQuickItem *entry = mView->activeFocusItem();
    QVERIFY(entry);
    QCOMPARE(entry->property("text").toString(), QStringLiteral("Show in Folder"));
    QVERIFY(entry->isVisible());
    auto *background = entry->property("background").value<QQuickItem *>();
    QVERIFY(background->property("color").value<QColor>().alpha() > 0);
    QTest::keyClick(mView, Qt::Key_Return);
    QTRY_COMPARE(capture.urls.size(), 1);
}

void MainWindowTest::bannerCloseAnswersTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

// The banner's close is a Tab stop with a ring that its keys press, as the cards' close; the
// keyboard then goes on to a stop that shows.
void MainWindowTest::bannerCloseAnswersTheKeyboard()
{
    QFETCH(int, key);
    showCardAndBanner(QSize(1280, 800));
    AppUtils::Qml::AdReceiver *receiver = mMain->adReceiver();
    tabTo(QStringLiteral("advertisementClose"));
    QVERIFY2(focusSeen(), qPrintable(focused()));
    QTest::keyClick(mView, Qt::Key(key));
    QVERIFY(!root()->findChild<QQuickItem *>(QStringLiteral("banner"))->isVisible());
    QCOMPARE(receiver->advertisementEnabled(), false);
    QTRY_VERIFY2(focusSeen(), qPrintable(focused()));
}

void MainWindowTest::emptyWindowButtonClearsTheCards_data()
{
    QTest::addColumn<QSize>("size"); // empty: the window's least size
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("least size") << QSize();
}

// The empty window's placeholder, and the ring of its Add Video, stay clear of a card and the
// banner.
void MainWindowTest::emptyWindowButtonClearsTheCards()
{
    QFETCH(QSize, size);
    showCardAndBanner(size);
    tabTo(QStringLiteral("placeholderAddButton"));
    QVERIFY2(focusSeen(), qPrintable(focused()));
    QVERIFY(inSight(findItem(mView, QStringLiteral("emptyListPlaceholder"))));
}

void MainWindowTest::restingPointerLeavesTheKeyboardOnDrawnStops_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("least"); // the window at its least size, else as it opens
    QTest::addColumn<bool>("onRow"); // the pointer on the row the banner cuts, else on the banner
    QTest::addColumn<bool>("backwards");
    const QSize wide(728, 90);
    QTest::newRow("728x90, on the banner, Tab") << wide << false << false << false;
    QTest::newRow("728x90, on the banner, Shift+Tab") << wide << false << false << true;
    QTest::newRow("970x250, on the banner, Tab") << QSize(970, 250) << false << false << false;
    QTest::newRow("728x90, least size, on the banner, Tab") << wide << true << false << false;
    QTest::newRow("728x90, on the cut row, Tab") << wide << false << true << false;
    QTest::newRow("728x90, on the cut row, Shift+Tab") << wide << false << true << true;
}

// The pointer rests on the banner, or on the row it cuts, while the keyboard goes round a list
// of 16 rows: a hovered row draws its buttons for the mouse, but the keyboard stops only where
// it shows, the selected row stays in sight, and Space acts where the ring is.
void MainWindowTest::restingPointerLeavesTheKeyboardOnDrawnStops()
{
    QFETCH(QSize, picture);
    QFETCH(bool, least);
    QFETCH(bool, onRow);
    QFETCH(bool, backwards);
    if (least) {
        mView->resize(mView->minimumSize());
        QTRY_COMPARE(mView->size(), mView->minimumSize());
    }
    showBanner(picture);
    addConvertedClips(16);
    // The batch's card: the banner alone lies over the list.
    auto *cards = root()->findChild<QQuickItem *>(QStringLiteral("notificationCenter"));
    QTRY_COMPARE(cards->property("count").toInt(), 1);
    removeAllCards();
    QTRY_VERIFY(ViewTest::findItems(mView, QStringLiteral("notification")).isEmpty());
    click(rowAt(0)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(0));
    QQuickItem *selected = rowAt(0);
    auto *banner = root()->findChild<QQuickItem *>(QStringLiteral("banner"));
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));

    tabTo(QStringLiteral("mediaListEntry"));
    QVERIFY(focusSeen());
    // On the banner's picture, or just above the banner on the row it cuts, which the
    // keyboard's coming to it would move from under the pointer.
    const double bannerTop = sceneRect(banner).top();
    auto *picturePart = banner->findChild<QQuickItem *>(QStringLiteral("banner"));
    const QPoint rest = onRow ? QPoint(int(sceneRect(list).left()) + 80, int(bannerTop) - 2)
                              : sceneRect(picturePart).center().toPoint();
    if (onRow) {
        QQuickItem *cut = nullptr;
        for (int i = 0; i < 16 && !cut; ++i) {
            if (rowAt(i) && sceneRect(rowAt(i)).contains(rest))
                cut = rowAt(i);
        }
        QVERIFY(cut && sceneRect(cut).bottom() > bannerTop);
    }
    QTest::mouseMove(mView, rest);

    // Where the keyboard is, with its ring in sight, also once the rows under the pointer have
    // changed (the pointer moved on the spot stands for the window's own hover update after
    // each frame); a row's button only on the selected row, which stays in sight while the
    // keyboard is in the list.
    const auto check = [&](const QString &step) {
        QTest::mouseMove(mView, rest + QPoint(0, 1));
        QTest::mouseMove(mView, rest);
        QQuickItem *item = mView->activeFocusItem();
        QTRY_VERIFY2(focusSeen(), qPrintable(step + QStringLiteral(": %1 unseen").arg(focused())));
        if (list->isAncestorOf(item)) {
            QVERIFY2(selected->isAncestorOf(item) || item == selected->parentItem(),
                     qPrintable(step + QStringLiteral(": %1 of another row").arg(focused())));
            QVERIFY2(inSight(selected), qPrintable(step + QStringLiteral(": selected row unseen")));
        }
    };
    // A round, then from the list: Remove and Show in Folder of the selected row, the stop
    // after them, and Space there.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(mView, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        check(QStringLiteral("round, stop %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
        if (focused() == QLatin1String("mediaListEntry"))
            break;
    }
    QCOMPARE(focused(), QStringLiteral("mediaListEntry"));
    QStringList reached;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(mView, Qt::Key_Tab);
        check(QStringLiteral("Tab %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
        reached << focused();
    }
    QCOMPARE(reached.mid(0, 2), QStringList({"removeButton", "showButton"}));
    QTest::keyClick(mView, Qt::Key_Space);
    QTRY_VERIFY2(focusSeen(), qPrintable(focused()));
    QCOMPARE(mMain->itemsCount(), 16);
}

void MainWindowTest::rowsEndAtTheBannerTop_data()
{
    addSizeRows("tall", "728x90 banner", "970x250 banner");
}

// Rows are drawn down to the banner's top and not below it, where the margin round the banner
// would show them cut.
void MainWindowTest::rowsEndAtTheBannerTop()
{
    QFETCH(QSize, size);
    QFETCH(bool, tall);
    mView->resize(size.isValid() ? size : mView->minimumSize());
    QTRY_COMPARE(mView->size(), size.isValid() ? size : mView->minimumSize());
    showBanner(tall ? QSize(970, 250) : QSize(728, 90));
    addConvertedClips(16);
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    const double bannerTop =
        sceneRect(root()->findChild<QQuickItem *>(QStringLiteral("banner"))).top();
    // Between the list's ends, where rows reach its bottom edge.
    for (int i = 0; i < 3; ++i)
        turnWheelOverList(-120);
    QTRY_VERIFY(!list->property("atYBeginning").toBool() && !list->property("atYEnd").toBool());
    double lowest = 0;
    for (int i = 0; i < 16; ++i) {
        QQuickItem *row = rowAt(i);
        if (!row || !row->isVisible())
            continue;
        const QRectF drawn = sceneRect(row).intersected(sceneRect(list));
        if (!drawn.isEmpty())
            lowest = std::max(lowest, drawn.bottom());
    }
    QVERIFY2(qAbs(lowest - bannerTop) < 1,
             qPrintable(QStringLiteral("rows end at %1, the banner's top at %2")
                            .arg(lowest).arg(bannerTop)));
}

void MainWindowTest::removedRowLeavesTheKeyboardShownOnTheNextRow_data()
{
    QTest::addColumn<bool>("ofSelected"); // the Remove of the selected row, else of another
    QTest::addColumn<bool>("byKeys"); // reached with Shift+Tab and pressed with Space
    QTest::newRow("click on the selected row's Remove") << true << false;
    QTest::newRow("click on the Remove of a row not selected") << false << false;
    QTest::newRow("Shift+Tab to the selected row's Remove, Space") << true << true;
}

// The Remove that had the keyboard goes with its row: the row selected in its place takes the
// keyboard over and shows its ring, as the Remove showed its own.
void MainWindowTest::removedRowLeavesTheKeyboardShownOnTheNextRow()
{
    QFETCH(bool, ofSelected);
    QFETCH(bool, byKeys);
    addThreeClips();
    waitDone(3);
    removeAllCards();
    click(rowAt(1)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTRY_VERIFY(rowMarked(1));
    QQuickItem *row = rowAt(ofSelected ? 1 : 2);
    auto *gone = row->property("viewModel").value<QObject *>();
    auto *remove = row->findChild<QQuickItem *>(QStringLiteral("removeButton"));
    if (byKeys) {
        // From the tool bar backwards: the selected row's buttons come before the list.
        tabTo(QStringLiteral("addVideoButton"));
        QTest::keyClick(mView, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(mView, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(mView->activeFocusItem(), remove);
        QVERIFY(focusSeen());
        QTest::keyClick(mView, Qt::Key_Space);
    } else {
        auto *title = row->findChild<QQuickItem *>(QStringLiteral("title"));
        QTest::mouseMove(mView, sceneRect(title).topLeft().toPoint() + QPoint(2, 2));
        QTRY_VERIFY(remove->isVisible() && remove->opacity() > 0);
        // Once drawn: the buttons take their places in the frame.
        QSignalSpy drawn(mView, &QQuickWindow::afterRendering);
        mView->update();
        // Not QSignalSpy::wait, whose own event loop returns at once after an earlier test's
        // quit.
        QTRY_VERIFY(!drawn.isEmpty());
        click(remove);
    }
    QTRY_COMPARE(mMain->itemsCount(), 2);
    const auto left = items();
    QVERIFY(std::none_of(left.cbegin(), left.cend(),
                         [gone](const auto &item) { return item.data() == gone; }));
    QTRY_COMPARE(focused(), QStringLiteral("mediaListEntry"));
    QTRY_VERIFY2(focusSeen(), qPrintable(focused()));
    auto *next = mView->activeFocusItem()->findChild<QQuickItem *>(QStringLiteral("mediaItemRow"));
    QVERIFY(next->property("isCurrentItem").toBool());
}

void MainWindowTest::removalsUnderATallCardKeepTheKeyboardRowInSight_data()
{
    QTest::addColumn<QSize>("size"); // empty: the window's least size
    QTest::addColumn<bool>("byDelete"); // else Tab to the row's Remove and Space
    for (const auto &[name, size] : {std::pair{"least size", QSize()},
                                     std::pair{"729x500", QSize(729, 500)}}) {
        QTest::addRow("%s, Delete", name) << size << true;
        QTest::addRow("%s, Remove, Space", name) << size << false;
    }
}

// A small window, a wide banner and a card of four lines and a button that leave one row of
// room above it, the selected row amid the list: each removal with the keys leaves the row
// selected in its place, which takes the keyboard, drawn whole with its ring, and the next key
// removes only that row.
void MainWindowTest::removalsUnderATallCardKeepTheKeyboardRowInSight()
{
    QFETCH(QSize, size);
    QFETCH(bool, byDelete);
    mView->resize(size.isValid() ? size : mView->minimumSize());
    QTRY_COMPARE(mView->size(), size.isValid() ? size : mView->minimumSize());
    showBanner(QSize(728, 90));
    addConvertedClips(16);
    auto *cards = root()->findChild<QQuickItem *>(QStringLiteral("notificationCenter"));
    QTRY_COMPARE(cards->property("count").toInt(), 1);
    removeAllCards();
    QVERIFY(ViewTest::notificationCenter()->showMessage(
        newsMessage(QStringLiteral("First line\nSecond line\nThird line\nFourth line"))));
    const auto unshow = qScopeGuard([] {
        ViewTest::notificationCenter()->closeMessage(QStringLiteral("news"));
    });
    QTRY_COMPARE(cards->property("count").toInt(), 1);
    waitUntilCoversTakeInput();
    auto *mediaList = root()->findChild<QQuickItem *>(QStringLiteral("mediaList"));
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    const int ringedRow = mediaList->property("leastRoom").toInt();
    const auto room = [list] { return list->height() - list->property("bottomMargin").toReal(); };
    // Once the card has taken its place: room for one ringed row, not for two.
    QTRY_VERIFY2(room() >= ringedRow && room() < 2 * ringedRow,
                 qPrintable(QStringLiteral("room %1 above the card").arg(room())));

    // A row amid the list, selected in the room above the card: rows lie before it, out of view.
    for (int i = 0; i < 3; ++i)
        turnWheelOverList(-120);
    const QPoint inRoom(int(sceneRect(list).left()) + 80, int(sceneRect(list).top() + room() / 2));
    int selected = -1;
    for (int i = 0; i < 16 && selected < 0; ++i) {
        if (rowAt(i) && rowAt(i)->isVisible() && sceneRect(rowAt(i)).contains(inRoom))
            selected = i;
    }
    QVERIFY(selected > 0);
    QTest::mouseClick(mView, Qt::LeftButton, Qt::NoModifier, inRoom);
    QTRY_VERIFY(rowMarked(selected));
    tabTo(QStringLiteral("mediaListEntry"));
    QTRY_VERIFY2(focusSeen(), qPrintable(focused()));

    const RemovalWatch removals(mMain->mediaItems(),
                                [this](int row) { return inSight(rowAt(row)); });
    for (int removed = 1; removed <= 3; ++removed) {
        const QString step = QStringLiteral("removal %1: ").arg(removed);
        QObject *shown = items().at(selected).data();
        if (!byDelete) {
            QTest::keyClick(mView, Qt::Key_Tab);
            QCOMPARE(focused(), QStringLiteral("removeButton"));
            QTRY_VERIFY2(focusSeen(), qPrintable(step + focused()));
        }
        QTest::keyClick(mView, byDelete ? Qt::Key_Delete : Qt::Key_Space);
        QTRY_COMPARE(mMain->itemsCount(), 16 - removed);
        const auto left = items();
        QVERIFY2(std::none_of(left.cbegin(), left.cend(),
                              [shown](const auto &item) { return item.data() == shown; }),
                 qPrintable(step + QStringLiteral("another row went")));
        QCOMPARE(removals.seen().size(), removed);
        QVERIFY2(!removals.seen().contains(false), qPrintable(step + QStringLiteral("removed unseen")));
        // The row after it has the keyboard, and stays where the user sees it.
        const auto onNext = [&] {
            QQuickItem *entry = mView->activeFocusItem();
            auto *row = entry && entry->objectName() == QLatin1String("mediaListEntry")
                            ? entry->findChild<QQuickItem *>(QStringLiteral("mediaItemRow"))
                            : nullptr;
            return row && row->property("isCurrentItem").toBool()
                   && row->property("viewModel").value<QObject *>() == items().at(selected).data();
        };
        QTRY_VERIFY2(onNext(), qPrintable(step + focused()));
        QTRY_VERIFY2(focusSeen(), qPrintable(step + QStringLiteral("row at %1 in a list from %2 to %3")
                                             .arg(sceneRect(mView->activeFocusItem()).top())
                                             .arg(sceneRect(list).top())
                                             .arg(sceneRect(list).top() + room())));
    }
}

void MainWindowTest::closingCardHandsTheKeyboardOn_data()
{
    // The card: the finished conversion's (its close and no button), else a message with a
    // button.
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("stop"); // the card's control the keyboard is on
    // How it goes: its time ends, the feed takes it back, a key on the stop, or two newer
    // messages leave it no place.
    QTest::addColumn<QString>("close");
    QTest::newRow("conversion card, its close, time ends") << false << "closeButton" << "time";
    QTest::newRow("message, Read more, taken back") << true << "firstButton" << "taken back";
    QTest::newRow("message, its close, Space") << true << "closeButton" << "Space";
    QTest::newRow("message, Read more, Return") << true << "firstButton" << "Return";
    QTest::newRow("conversion card, its close, two newer cards") << false << "closeButton"
                                                                 << "newer cards";
}

// A card that goes while one of its controls has the keyboard hands it on, as it starts to
// go, to a stop the user sees, with its ring, and the keys go on from there.
void MainWindowTest::closingCardHandsTheKeyboardOn()
{
    QFETCH(bool, message);
    QFETCH(QString, stop);
    QFETCH(QString, close);
    ViewTest::UrlCapture capture(QStringLiteral("https"));
    const auto showMessage = [](const QString &id) {
        Notification::RemoteMessage shown;
        shown.id = id;
        shown.title = QStringLiteral("News");
        shown.content = QStringLiteral("Something new");
        shown.actions << Notification::RemoteMessageAction{
            QStringLiteral("Read more"), QStringLiteral("https://quillsoft.example/news")};
        QVERIFY(ViewTest::notificationCenter()->showMessage(shown));
    };
    addConvertedClips(1);
    auto *cards = root()->findChild<QQuickItem *>(QStringLiteral("notificationCenter"));
    QTRY_COMPARE(cards->property("count").toInt(), 1);
    if (message) {
        removeAllCards();
        showMessage(QStringLiteral("news"));
        QTRY_COMPARE(cards->property("count").toInt(), 1);
    }

    tabTo(stop);
    QTRY_VERIFY2(focusSeen(), qPrintable(focused()));
    QPointer<QQuickItem> card = mView->activeFocusItem();
    while (card && card->objectName() != QLatin1String("notificationDelegate"))
        card = card->parentItem();
    QVERIFY(card);
    if (close == QLatin1String("time"))
        ViewTest::endCardTimers();
    else if (close == QLatin1String("taken back"))
        ViewTest::notificationCenter()->closeMessage(QStringLiteral("news"));
    else if (close == QLatin1String("newer cards"))
        for (const char *id : {"first", "second"})
            showMessage(QString::fromLatin1(id));
    else
        QTest::keyClick(mView, close == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    // No key acts on the going card, from the start of its fade.
    QVERIFY2(!card || !card->isAncestorOf(mView->activeFocusItem()), qPrintable(focused()));
    QTRY_VERIFY(!card || !card->isVisible());
    QTRY_VERIFY2(focusSeen(), qPrintable(QStringLiteral("keyboard on \"%1\"").arg(focused())));
    QVERIFY(!card || !card->isAncestorOf(mView->activeFocusItem()));
    // The keys go on from the stop it was handed to, once newer cards take them.
    waitUntilCoversTakeInput();
    QQuickItem *handed = mView->activeFocusItem();
    QTest::keyClick(mView, Qt::Key_Tab);
    QVERIFY(mView->activeFocusItem() != handed);
    QTRY_VERIFY2(focusSeen(), qPrintable(focused()));
    for (const char *id : {"news", "first", "second"})
        ViewTest::notificationCenter()->closeMessage(QString::fromLatin1(id));
}

struct MainWindowTest::Beneath
{
    QList<QObject *> rows;
    QObject *selected = nullptr;
    QObject *playing = nullptr;
    QStringList outputs;
    QList<QUrl> pages;
    QList<QUrl> folders;
    int fileDialogs = 0;

    bool operator==(const Beneath &other) const
    {
        return rows == other.rows && selected == other.selected && playing == other.playing
            && outputs == other.outputs && pages == other.pages && folders == other.folders
            && fileDialogs == other.fileDialogs;
    }
    [[nodiscard]] QString toString() const
    {
        const auto urls = [](const QList<QUrl> &list) {
            QStringList texts;
            for (const QUrl &url : list)
                texts << url.toString();
            return texts.join(' ');
        };
        return QStringLiteral("%1 rows, selected %2, playing %3, outputs [%4], pages [%5], "
                              "folders [%6], %7 file dialogs")
            .arg(rows.size())
            .arg(rows.indexOf(selected))
            .arg(playing ? rows.indexOf(playing) : -2)
            .arg(outputs.join(' '), urls(pages), urls(folders))
            .arg(fileDialogs);
    }
};

void MainWindowTest::showRowsUnderNewsAndBanner(const QSize &size)
{
    const QSize shown = size.isEmpty() ? (size.isValid() ? mView->size() : mView->minimumSize())
                                       : size;
    mView->resize(shown);
    QTRY_COMPARE(mView->size(), shown);
    showBanner(QSize(468, 60));
    restoreTones(16);
    QTRY_VERIFY(rowAt(2));
    auto *cards = root()->findChild<QQuickItem *>(QStringLiteral("notificationCenter"));
    removeAllCards();
    QVERIFY(ViewTest::notificationCenter()->showMessage(
        newsMessage(QStringLiteral("First line\nSecond line"))));
    QTRY_COMPARE(cards->property("count").toInt(), 1);
    QTRY_VERIFY(findItem(mView, QStringLiteral("firstButton")));
    waitUntilCoversTakeInput();
    // Left of the card, which covers the title's end at the least size once laid out.
    const QRectF title = sceneRect(rowAt(2)->findChild<QQuickItem *>(QStringLiteral("title")));
    QTest::mouseClick(mView, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(title.left()) + 20, int(title.center().y())));
    QTRY_VERIFY(rowMarked(2));
}

void MainWindowTest::restoreTones(int count)
{
    // Restored, not converted: sixteen conversions a row made the tables outlast Qt Test's
    // watchdog under the sanitizers.
    QVector<ViewModel::SavedItem> saved;
    for (int i = 0; i < count; ++i) {
        ViewModel::SavedItem item;
        item.title = QStringLiteral("tone%1").arg(i);
        item.outputPath = QDir(mOutputDir).filePath(item.title + QStringLiteral(".mp3"));
        item.duration = 1000;
        item.quality = QStringLiteral("128 kbps");
        QVERIFY(QFile::copy(kTone, item.outputPath));
        saved << item;
    }
    QVERIFY(ViewModel::ConvertedList::write(saved));
    mMain->loadItems();
    QTRY_COMPARE(mMain->itemsCount(), count);
}

MainWindowTest::Beneath MainWindowTest::beneath(const ViewTest::UrlCapture &pages,
                                                const ViewTest::UrlCapture &folders) const
{
    Beneath state;
    for (const auto &item : items())
        state.rows << item.data();
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    const int current = list->property("currentIndex").toInt();
    state.selected = current >= 0 && current < state.rows.size() ? state.rows.at(current) : nullptr;
    state.playing = mMain->playerViewModel()->property("currentItem").value<QObject *>();
    state.outputs = outputs();
    state.pages = pages.urls;
    state.folders = folders.urls;
    state.fileDialogs = mChooser->captions.size();
    return state;
}

QQuickItem *MainWindowTest::questionButton(const QString &text) const
{
    if (text == QLatin1String("close")) {
        // The question's, not the card's of the same name.
        for (QQuickItem *loader : ViewTest::findItems(mView, QStringLiteral("closeButton"))) {
            if (loader->inherits("QQuickLoader"))
                return loader->property("item").value<QQuickItem *>();
        }
        return nullptr;
    }
    for (QQuickItem *loader : ViewTest::findItems(mView, QStringLiteral("dialogButton"))) {
        auto *button = loader->property("item").value<QQuickItem *>();
        if (button && button->property("text").toString() == text)
            return button;
    }
    return nullptr;
}

bool MainWindowTest::rowDrawnAt(const QPointF &at) const
{
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    if (!sceneRect(list).contains(at))
        return false;
    const QList<QQuickItem *> over = covers();
    if (std::any_of(over.cbegin(), over.cend(),
                    [&at](QQuickItem *cover) { return sceneRect(cover).contains(at); }))
        return false;
    for (int i = 0; i < mMain->itemsCount(); ++i) {
        QQuickItem *row = rowAt(i);
        if (row && row->isVisible() && sceneRect(row).contains(at))
            return true;
    }
    return false;
}

QObject *MainWindowTest::itemDrawnAt(const QPointF &at) const
{
    for (int i = 0; i < mMain->itemsCount(); ++i) {
        QQuickItem *row = rowAt(i);
        if (row && row->isVisible() && sceneRect(row).contains(at))
            return row->property("viewModel").value<QObject *>();
    }
    return nullptr;
}

void MainWindowTest::secondClickRows(std::initializer_list<std::pair<const char *, bool>> controls)
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("gap"); // ms from the first click's release to the second press
    QTest::addColumn<QSize>("size"); // 0x0: the size the window opens with; empty: its least
    // Whether a row is drawn under the pointer once the control has gone.
    QTest::addColumn<bool>("rowBeneath");
    for (const auto &[control, rowBeneath] : controls) {
        for (const auto &[name, size] :
             {std::pair{"default size", QSize(0, 0)}, std::pair{"least size", QSize()}}) {
            for (int gap : {100, 250, 400})
                QTest::addRow("%s, %s, %d ms", control, name, gap)
                    << QString::fromLatin1(control) << gap << size << rowBeneath;
        }
    }
}

void MainWindowTest::secondClickOnCardsAndBannerActsOnNothingBeneath_data()
{
    secondClickRows({{"card close", true}, {"card button", true}, {"banner close", true}});
}

void MainWindowTest::secondClickOnRemoveFileQuestionActsOnNothingBeneath_data()
{
    secondClickRows({{"Shift+Delete question, Remove", true},
                     {"Shift+Delete question, Cancel", true},
                     {"Shift+Delete question, close", true}});
}

void MainWindowTest::secondClickOnRemoveAllQuestionActsOnNothingBeneath_data()
{
    // Its removing answers leave the list empty.
    secondClickRows({{"Remove All question, Remove", false},
                     {"Remove All question, Delete Files", false},
                     {"Remove All question, Cancel", true},
                     {"Remove All question, close", true}});
}

void MainWindowTest::secondClickOnMenusAndPreferencesActsOnNothingBeneath_data()
{
    secondClickRows({{"row menu, Show in Folder", true},
                     // Under the question it asks.
                     {"Edit menu, Remove All", true},
                     // Over the tool bar.
                     {"Tools menu, Preferences", false},
                     {"Preferences, close", false}});
}

// A double click on a control that takes away what it stands on (a card, the banner, a
// question, a menu, Preferences) does what one click does; its second click selects, plays,
// removes or opens nothing of what then lies under the pointer: rows and their buttons, the
// empty list's Add Video, a question's fade.
void MainWindowTest::secondClickActsOnNothingBeneath()
{
    QFETCH(QString, control);
    QFETCH(int, gap);
    QFETCH(QSize, size);
    QFETCH(bool, rowBeneath);
    ViewTest::UrlCapture pages(QStringLiteral("https"));
    ViewTest::UrlCapture folders(QStringLiteral("file"));
    showRowsUnderNewsAndBanner(size);
    const auto cards = [this] {
        return root()
            ->findChild<QQuickItem *>(QStringLiteral("notificationCenter"))
            ->property("count")
            .toInt();
    };
    // Rows, not the card, under the other controls.
    if (!control.startsWith(QLatin1String("card"))) {
        ViewTest::notificationCenter()->closeMessage(QStringLiteral("news"));
        QVERIFY(QTest::qWaitFor([&cards] { return cards() == 0; }, kEventTimeout));
    }
    auto *banner = root()->findChild<QQuickItem *>(QStringLiteral("banner"));
    auto *modalHost = root()->findChild<QQuickItem *>(QStringLiteral("modalHost"));
    const auto openMenu = [this](int index) {
        QQuickItem *menuBar = findItem(mView, QStringLiteral("menuBar"));
        QQuickItem *title = nullptr;
        QMetaObject::invokeMethod(menuBar, "itemAt", Q_RETURN_ARG(QQuickItem *, title),
                                  Q_ARG(int, index));
        click(title);
    };

    // Open what the control stands on, and tell what its one click does.
    QQuickItem *target = nullptr;
    std::function<bool()> clickDone;
    std::function<void(Beneath &)> clickChanges = [](Beneath &) {};
    if (control.startsWith(QLatin1String("card"))) {
        target = findItem(mView,
                          control == QLatin1String("card close") ? "closeButton" : "firstButton");
        clickDone = [&] { return cards() == 0; };
        if (control == QLatin1String("card button"))
            clickChanges = [](Beneath &state) {
                state.pages << QUrl(QStringLiteral("https://quillsoft.example/news"));
            };
    } else if (control == QLatin1String("banner close")) {
        target = findItem(mView, QStringLiteral("advertisementClose"));
        clickDone = [&] { return !banner->isVisible(); };
    } else if (control.contains(QLatin1String("question"))) {
        if (control.startsWith(QLatin1String("Shift+Delete")))
            QTest::keyClick(mView, Qt::Key_Delete, Qt::ShiftModifier);
        else
            QMetaObject::invokeMethod(root()
                                          ->findChild<QObject *>(QStringLiteral("mediaList"))
                                          ->property("clearItemsAction")
                                          .value<QObject *>(),
                                      "trigger");
        QTRY_VERIFY(!openQuestion(mView).title.isEmpty());
        const QString button = control.section(QLatin1String(", "), 1);
        target = questionButton(button);
        clickDone = [this] { return openQuestion(mView).title.isEmpty(); };
        if (control == QLatin1String("Shift+Delete question, Remove"))
            clickChanges = [](Beneath &state) {
                // The next row takes the selected one's place.
                const int at = state.rows.indexOf(state.selected);
                state.rows.removeAt(at);
                state.outputs.removeAt(state.outputs.indexOf(
                    QFileInfo(qobject_cast<MediaItem *>(state.selected)->outputPath()).fileName()));
                state.selected = state.rows.at(at);
            };
        else if (control == QLatin1String("Remove All question, Remove"))
            clickChanges = [](Beneath &state) {
                state.rows.clear();
                state.selected = nullptr;
            };
        else if (control == QLatin1String("Remove All question, Delete Files"))
            clickChanges = [](Beneath &state) {
                state.rows.clear();
                state.selected = nullptr;
                state.outputs.clear();
            };
    } else if (control == QLatin1String("row menu, Show in Folder")) {
        // On a row below the selected one: the menu lies over other rows.
        const QRectF row = sceneRect(rowAt(3));
        QTest::mouseClick(mView, Qt::RightButton, Qt::NoModifier,
                          QPoint(int(row.left()) + 100, int(row.center().y())));
        auto *menu = rowAt(3)->findChild<QObject *>(QStringLiteral("itemContextMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        for (QQuickItem *entry : menu->findChildren<QQuickItem *>()) {
            if (entry->property("text").toString() == QLatin1String("Show in Folder")
                && entry->isVisible())
                target = entry;
        }
        // The closed menu goes.
        clickDone = [menu = QPointer<QObject>(menu)] {
            return !menu || !menu->property("visible").toBool();
        };
        clickChanges = [this](Beneath &state) { state.folders << QUrl::fromLocalFile(mOutputDir); };
    } else if (control == QLatin1String("Edit menu, Remove All")) {
        openMenu(1);
        QTRY_VERIFY(findItem(mView, QStringLiteral("removeAllEntry")));
        target = findItem(mView, QStringLiteral("removeAllEntry"));
        // The question it asks stays to be answered.
        clickDone = [this] { return !openQuestion(mView).title.isEmpty(); };
    } else if (control == QLatin1String("Tools menu, Preferences")) {
        openMenu(2);
        QTRY_VERIFY(findItem(mView, QStringLiteral("preferencesEntry")));
        target = findItem(mView, QStringLiteral("preferencesEntry"));
        clickDone = [modalHost] { return modalHost->property("opened").toBool(); };
    } else if (control == QLatin1String("Preferences, close")) {
        QMetaObject::invokeMethod(root(), "showPreferences");
        QTRY_VERIFY(modalHost->property("opened").toBool());
        QTRY_VERIFY(findItem(mView, QStringLiteral("windowCloseButton")));
        target = findItem(mView, QStringLiteral("windowCloseButton"));
        clickDone = [this] { return !ViewTest::findItem(mView, QStringLiteral("preferences")); };
    }
    QVERIFY2(target, qPrintable(control));
    // Wait for the opening animations to end: the control stands where it is drawn.
    QVERIFY2(waitUntilStill(target), qPrintable(control));
    const Beneath before = beneath(pages, folders);
    Beneath expected = before;
    clickChanges(expected);

    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    {
        RealPointer pointer;
        pointer.moveTo(mView, at);
        pointer.click(mView, at);
        pointer.pause(gap);
        pointer.click(mView, at);
    }
    const auto shown = [&] {
        return QStringLiteral("\n   got %1\nexpected %2")
            .arg(beneath(pages, folders).toString(), expected.toString());
    };
    // What the one click does, done: a removal's file deleted, a page or folder handed over.
    const auto clicked = [&] {
        const Beneath now = beneath(pages, folders);
        return clickDone() && now.rows == expected.rows && now.outputs == expected.outputs
            && now.pages == expected.pages && now.folders == expected.folders;
    };
    QVERIFY2(QTest::qWaitFor(clicked, kEventTimeout), qPrintable(control + shown()));
    // And nothing more: the second click's press selects and its double click plays at once.
    QTest::qWait(300);
    QVERIFY2(beneath(pages, folders) == expected, qPrintable(shown()));
    // The second click had something to act on.
    QCOMPARE(rowDrawnAt(at), rowBeneath);
    if (control == QLatin1String("Edit menu, Remove All")) {
        QVERIFY(answer(mView, QStringLiteral("Cancel")));
        QTRY_VERIFY(openQuestion(mView).title.isEmpty());
    }
    if (modalHost->property("opened").toBool())
        QMetaObject::invokeMethod(modalHost, "closeDialog");
    // Until its closing has run and unloaded the view: Qt Quick's popup leaks when the
    // window goes while it closes.
    QVERIFY(QTest::qWaitFor(
        [this, modalHost] {
            return !modalHost->property("opened").toBool()
                && !ViewTest::findItem(mView, QStringLiteral("preferences"));
        },
        kEventTimeout));
    ViewTest::notificationCenter()->closeMessage(QStringLiteral("news"));
}

void MainWindowTest::doubleClickedRowPlays_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<QSize>("size");
    for (const auto &[name, size] :
         {std::pair{"default size", QSize(0, 0)}, std::pair{"least size", QSize()}}) {
        for (int gap : {100, 250})
            QTest::addRow("%s, %d ms", name, gap) << gap << size;
    }
}

// A double click on a row, where the pointer meets no cover, plays it; a double click on a
// card's close just before changes nothing of that.
void MainWindowTest::doubleClickedRowPlays()
{
#ifdef SONVEX_TSAN
    QSKIP("plays sound through PortAudio"); // as playingRowOutOfViewIsSelected
#endif
    QFETCH(int, gap);
    QFETCH(QSize, size);
    showRowsUnderNewsAndBanner(size);
    QQuickItem *close = findItem(mView, QStringLiteral("closeButton"));
    QVERIFY(close);
    QVERIFY(waitUntilStill(close));
    QObject *player = mMain->playerViewModel();
    // The rows as they start to play: a short clip ends soon, and the player goes on.
    QList<QObject *> taken;
    QList<QMetaObject::Connection> watches;
    for (const auto &item : items())
        watches << QObject::connect(item.data(), &MediaItem::stateChanged,
                                    [&taken, row = item.data()] {
                                        if (row->state() == MediaItem::PlayerPlayState)
                                            taken << row;
                                    });
    const auto unwatch = qScopeGuard([&watches] {
        for (const auto &watch : watches)
            QObject::disconnect(watch);
    });
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    const int selected = list->property("currentIndex").toInt();
    RealPointer pointer;
    const QPointF onClose = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    pointer.moveTo(mView, onClose);
    pointer.click(mView, onClose);
    pointer.pause(gap);
    pointer.click(mView, onClose);
    QVERIFY(QTest::qWaitFor([this] { return !findItem(mView, QStringLiteral("notification")); },
                            kEventTimeout));
    // The first row in sight but the selected one, once the card has gone and the list has
    // laid out its rows again.
    pointer.pause(600);
    int row = 0;
    while (row < 16 && (row == selected || !inSight(rowAt(row))))
        ++row;
    QVERIFY(row < 16);
    // The card's double click played nothing.
    QVERIFY(taken.isEmpty());
    QVERIFY(waitUntilStill(rowAt(row)));
    const QRectF drawn = sceneRect(rowAt(row));
    const QPointF onRow(drawn.left() + 100, drawn.center().y());
    pointer.moveTo(mView, onRow);
    pointer.click(mView, onRow);
    pointer.pause(gap);
    pointer.click(mView, onRow);
    // It plays from its double click (and the player goes on from there: ALSA's null device
    // takes the sound at once).
    QVERIFY(QTest::qWaitFor([&taken] { return !taken.isEmpty(); }, kEventTimeout));
    QCOMPARE(taken.first(), items().at(row).data());
    QVERIFY(QMetaObject::invokeMethod(player->property("player").value<QObject *>(), "pause"));
}

void MainWindowTest::listStaysUnderARestingPointer_data()
{
    QTest::addColumn<QSize>("size"); // 0x0: the size the window opens with; empty: its least
    // How the row the list selects, out of view once the list is scrolled to its top, came to
    // be selected: played with its own button (which then has the keyboard) and paused; played
    // while out of view, as the player's going on to it plays it, and paused; or clicked.
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("change");
    for (const auto &[name, size] :
         {std::pair{"default size", QSize(0, 0)}, std::pair{"least size", QSize()}}) {
        for (const char *selection : {"played with its button", "played out of view", "clicked"}) {
            for (const char *change : {"conversion ends", "conversion pauses",
                                       "card comes and goes", "list's top comes down"}) {
                QTest::addRow("%s, %s, %s", name, selection, change)
                    << size << QString::fromLatin1(selection) << QString::fromLatin1(change);
            }
        }
    }
}

// The list moves for what the user does, or for the player going on to another row; never
// for a conversion that ends, a row whose state changes, or a card that comes or goes, with
// the selected row wherever the user scrolled away from.
void MainWindowTest::listStaysUnderARestingPointer()
{
    QFETCH(QSize, size);
    QFETCH(QString, selection);
    QFETCH(QString, change);
#ifdef SONVEX_TSAN
    if (selection.startsWith(QLatin1String("played")))
        QSKIP("plays sound through PortAudio"); // as playingRowOutOfViewIsSelected
#endif
    const QSize shown = size.isEmpty() ? (size.isValid() ? mView->size() : mView->minimumSize())
                                       : size;
    mView->resize(shown);
    QTRY_COMPARE(mView->size(), shown);
    restoreTones(15);
    removeAllCards();
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    auto *cards = root()->findChild<QQuickItem *>(QStringLiteral("notificationCenter"));
    const auto cardCount = [cards] { return cards->property("count").toInt(); };

    // A long video whose conversion is held paused from its start until the change.
    QSharedPointer<MediaItem> converted;
    QList<MediaItem::State> conversionStates;
    bool holdConversion = true;
    QObject watcher;
    connect(mMain->mediaItems(), &QAbstractItemModel::rowsInserted, &watcher, [&] {
        if (converted)
            return;
        converted = items().first();
        connect(converted.data(), &MediaItem::stateChanged, &watcher, [&] {
            conversionStates << converted->state();
            if (holdConversion && converted->state() == MediaItem::ConvertState)
                converted->pauseConverter();
        });
    });
    addThroughButton({kLongClip});
    QVERIFY(QTest::qWaitFor(
        [&] { return converted && converted->state() == MediaItem::PauseState; }, kConvertTimeout));

    const int selected = mMain->itemsCount() - 2;
    const QSharedPointer<MediaItem> selectedItem = items().at(selected);
    // The null device takes the sound at once: the row is paused as it starts.
    connect(selectedItem.data(), &MediaItem::stateChanged, &watcher, [&selectedItem] {
        if (selectedItem->state() == MediaItem::PlayerPlayState)
            selectedItem->pause();
    });
    if (selection != QLatin1String("played out of view")) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(rowAt(selected) && rowInView(selected));
    }
    if (selection == QLatin1String("played with its button")) {
        QQuickItem *play = rowAt(selected)->findChild<QQuickItem *>(QStringLiteral("stateButton"));
        QVERIFY(play);
        click(play);
    } else if (selection == QLatin1String("played out of view")) {
        QVERIFY(!rowInView(selected));
        selectedItem->play();
    } else {
        click(rowAt(selected)->findChild<QQuickItem *>(QStringLiteral("title")));
    }
    if (selection.startsWith(QLatin1String("played"))) {
        QVERIFY(QTest::qWaitFor(
            [&] { return selectedItem->state() == MediaItem::PlayerPauseState; }, kEventTimeout));
    }
    QTRY_COMPARE(list->property("currentIndex").toInt(), selected);

    // Back to the top with the wheel, away from the selected row.
    for (int i = 0; i < 40; ++i)
        turnWheelOverList(120);
    QTRY_VERIFY(rowAt(2));
    QVERIFY(waitUntilStill(rowAt(2)));
    QVERIFY(!rowInView(selected));

    // The pointer rests on the third row's title.
    const QRectF third = sceneRect(rowAt(2));
    const QPointF at(third.left() + 100, third.center().y());
    RealPointer pointer;
    pointer.moveTo(mView, at);
    const double contentY = list->property("contentY").toDouble();
    QObject *const beneath = itemDrawnAt(at);
    QVERIFY(beneath);
    // Once the window has drawn a frame since, the list laid out again, and it has kept still
    // for 300 ms.
    const auto settled = [&] {
        int frames = 0;
        QObject counter;
        connect(mView, &QQuickWindow::frameSwapped, &counter, [&frames] { ++frames; });
        mView->update();
        double last = list->property("contentY").toDouble();
        QElapsedTimer since;
        since.start();
        return QTest::qWaitFor(
            [&] {
                const double now = list->property("contentY").toDouble();
                if (now != last) {
                    last = now;
                    since.start();
                }
                return frames > 0 && since.elapsed() >= 300;
            },
            kEventTimeout);
    };
    const auto unmoved = [&](const char *when) {
        if (!settled())
            return QStringLiteral("the list kept moving %1").arg(QLatin1String(when));
        const double nowY = list->property("contentY").toDouble();
        QObject *const now = itemDrawnAt(at);
        if (nowY == contentY && now == beneath)
            return QString();
        return QStringLiteral("%1: contentY %2 (was %3), under the pointer %4 (was %5)")
            .arg(QLatin1String(when))
            .arg(nowY)
            .arg(contentY)
            .arg(now ? now->property("title").toString() : QStringLiteral("nothing"),
                 beneath->property("title").toString());
    };

    if (change == QLatin1String("conversion ends")) {
        holdConversion = false;
        converted->resumeConverter();
        QVERIFY(QTest::qWaitFor([&] { return converted->state() == MediaItem::DoneState; },
                                kConvertTimeout));
        // With its card.
        QVERIFY(QTest::qWaitFor([&] { return cardCount() == 1; }, kEventTimeout));
        const QString moved = unmoved("once the conversion had ended");
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
    } else if (change == QLatin1String("conversion pauses")) {
        conversionStates.clear();
        converted->resumeConverter();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return conversionStates
                    == QList<MediaItem::State>{MediaItem::ConvertState, MediaItem::PauseState};
            },
            kConvertTimeout));
        const QString moved = unmoved("once the conversion had paused again");
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
    } else if (change == QLatin1String("list's top comes down")) {
        // Something above the list takes height: the list is shorter, and its rows move down
        // with its top, but it scrolls no more than that.
        auto *mediaList = root()->findChild<QQuickItem *>(QStringLiteral("mediaList"));
        const double height = list->height();
        QVERIFY(QQmlProperty::write(mediaList, QStringLiteral("anchors.topMargin"), 80));
        QTRY_COMPARE(list->height(), height - 80);
        QVERIFY(settled());
        QCOMPARE(list->property("contentY").toDouble(), contentY);
    } else {
        QVERIFY(ViewTest::notificationCenter()->showMessage(
            newsMessage(QStringLiteral("First line\nSecond line"))));
        QVERIFY(QTest::qWaitFor([&] { return cardCount() == 1; }, kEventTimeout));
        QString moved = unmoved("once the card had come");
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
        ViewTest::notificationCenter()->closeMessage(QStringLiteral("news"));
        QVERIFY(QTest::qWaitFor([&] { return cardCount() == 0; }, kEventTimeout));
        moved = unmoved("once the card had gone");
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
    }
    QCOMPARE(list->property("currentIndex").toInt(), selected);
}

void MainWindowTest::cameByItselfTakesNothingForItsFirstMoment_data()
{
    QTest::addColumn<QString>("what"); // "card" or "banner"
    QTest::addColumn<QString>("input"); // "double click", "click" or "Return"
    QTest::addColumn<int>("at"); // ms after it shows; -1: once its moment is over
    for (const char *what : {"card", "banner"}) {
        for (const char *input : {"double click", "Return"}) {
            for (int at : {0, 100, 300, 700})
                QTest::addRow("%s, a %s at %d ms", what, input, at) << what << input << at;
        }
        QTest::addRow("%s, a click after its moment", what) << what << "click" << -1;
        QTest::addRow("%s, a Return after its moment", what) << what << "Return" << -1;
    }
}

// A card or a banner that comes by itself over the rows, where the pointer rests, takes no click
// for its first moment, and neither does what lies beneath: no page opens, the card stays, no
// row is selected or plays. After the moment a click on it acts. The keyboard is on the tool
// bar's Preferences, which neither covers: a Return opens it at any time.
void MainWindowTest::cameByItselfTakesNothingForItsFirstMoment()
{
    QFETCH(QString, what);
    QFETCH(QString, input);
    QFETCH(int, at);
    restoreTones(15);
    removeAllCards();
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    auto *banner = root()->findChild<QQuickItem *>(QStringLiteral("banner"));
    QTRY_VERIFY(rowAt(0));
    QQuickItem *preferences = findItem(mView, QStringLiteral("preferencesButton"));
    QVERIFY(preferences);
    preferences->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(preferences->hasActiveFocus());
    auto *modalHost = findItem(mView, QStringLiteral("modalHost"));
    const int selected = list->property("currentIndex").toInt();
    QList<QObject *> played;
    QObject watcher;
    recordPlayedRows(watcher, played);
    ViewTest::UrlCapture pages(QStringLiteral("https"));

    // The moment is timed from the hold, as the guard times it.
    QElapsedTimer shown;
    QQuickItem *cover = nullptr;
    const auto findCover = [&] {
        return what == QLatin1String("card") ? findItem(mView, QStringLiteral("notification"))
                                               : banner;
    };
    connect(Gui::ArrivalGuard::install(), &Gui::ArrivalGuard::holdsChanged, &watcher, [&] {
        QQuickItem *item = findCover();
        if (!shown.isValid() && item && Gui::ArrivalGuard::isHeld(item))
            shown.start();
    });
    QQuickItem *target = nullptr;
    if (what == QLatin1String("card")) {
        QVERIFY(ViewTest::notificationCenter()->showMessage(
            newsMessage(QStringLiteral("Something new"))));
        QTRY_VERIFY((cover = findCover()));
        target = cover->findChild<QQuickItem *>(QStringLiteral("firstButton"));
    } else {
        AppUtils::Qml::AdReceiver *receiver = mMain->adReceiver();
        receiver->setAdvertisementEnabled(true);
        receiver->onAdvertisementReceived(
            ViewTest::springAd(QSize(468, 60), QColor(QStringLiteral("#9C72DA"))));
        QTRY_VERIFY(banner->isVisible());
        cover = banner;
        target = banner->findChild<QQuickItem *>(QStringLiteral("banner"));
    }
    QVERIFY(shown.isValid());
    QVERIFY(target);
    // Once laid out, over the rows.
    QTRY_VERIFY(target->width() > 0 && target->height() > 0);
    const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    RealPointer pointer;
    pointer.moveTo(mView, point);

    if (at >= 0) {
        pointer.pause(int(std::max<qint64>(0, at - shown.elapsed())));
        // A row that should find it held is no test once a loaded machine has let the second go.
        QVERIFY2(shown.elapsed() < 900, qPrintable(QString::number(shown.elapsed())));
    } else {
        // As a user can: once it takes input, however late its first frame came.
        QVERIFY(QTest::qWaitFor([&] { return !Gui::ArrivalGuard::isHeld(cover); }, kEventTimeout));
        pointer.pauseUntil(PointerTesting::clockNow());
    }
    if (input == QLatin1String("Return")) {
        QTest::keyClick(mView, Qt::Key_Return);
    } else {
        pointer.click(mView, point);
        if (input == QLatin1String("double click")) {
            pointer.pause(100);
            pointer.click(mView, point);
        }
    }
    // Time for anything a late event would start.
    pointer.pause(300);

    const bool clickedAfter = at < 0 && input == QLatin1String("click");
    const bool returned = input == QLatin1String("Return");
    QCOMPARE(pages.urls.size(), clickedAfter ? 1 : 0);
    // A Return let through opens Preferences, however long a loaded machine takes to.
    if (returned)
        QVERIFY(QTest::qWaitFor([&] { return modalHost->property("opened").toBool(); },
                                kEventTimeout));
    const bool preferencesOpened = modalHost->property("opened").toBool();
    if (preferencesOpened) {
        QMetaObject::invokeMethod(modalHost, "closeDialog");
        QTRY_VERIFY(!findItem(mView, QStringLiteral("preferences")));
    }
    QCOMPARE(preferencesOpened, returned);
    QCOMPARE(played.size(), 0);
    QCOMPARE(list->property("currentIndex").toInt(), selected);
    if (!clickedAfter && what == QLatin1String("card"))
        QVERIFY(findCover());
    QVERIFY(banner->isVisible() || what == QLatin1String("card"));
}

void MainWindowTest::shownCardMovedUnderTheRestingPointerTakesNothing_data()
{
    // "a newer card", "the banner", "another card closing", "the banner going"
    QTest::addColumn<QString>("by");
    QTest::addColumn<int>("at"); // ms after it got under the pointer; -1: once its moment is over
    QTest::addColumn<bool>("least"); // at the window's least size, else as it starts
    // What the hand did in the half second before: "rests", "jitters 1 px", "types a search",
    // "glides onto the row".
    QTest::addColumn<QString>("hand");

    for (const bool least : {false, true}) {
        const char *size = least ? "least size" : "starting size";
        for (const char *by :
             {"a newer card", "the banner", "another card closing", "the banner going"}) {
            for (int at : {0, 300, 700}) {
                QTest::addRow("%s, moved by %s, a double click at %d ms", size, by, at)
                    << by << at << least << "rests";
            }
            QTest::addRow("%s, moved by %s, a click after its moment", size, by)
                << by << -1 << least << "rests";
        }
    }
    for (const char *hand : {"jitters 1 px", "types a search", "glides onto the row"}) {
        for (const char *by : {"a newer card", "the banner"}) {
            for (int at : {0, 300, 700}) {
                QTest::addRow("starting size, moved by %s as the hand %s, a double click at %d ms",
                              by, hand, at)
                    << by << at << false << hand;
            }
        }
    }
}

// The news card, shown and taking input, slides by itself under the pointer on a row (a newer
// card comes below it, the banner comes under the cards or goes from under them as a feed's
// answer brings an advertisement with no picture, or a newer card closes), whether the
// hand rests or has just moved the pointer or typed: its Read more takes no click or double
// click for its first moment there, and neither does the row beneath. After the moment a click
// opens the page.
void MainWindowTest::shownCardMovedUnderTheRestingPointerTakesNothing()
{
    QFETCH(QString, by);
    QFETCH(int, at);
    QFETCH(bool, least);
    QFETCH(QString, hand);
    const QSize size = least ? mView->minimumSize() : QSize(700, 750);
    mView->resize(size);
    QTRY_COMPARE(mView->size(), size);
    restoreTones(15);
    removeAllCards();
    auto *banner = root()->findChild<QQuickItem *>(QStringLiteral("banner"));
    QVERIFY(!banner->isVisible());
    QVERIFY(ViewTest::notificationCenter()->showMessage(newsMessage(QStringLiteral("Something new"))));
    QQuickItem *news = nullptr;
    QTRY_VERIFY((news = findItem(mView, QStringLiteral("notification"))));
    QQuickItem *button = news->findChild<QQuickItem *>(QStringLiteral("firstButton"));
    QVERIFY(button);
    const auto buttonAt = [&] { return sceneRect(button).center(); };
    // Each time a new one: the centre takes a message once.
    static int newerShown = 0;
    QString newerId;
    const auto newer = [&newerId] {
        Notification::ViewModel::UserNotificationInfo info;
        info.type = Notification::NotificationType::Done;
        info.title = QStringLiteral("Conversion is completed");
        info.pin = true;
        newerId = QStringLiteral("done%1").arg(++newerShown);
        ViewTest::notificationCenter()->showNotification(std::move(info), newerId);
    };
    const auto settledAt = [&] {
        QTest::qWaitFor([&] {
            const QList<QQuickItem *> shown = covers();
            return std::none_of(shown.cbegin(), shown.cend(),
                                [](QQuickItem *cover) { return Gui::ArrivalGuard::isHeld(cover); });
        }, kEventTimeout);
        // Still once its slide, which may wait for another card's fade, is over.
        QPointF last = buttonAt();
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(400);
            const QPointF now = buttonAt();
            if (now == std::exchange(last, now))
                break;
        }
        return last;
    };
    const QPointF alone = settledAt();
    // Where the card's button goes, and where the pointer waits for it.
    QPointF point;
    if (by == QLatin1String("the banner")) {
        showBanner(QSize(468, 60));
        point = settledAt();
        click(findItem(mView, QStringLiteral("advertisementClose")));
        QTRY_VERIFY(!banner->isVisible());
    } else if (by == QLatin1String("the banner going")) {
        // A picture that ends left of where the button falls to: it lands where the banner
        // never was, on what its going does not change.
        const qreal ends = alone.x() - button->width() / 2 - 8;
        showBanner(QSize(int(2 * (ends - mView->width() / 2.0)) - 16, 60));
        point = alone;
        QVERIFY(!sceneRect(banner).contains(point));
    } else {
        newer();
        point = settledAt();
        if (by == QLatin1String("a newer card")) {
            ViewTest::notificationCenter()->closeMessage(newerId);
            QTRY_COMPARE(ViewTest::findItems(mView, QStringLiteral("notification")).size(), 1);
        } else {
            point = alone;
        }
    }
    QVERIFY2(point != settledAt(), "the card does not move");

    QList<QObject *> played;
    QObject watcher;
    recordPlayedRows(watcher, played);
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    const int selected = list->property("currentIndex").toInt();
    ViewTest::UrlCapture pages(QStringLiteral("https"));
    RealPointer pointer;
    const bool glides = hand == QLatin1String("glides onto the row");
    pointer.moveTo(mView, point - QPointF(glides ? 100 : 20, 0));
    if (!glides)
        pointer.moveTo(mView, point);
    // At rest, long past what the move itself may bring under it.
    pointer.pause(1000);
    // Then, within the half second before the push, what the hand does.
    if (glides) {
        for (int step = 4; step >= 0; --step) {
            pointer.pause(16);
            pointer.moveTo(mView, point - QPointF(20 * step, 0));
        }
    } else if (hand == QLatin1String("jitters 1 px")) {
        point += QPointF(1, 0);
        pointer.moveTo(mView, point);
    } else if (hand == QLatin1String("types a search")) {
        root()->findChild<QQuickItem *>(QStringLiteral("toolBar"))->forceActiveFocus();
        QTest::keyClick(mView, 't');
        QTRY_VERIFY(findItem(mView, QStringLiteral("searchBox")));
        // Every row's title has it: the list stays as it is.
        for (const char key : {'o', 'n', 'e'}) {
            pointer.pause(60);
            QTest::keyClick(mView, key);
        }
    }
    // When a frame first draws the button under the pointer, on the events' clock.
    qint64 came = -1;
    connect(mView, &QQuickWindow::afterAnimating, &watcher, [&] {
        if (came < 0 && sceneRect(button).contains(point))
            came = PointerTesting::clockNow();
    });
    bool wasHeld = false;
    bool heldOver = false;
    // Read more closes the card: what the pointer then rests on is held in its turn.
    const QPointer<QQuickItem> watchedButton(button);
    connect(Gui::ArrivalGuard::install(), &Gui::ArrivalGuard::holdsChanged, &watcher, [&] {
        if (!watchedButton)
            return;
        const bool held = Gui::ArrivalGuard::isHeld(watchedButton);
        wasHeld = wasHeld || held;
        heldOver = heldOver || (wasHeld && !held);
    });
    if (by == QLatin1String("the banner")) {
        showBanner(QSize(468, 60));
    } else if (by == QLatin1String("the banner going")) {
        Feedback::Ad textOnly = ViewTest::springAd(QSize(468, 60), QColor(QStringLiteral("#9C72DA")));
        textOnly.banner = QPixmap();
        mMain->adReceiver()->onAdvertisementReceived(textOnly);
        QVERIFY(!banner->isVisible());
    } else if (by == QLatin1String("a newer card")) {
        newer();
    } else {
        ViewTest::notificationCenter()->closeMessage(newerId);
    }
    QVERIFY(QTest::qWaitFor([&] { return came >= 0; }, kEventTimeout));
    // The closing card goes once its fade is over.
    const int cardsShown = by == QLatin1String("a newer card") ? 2 : 1;
    QTRY_COMPARE(ViewTest::findItems(mView, QStringLiteral("notification")).size(), cardsShown);

    QVERIFY(clickInItsMomentOrAfter(pointer, mView, point, came, at, heldOver));
    QCOMPARE(pages.urls.size(), at < 0 ? 1 : 0);
    QCOMPARE(played.size(), 0);
    QCOMPARE(list->property("currentIndex").toInt(), selected);
    // Read more closes the message once it acts.
    QTRY_COMPARE(ViewTest::findItems(mView, QStringLiteral("notification")).size(),
                 cardsShown - (at < 0 ? 1 : 0));
}

void MainWindowTest::typedCharactersArriveWhileCardsAndBannerCome_data()
{
    QTest::addColumn<QString>("field"); // "search box" or "output folder"
    QTest::addColumn<QString>("what"); // "card" or "banner"

    for (const char *field : {"search box", "output folder"}) {
        for (const char *what : {"card", "banner"})
            QTest::addRow("%s, while a %s comes", field, what) << field << what;
    }
}

// A user typing into the search box or Preferences' folder field while a card or the banner
// comes loses no character: the keys were aimed at the field, which nothing that came covers.
void MainWindowTest::typedCharactersArriveWhileCardsAndBannerCome()
{
    QFETCH(QString, field);
    QFETCH(QString, what);
    restoreTones(3);
    removeAllCards();
    QQuickItem *input = nullptr;
    QString typed;
    if (field == QLatin1String("search box")) {
        root()->findChild<QQuickItem *>(QStringLiteral("toolBar"))->forceActiveFocus();
        QTest::keyClick(mView, 't');
        QTRY_VERIFY((input = findItem(mView, QStringLiteral("searchBox"))));
        typed = QStringLiteral("t");
    } else {
        click(findItem(mView, QStringLiteral("preferencesButton")));
        QTRY_VERIFY(findItem(mView, QStringLiteral("modalHost"))->property("opened").toBool());
        input = findItem(mView, QStringLiteral("outputFolder"))->findChild<QQuickItem *>(QStringLiteral("field"));
        QVERIFY(input);
        click(input);
        QTest::keyClick(mView, Qt::Key_A, Qt::ControlModifier);
    }
    QVERIFY(input->hasActiveFocus());
    ViewTest::UrlCapture pages(QStringLiteral("https"));

    if (what == QLatin1String("card")) {
        QVERIFY(ViewTest::notificationCenter()->showMessage(newsMessage(QStringLiteral("Something new"))));
    } else {
        AppUtils::Qml::AdReceiver *receiver = mMain->adReceiver();
        receiver->setAdvertisementEnabled(true);
        receiver->onAdvertisementReceived(
            ViewTest::springAd(QSize(468, 60), QColor(QStringLiteral("#9C72DA"))));
    }
    // A steady typist through the moment of what came, and on for a few keys once it takes
    // input.
    const auto cover = [&]() -> QQuickItem * {
        return what == QLatin1String("card")
            ? findItem(mView, QStringLiteral("notification"))
            : root()->findChild<QQuickItem *>(QStringLiteral("banner"));
    };
    bool held = false;
    int keysAfter = 0;
    QElapsedTimer typing;
    typing.start();
    for (int i = 0; keysAfter < 5 && typing.elapsed() < kEventTimeout; ++i) {
        const char key = char('a' + i % 26);
        QTest::keyClick(mView, key);
        typed += QLatin1Char(key);
        QTest::qWait(60);
        const bool heldNow = cover() && Gui::ArrivalGuard::isHeld(cover());
        held = held || heldNow;
        if (held && !heldNow)
            ++keysAfter;
    }
    QCOMPARE(keysAfter, 5);
    QCOMPARE(input->property("text").toString(), typed);
    QCOMPARE(pages.urls.size(), 0);
    if (field != QLatin1String("search box")) {
        QMetaObject::invokeMethod(findItem(mView, QStringLiteral("modalHost")), "closeDialog");
        QTRY_VERIFY(!findItem(mView, QStringLiteral("preferences")));
    }
}

void MainWindowTest::conversionEndingUnderTheRestingPointerPlaysNothing_data()
{
    QTest::addColumn<bool>("least"); // at the window's least size, else as it starts
    QTest::addColumn<int>("at"); // ms after the control turned; -1: once its moment is over

    for (const bool least : {false, true}) {
        const char *size = least ? "least size" : "starting size";
        for (int at : {0, 300, 700})
            QTest::addRow("%s, a double click at %d ms", size, at) << least << at;
        QTest::addRow("%s, a click after its moment", size) << least << -1;
    }
}

// A conversion ends under the pointer resting on its row's control: the control turns from its
// cross, which pauses, to play as the conversion's card comes. A click or double click aimed at
// the cross in the control's first moment plays nothing and selects nothing; once the moment
// is over a click plays.
void MainWindowTest::conversionEndingUnderTheRestingPointerPlaysNothing()
{
    QFETCH(bool, least);
    QFETCH(int, at);
    const QSize size = least ? mView->minimumSize() : QSize(700, 750);
    mView->resize(size);
    QTRY_COMPARE(mView->size(), size);
    removeAllCards();
    // Held paused until the pointer rests on its control, then let go by itself.
    addThroughButton({ViewTest::copyClip(kLongClip, mDir->path(), QStringLiteral("clip.mp4"))});
    QTRY_VERIFY_WITH_TIMEOUT(items().size() == 1 && items().first()->state() == MediaItem::ConvertState,
                             kConvertTimeout);
    const QSharedPointer<MediaItem> converted = items().first();
    converted->pauseConverter();
    QVERIFY(QTest::qWaitFor([&] { return converted->state() == MediaItem::PauseState; },
                            kEventTimeout));
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    const int selected = list->property("currentIndex").toInt();
    QPointer<QQuickItem> control;
    QTRY_VERIFY((control = rowAt(0)->findChild<QQuickItem *>(QStringLiteral("stateButton"))));
    const QPointF point = sceneRect(control).center();
    QList<QObject *> played;
    QObject watcher;
    recordPlayedRows(watcher, played);
    // When a frame first draws it as play, on the events' clock.
    const QUrl play(QStringLiteral("qrc:/image/play.png"));
    qint64 came = -1;
    connect(mView, &QQuickWindow::afterAnimating, &watcher, [&] {
        if (came < 0 && control && control->property("iconSource").toUrl() == play)
            came = PointerTesting::clockNow();
    });
    // What takes the press there, held and then let go.
    const auto heldThere = [&] {
        const QList<QQuickItem *> parts = control ? control->findChildren<QQuickItem *>()
                                                  : QList<QQuickItem *>();
        return std::any_of(parts.cbegin(), parts.cend(),
                           [](QQuickItem *part) { return Gui::ArrivalGuard::isHeld(part); });
    };
    bool wasHeld = false;
    bool heldOver = false;
    connect(Gui::ArrivalGuard::install(), &Gui::ArrivalGuard::holdsChanged, &watcher, [&] {
        const bool held = heldThere();
        // The cross that comes back as the conversion goes on is held too: only the end counts.
        wasHeld = wasHeld || (held && came >= 0);
        heldOver = heldOver || (wasHeld && !held);
    });

    RealPointer pointer;
    pointer.moveTo(mView, point - QPointF(0, 20));
    pointer.moveTo(mView, point);
    // At rest, long past what the move itself may bring under it.
    pointer.pause(1000);
    converted->resumeConverter();
    QVERIFY(QTest::qWaitFor([&] { return came >= 0; }, kConvertTimeout));
    QCOMPARE(converted->state(), MediaItem::DoneState);

    QVERIFY(clickInItsMomentOrAfter(pointer, mView, point, came, at, heldOver));
    if (at >= 0) {
        QCOMPARE(played, QList<QObject *>());
        QCOMPARE(list->property("currentIndex").toInt(), selected);
    } else {
        QVERIFY(played.contains(converted.data()));
    }
}

void MainWindowTest::showInFolderShownByTheUsersMoveActs_data()
{
    QTest::addColumn<bool>("least"); // at the window's least size, else as it starts
    // What moved things just before: "a card came" or "the user closed a card".
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("at"); // ms after it when the pointer moves onto the row
    // The row is the one whose conversion just ended, and brought the card; the click comes
    // with the move. Else a row shown before, clicked 100 ms after the move.
    QTest::addColumn<bool>("justFinished");

    for (const bool least : {false, true}) {
        const char *size = least ? "least size" : "starting size";
        for (const char *cause : {"a card came", "the user closed a card"}) {
            for (int at : {400, 1000, 1600}) {
                QTest::addRow("%s, %s, the move at %d ms", size, cause, at)
                    << least << cause << at << false;
            }
            for (int at : {400, 1600}) {
                QTest::addRow("%s, %s, the move at %d ms onto the row just finished, the click "
                              "with it",
                              size, cause, at)
                    << least << cause << at << true;
            }
        }
    }
}

// The pointer moves onto a finished row, which shows its Show in Folder for the pointer, and
// clicks it soon after a card came or the user closed one: the button came with the user's own
// move, and the folder opens. So it does on the row whose conversion brought the card, whose
// button came while the row's buttons were hidden, for a click handed over with the move that
// first shows them, before any frame: as a busy machine drawing the card hands them over.
void MainWindowTest::showInFolderShownByTheUsersMoveActs()
{
    QFETCH(bool, least);
    QFETCH(QString, cause);
    QFETCH(int, at);
    QFETCH(bool, justFinished);
    const QSize size = least ? mView->minimumSize() : QSize(700, 750);
    mView->resize(size);
    QTRY_COMPARE(mView->size(), size);
    restoreTones(3);
    removeAllCards();
    ViewTest::UrlCapture folders(QStringLiteral("file"));
    // Two rows other than the selected one, whose buttons show for the keyboard too.
    auto *list = root()->findChild<QQuickItem *>(QStringLiteral("mediaListView"));
    QList<QQuickItem *> rows;
    for (int index = 0; index < 3; ++index) {
        QQuickItem *found = nullptr;
        QTRY_VERIFY((found = rowAt(index)));
        if (index != list->property("currentIndex").toInt())
            rows << found;
    }
    QQuickItem *row = rows.at(0);
    auto *show = row->findChild<QQuickItem *>(QStringLiteral("showButton"));
    QVERIFY(show);
    // Where the button shows, found by hovering the row once; the pointer then waits on another
    // row, whose own buttons it brings up.
    RealPointer pointer;
    const QPointF onRow = sceneRect(row).center();
    pointer.moveTo(mView, onRow);
    QTRY_VERIFY(show->isVisible() && sceneRect(show).width() > 0);
    QPointF point = sceneRect(show).center();
    const QPointF away(onRow.x(), sceneRect(rows.at(1)).center().y());
    pointer.moveTo(mView, away);
    QTRY_VERIFY(!show->isVisible());

    qint64 since = -1;
    QQuickItem *card = nullptr;
    // Where the button lies from its row's right end: rows are narrower beside a scroll bar.
    QPointF onButton;
    if (justFinished) {
        // Converted, a row of its own above the others, while the pointer rests on another
        // row; its card comes with its end.
        onButton = point - sceneRect(row).topRight();
        addThroughButton(
            {ViewTest::copyClip(kShortClip, mDir->path(), QStringLiteral("clip.mp4"))});
        QTRY_VERIFY_WITH_TIMEOUT((card = findItem(mView, QStringLiteral("notification"))),
                                 kConvertTimeout);
        since = PointerTesting::clockNow();
        QCOMPARE(items().size(), 4);
        QTRY_COMPARE(items().first()->state(), MediaItem::DoneState);
        QVERIFY(list->property("currentIndex").toInt() != 0);
        QVERIFY((row = rowAt(0)));
        show = row->findChild<QQuickItem *>(QStringLiteral("showButton"));
        QVERIFY(show && !show->isVisible());
    } else {
        Notification::ViewModel::UserNotificationInfo info;
        info.type = Notification::NotificationType::Done;
        info.title = QStringLiteral("Conversion is completed");
        info.pin = true;
        ViewTest::notificationCenter()->showNotification(std::move(info), QStringLiteral("done"));
        QTRY_VERIFY((card = findItem(mView, QStringLiteral("notification"))));
        since = PointerTesting::clockNow();
    }
    if (cause != QLatin1String("a card came")) {
        waitUntilCoversTakeInput();
        QVERIFY(waitUntilStill(card));
        auto *close = card->findChild<QQuickItem *>(QStringLiteral("closeButton"));
        QVERIFY(close);
        const QPointF closeAt = sceneRect(close).center();
        pointer.moveTo(mView, closeAt);
        pointer.pauseUntil(PointerTesting::clockNow() + 100);
        since = PointerTesting::clockNow();
        pointer.click(mView, closeAt);
        QTRY_VERIFY(!findItem(mView, QStringLiteral("notification")));
    }
    pointer.pauseUntil(since + at);
    if (justFinished) {
        point = sceneRect(row).topRight() + onButton;
        pointer.moveAndClick(mView, point);
        // Where the button is drawn.
        QVERIFY(inSight(show));
        QVERIFY(sceneRect(show).contains(point));
    } else {
        pointer.moveTo(mView, point);
        QVERIFY(show->isVisible());
        QVERIFY(inSight(show));
        pointer.pause(100);
        pointer.click(mView, point);
    }
    QVERIFY(QTest::qWaitFor([&] { return !folders.urls.isEmpty(); }, 5000));
    QCOMPARE(folders.urls.size(), 1);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("MainWindowViews"));
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
