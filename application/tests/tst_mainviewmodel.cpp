/*
 * Exercises the main view model end to end with real clips: conversion batches and their
 * completion cards, pausing and resuming, adding and removing items, and the converted list saved
 * to and restored from an XML file in the data folder. Each test starts from cleared settings, a
 * fresh temporary folder whose "out" subfolder receives outputs, and a silent notification center;
 * cleanup deletes the list file the settings name. Helpers write list files and read back saved
 * output paths. PoolHold occupies Qt's global thread pool to show that the restore does not rely
 * on it, and the link and feed tests catch the pages that would open.
 */
#include "application/mainviewmodel.h"

#include "application/app/shellresources.h"
#include "application/applicationlinks.h"
#include "application/audioplayer.h"
#include "application/convertedlistitems.h"
#include "application/playerviewmodel.h"
#include "application/settings.h"
#include "base/action.h"
#include "base/dispatch.h"
#include "base/notifylist.h"
#include "feedback/message.h"
#include "feedback/urlparams.h"
#include "feedbacktesting.h"
#include "gui/listmodelwithindex.h"
#include "gui/translator.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationaction.h"
#include "gui/notification/usernotificationcenter.h"
#include "testsupport.h"

#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using ViewModel::Main;
using ViewModel::MediaItem;
using ViewModel::OutputSettings;
using ViewModel::Settings;
using Notification::ViewModel::UserNotification;
using Notification::ViewModel::UserNotificationCenter;

namespace {

// Generous bounds for conversions and restores on a loaded machine.
constexpr int ConversionTimeout = 60000;
constexpr int RestoreTimeout = 60000;
// How long a held pool stays held when nothing releases it: far beyond a loaded machine's
// restore, which the tests otherwise wait for without end.
constexpr std::chrono::seconds PoolHoldBound{60};

// The list holds items as base objects; objectCast gives null for anything that is not a
// MediaItem.
QSharedPointer<MediaItem> itemAt(const Main &main, int index)
{
    return main.mediaList()->at(index).objectCast<MediaItem>();
}

// Includes hidden entries and folders, so anything at all left in the folder makes the result
// non-empty.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Also true for an empty list; only Done and Error count as final.
bool allFinal(const Main &main)
{
    for (int i = 0; i < main.mediaList()->count(); ++i) {
        const auto state = itemAt(main, i)->state();
        if (state != MediaItem::DoneState && state != MediaItem::ErrorState)
            return false;
    }
    return true;
}

// Path of the saved list as stored in settings; empty while nothing has been saved yet.
QString listPath()
{
    return QSettings().value(QLatin1String(ViewModel::ConvertedList::settingsKey)).toString();
}

// The "outputPath" of every child element, in file order; empty when the file is malformed.
QStringList savedOutputs(const QString &path, bool *wellFormed = nullptr)
{
    QFile file(path);
    QDomDocument doc;
    // Short-circuits: when the file cannot be opened, setContent is not called and the document
    // stays empty, so the loop below yields nothing.
    const bool ok = file.open(QIODevice::ReadOnly) && doc.setContent(&file);
    if (wellFormed)
        *wellFormed = ok;
    QStringList result;
    // Only direct children of the root are read, whatever their tag names.
    for (auto e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        result << e.attribute(QStringLiteral("outputPath"));
    return result;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A list file in the data folder naming `outputs` in order, stored under the key.
void writeList(const QStringList &outputs, const QString &root = QStringLiteral("Items"),
               const QString &child = QStringLiteral("Item"))
{
    QDomDocument doc;
    // Root and child tag names can be changed to build lists in other layouts.
    auto rootElement = doc.createElement(root);
    doc.appendChild(rootElement);
    for (const auto &output : outputs) {
        auto element = doc.createElement(child);
        element.setAttribute(QStringLiteral("outputPath"), output);
        // Each title is the file name without its last suffix, e.g. "a" for "a.mp3".
        element.setAttribute(QStringLiteral("title"), QFileInfo(output).completeBaseName());
        rootElement.appendChild(element);
    }
    const QString path = ViewModel::ConvertedList::dataFolder() + QStringLiteral("/list.xml");
    // Indented by four spaces, the layout that savedListLayout expects of the view model's own
    // saves.
    writeFile(path, doc.toByteArray(4));
    // Pointing the key at this file is what makes the next view model restore it.
    QSettings().setValue(QLatin1String(ViewModel::ConvertedList::settingsKey), path);
}

QStringList outputsOf(const Main &main)
{
    QStringList result;
    for (int i = 0; i < main.mediaList()->count(); ++i)
        result << itemAt(main, i)->outputPath();
    return result;
}

// Holds every thread of Qt's global pool with work that waits until released, as feed jobs do
// on a slow server. A watchdog lets the pool go after PoolHoldBound if nothing else has, so that
// a window stuck on the pool fails the test instead of hanging it, and remembers that it had to.
class PoolHold
{
public:
    // Queues one blocking job per thread of the global pool. Each job raises holding and then
    // waits until released, so once holding reaches the thread count nothing else can run in the
    // pool.
    PoolHold()
        : mThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < mThreads; ++i) {
            // The jobs capture the shared_ptr, so the state stays alive for as long as any job
            // still uses it.
            Base::Dispatch::runInPool([state = mState] {
                std::unique_lock<std::mutex> lock(state->mutex);
                ++state->holding;
                state->changed.notify_all();
                // The predicate covers spurious wake-ups, and also a release that came before this
                // job began waiting.
                state->changed.wait(lock, [&] { return state->released; });
                --state->holding;
                state->changed.notify_all();
            });
        }
        mWatchdog = std::thread([state = mState] {
            std::unique_lock<std::mutex> lock(state->mutex);
            // wait_for returns false only when the bound passed with released still false; the
            // watchdog then frees the pool itself and records the rescue.
            if (!state->changed.wait_for(lock, PoolHoldBound, [&] { return state->released; })) {
                state->rescued = true;
                state->released = true;
                state->changed.notify_all();
            }
        });
    }

    ~PoolHold()
    {
        // Releasing first ends the watchdog's wait at once, so join does not block for the full
        // bound.
        release();
        mWatchdog.join();
        // The next test starts with the pool free.
        std::unique_lock<std::mutex> lock(mState->mutex);
        mState->changed.wait(lock, [&] { return mState->holding == 0; });
    }

    // True once every thread of the pool holds, false when the watchdog had to let them go.
    [[nodiscard]] bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(mState->mutex);
        // Ends either when all threads hold or when released is set; rescued then tells a watchdog
        // release apart from a timely hold.
        mState->changed.wait(lock, [&] { return mState->holding == mThreads || mState->released; });
        return !mState->rescued;
    }

    // True when the watchdog let the pool go: something waited for it.
    [[nodiscard]] bool rescued() const
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        return mState->rescued;
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->released = true;
        mState->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        // Guarded by mutex.
        int holding = 0;
        bool released = false;
        bool rescued = false;
    };

    // The pool's thread limit when the hold began; a later change to maxThreadCount is not
    // reflected.
    const int mThreads;
    const std::shared_ptr<State> mState = std::make_shared<State>();
    std::thread mWatchdog;
};

} // namespace

class TestMainViewModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void batchOfThreeEndsWithOneCard();
    void singleFinishedItemCardReadsTitle();
    void failedLastItemEndsBatchWithoutCard();
    void pauseAllAndResumeAll();
    void addItem_data();
    void addItem();
    void removingConvertingItemLeavesNoOutput();
    void clearWithFilesDeletesFinishedOutputsOnly();
    void removingCurrentItemMovesToNextPlayable();

    void firstSaveMakesUuidFileInDataFolder();
    void onlyFinishedItemsAreSaved();
    void restoreKeepsOrderAndDropsVanished();
    void restoreRunsBesideTheWindow();
    void changesWaitForTheRestore_data();
    void changesWaitForTheRestore();
    void savedListLayout_data();
    void savedListLayout();
    void unusualFiles_data();
    void unusualFiles();
    void storedPathOutsideDataFolderIsReplaced();
    void killedAmidSavesLeavesWellFormedList();

    void settingsViewModelGivesOutputChoices();
    void linkOpensProductPage_data();
    void linkOpensProductPage();
    void feedMessageCardOffersItsWebAction_data();
    void feedMessageCardOffersItsWebAction();

private:
    // A view model with its saved list restored, and one still restoring it.
    std::unique_ptr<Main> makeMain();
    std::unique_ptr<Main> startMain();
    QSharedPointer<MediaItem> add(Main &main, const QString &clip);
    [[nodiscard]] QStringList cards() const;
    // Fake finished outputs in the output folder.
    QStringList makeOutputs(const QStringList &names);

    // A unique_ptr so that init can replace the folder for each test, which deletes the previous
    // one.
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOutput;
    OutputSettings mSettings;
    QSharedPointer<UserNotificationCenter> mCenter;
};

void TestMainViewModel::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("MainViewModel"));
    // The English catalogue the program carries, as the application loads it.
    QuillSonvex::initShellResources();
    Gui::Translator::create(QStringLiteral("quillSonvex"), QStringLiteral("en"));
}

void TestMainViewModel::init()
{
    QSettings().clear();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mOutput = mDir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(mOutput));
    // Low-quality MP3 into the test's own output folder; startMain's callback returns whatever
    // mSettings holds at the moment it is called.
    mSettings = OutputSettings{mOutput, Settings::MP3Format, Settings::LowQuality};
    mCenter = TestSupport::silentNotificationCenter();
}

void TestMainViewModel::cleanup()
{
    mCenter.reset();
    // The list file lives in the data folder rather than the temporary folder, so it has to be
    // deleted explicitly.
    const QString list = listPath();
    if (!list.isEmpty())
        QFile::remove(list);
}

std::unique_ptr<Main> TestMainViewModel::makeMain()
{
    auto main = startMain();
    // The saved list arrives from its reader through the event loop.
    if (main->restoring())
        QSignalSpy(main.get(), &Main::restoringChanged).wait(RestoreTimeout);
    return main;
}

std::unique_ptr<Main> TestMainViewModel::startMain()
{
    // The settings callback is evaluated again for each item added, so a test can change mSettings
    // between additions to give items different output folders.
    return std::make_unique<Main>(nullptr, nullptr, [this] { return mSettings; });
}

QSharedPointer<MediaItem> TestMainViewModel::add(Main &main, const QString &clip)
{
    // New items go on top, so the one just added is at index zero; a refused path gives a null
    // pointer.
    if (!main.addItem(TestSupport::clip(clip)))
        return {};
    return itemAt(main, 0);
}

QStringList TestMainViewModel::cards() const
{
    return TestSupport::doneCards(*mCenter);
}

QStringList TestMainViewModel::makeOutputs(const QStringList &names)
{
    QStringList paths;
    for (const auto &name : names) {
        paths << QDir(mOutput).filePath(name);
        writeFile(paths.last(), "audio");
    }
    return paths;
}

void TestMainViewModel::batchOfThreeEndsWithOneCard()
{
    auto main = makeMain();
    QSignalSpy alerts(main.get(), &Main::alertTriggered);
    QList<double> progress;
    connect(main.get(), &Main::convertProgressChanged, this,
            [&] { progress << main->convertProgress(); });
    // -1.0 marks that no batch is running.
    QCOMPARE(main->convertProgress(), -1.0);

    for (int i = 0; i < 3; ++i)
        QVERIFY(add(*main, QStringLiteral("h264_aac_2s.mp4")));
    QCOMPARE(main->itemsCount(), 3);
    QCOMPARE(main->convertCount(), 3);
    QVERIFY(main->clearItemsAction()->isEnabled());
    QCOMPARE(main->convertProgress(), 0.0);

    QTRY_VERIFY_WITH_TIMEOUT(allFinal(*main), ConversionTimeout);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(itemAt(*main, i)->state(), MediaItem::DoneState);
    QCOMPARE(main->convertCount(), 0);
    QCOMPARE(main->convertProgress(), -1.0);
    QVERIFY(!progress.isEmpty());
    // Every progress value announced along the way is either the no-batch marker or a percentage.
    for (double value : qAsConst(progress))
        QVERIFY2(value == -1.0 || (value >= 0.0 && value <= 100.0), qPrintable(QString::number(value)));
    // With the English catalogue loaded, the count is worded "3 items"; one card and one alert are
    // expected for the whole batch.
    QCOMPARE(cards(), QStringList{QStringLiteral("3 items were converted")});
    QCOMPARE(alerts.count(), 1);
}

void TestMainViewModel::singleFinishedItemCardReadsTitle()
{
    auto main = makeMain();
    const auto item = add(*main, QStringLiteral("h264_aac_2s.mp4"));
    QVERIFY(item);
    QTRY_COMPARE_WITH_TIMEOUT(item->state(), MediaItem::DoneState, ConversionTimeout);
    QVERIFY(!item->title().isEmpty());
    QCOMPARE(cards(), QStringList{item->title()});
}

void TestMainViewModel::failedLastItemEndsBatchWithoutCard()
{
    // The failing item converts a long clip into a folder of its own, which the test takes
    // away once the short one has finished: its result can then not be put in place.
    auto main = makeMain();
    const auto good = add(*main, QStringLiteral("h264_aac_2s.mp4"));
    // mSettings is changed only for the second add and restored right after, so only that item
    // writes into the doomed folder.
    const OutputSettings shared = mSettings;
    const QString doomed = mDir->filePath(QStringLiteral("doomed"));
    mSettings.path = doomed;
    const auto stalled = add(*main, QStringLiteral("h264_aac_60s.mp4"));
    mSettings = shared;
    QVERIFY(good && stalled);
    QTRY_COMPARE_WITH_TIMEOUT(good->state(), MediaItem::DoneState, ConversionTimeout);
    QCOMPARE(main->convertCount(), 1);
    // The 60 s clip is still opening or converting when the 2 s clip is done, so the batch is
    // still running with one item.
    QVERIFY(stalled->state() == MediaItem::OpenState || stalled->state() == MediaItem::ConvertState);
    QVERIFY(cards().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(stalled->state(), MediaItem::ConvertState, ConversionTimeout);
    QVERIFY(QDir(doomed).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(stalled->state(), MediaItem::ErrorState, ConversionTimeout);
    QCOMPARE(main->convertCount(), 0);
    QVERIFY(cards().isEmpty());

    // The finished item of the failed batch is not carried into the next one.
    const auto next = add(*main, QStringLiteral("tone_1s.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(next->state(), MediaItem::DoneState, ConversionTimeout);
    // Only the new item's title appears: the earlier finished item does not add to the count of
    // the next batch.
    QCOMPARE(cards(), QStringList{next->title()});
}

void TestMainViewModel::pauseAllAndResumeAll()
{
    auto main = makeMain();
    for (int i = 0; i < 2; ++i)
        QVERIFY(add(*main, QStringLiteral("h264_aac_60s.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(itemAt(*main, 0)->state() == MediaItem::ConvertState
                                 && itemAt(*main, 1)->state() == MediaItem::ConvertState,
                             ConversionTimeout);
    QVERIFY(main->pauseItemsAction()->isEnabled());
    QVERIFY(!main->resumeItemsAction()->isEnabled());

    QSignalSpy progress(main.get(), &Main::convertProgressChanged);
    main->pauseItemsAction()->trigger();
    // Pausing takes effect asynchronously, so the count is polled until both items have left the
    // batch.
    QTRY_COMPARE_WITH_TIMEOUT(main->convertCount(), 0, ConversionTimeout);
    QCOMPARE(itemAt(*main, 0)->state(), MediaItem::PauseState);
    QCOMPARE(itemAt(*main, 1)->state(), MediaItem::PauseState);
    QVERIFY(!main->pauseItemsAction()->isEnabled());
    QVERIFY(main->resumeItemsAction()->isEnabled());
    QCOMPARE(main->convertProgress(), -1.0);

    main->resumeItemsAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(main->convertCount(), 2, ConversionTimeout);
    QVERIFY(main->pauseItemsAction()->isEnabled());
    QVERIFY(!main->resumeItemsAction()->isEnabled());
    QVERIFY(main->convertProgress() >= 0.0 && main->convertProgress() <= 100.0);

    // Clearing while the items are paused ends without any card.
    main->clearItems();
    QCOMPARE(main->convertCount(), 0);
    QVERIFY(cards().isEmpty());
}

void TestMainViewModel::addItem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asUrl");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("accepted");

    // Each name is tried both as a path and as a file URL: '#', '?' and "%20" must stay part of
    // the file name and not be read as fragment, query or escape.
    QTest::newRow("path") << "clip.mp4" << false << true << true;
    QTest::newRow("file URL") << "clip.mp4" << true << true << true;
    QTest::newRow("hash in URL") << "a#b.mp4" << true << true << true;
    QTest::newRow("hash in path") << "a#b.mp4" << false << true << true;
    QTest::newRow("percent 20 in URL") << "a%20b.mp4" << true << true << true;
    QTest::newRow("percent 20 in path") << "a%20b.mp4" << false << true << true;
    QTest::newRow("question mark in URL") << "a?b.mp4" << true << true << true;
    QTest::newRow("question mark in path") << "a?b.mp4" << false << true << true;
    // Only the lowercase "vob" suffix is refused; the check is case sensitive.
    QTest::newRow("vob") << "movie.vob" << false << true << false;
    QTest::newRow("vob as URL") << "movie.vob" << true << true << false;
    QTest::newRow("VOB is another suffix") << "MOVIE.VOB" << false << true << true;
    QTest::newRow("Vob as URL is another suffix") << "movie.Vob" << true << true << true;
    // A missing file is still accepted and is expected to fail only when it is opened.
    QTest::newRow("missing") << "missing.mp4" << false << false << true;
}

void TestMainViewModel::addItem()
{
    QFETCH(QString, name);
    QFETCH(bool, asUrl);
    QFETCH(bool, create);
    QFETCH(bool, accepted);

    const QString path = mDir->filePath(name);
    if (create)
        QVERIFY(QFile::copy(TestSupport::clip(QStringLiteral("h264_aac_2s.mp4")), path));
    // QUrl::fromLocalFile percent-encodes characters such as '#', '?' and '%', so the URL form
    // checks that they are decoded back to the same path.
    const QString argument = asUrl ? QUrl::fromLocalFile(path).toString() : path;

    auto main = makeMain();
    QSignalSpy count(main.get(), &Main::itemsCountChanged);
    QCOMPARE(main->addItem(argument, false), accepted);
    QCOMPARE(main->itemsCount(), accepted ? 1 : 0);
    // One itemsCountChanged per accepted item, and none for a refused one.
    QCOMPARE(count.count(), accepted ? 1 : 0);
    if (!accepted)
        return;
    const auto item = itemAt(*main, 0);
    QCOMPARE(item->sourcePath(), path);
    QTRY_VERIFY_WITH_TIMEOUT(allFinal(*main), ConversionTimeout);
    if (create) {
        QCOMPARE(item->state(), MediaItem::DoneState);
    } else {
        QCOMPARE(item->state(), MediaItem::ErrorState);
        QCOMPARE(item->error(), MediaItem::InvalidInputError);
    }
}

void TestMainViewModel::removingConvertingItemLeavesNoOutput()
{
    auto main = makeMain();
    // A weak pointer, so the test can see that deleting the item really frees it.
    QWeakPointer<MediaItem> watched = add(*main, QStringLiteral("h264_aac_60s.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(watched.toStrongRef()->state(), MediaItem::ConvertState,
                              ConversionTimeout);
    // By the time the item reports converting, something has already been written into the output
    // folder.
    QVERIFY(!entries(mOutput).isEmpty());
    QCOMPARE(main->convertCount(), 1);

    watched.toStrongRef()->deleteItem(true);
    // The weak pointer is already null here, so deleteItem(true) dropped the last strong reference
    // synchronously.
    QVERIFY(watched.isNull());
    QCOMPARE(main->itemsCount(), 0);
    QCOMPARE(main->convertCount(), 0);
    QCOMPARE(main->convertProgress(), -1.0);
    // The partial output disappears later, so the folder is polled until it is empty.
    QTRY_COMPARE_WITH_TIMEOUT(entries(mOutput), QStringList(), ConversionTimeout);
}

void TestMainViewModel::clearWithFilesDeletesFinishedOutputsOnly()
{
    QString finished;
    {
        auto main = makeMain();
        const auto item = add(*main, QStringLiteral("h264_aac_2s.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), MediaItem::DoneState, ConversionTimeout);
        finished = item->outputPath();
    }
    QVERIFY(QFileInfo(finished).isFile());
    // A tampered list also names a folder and someone else's file.
    const QString folder = mDir->filePath(QStringLiteral("folder.mp3"));
    QVERIFY(QDir().mkpath(folder));
    const QString foreign = mDir->filePath(QStringLiteral("notes.txt"));
    writeFile(foreign, "mine");
    writeList({finished, folder, foreign});

    auto main = makeMain();
    QCOMPARE(main->itemsCount(), 3);
    QVERIFY(main->clearItemsAction()->isEnabled());
    main->clearItems(true);
    QCOMPARE(main->itemsCount(), 0);
    QVERIFY(!main->clearItemsAction()->isEnabled());
    QVERIFY(!QFileInfo::exists(finished));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo(foreign).isFile());
}

void TestMainViewModel::removingCurrentItemMovesToNextPlayable()
{
    const auto outputs = makeOutputs({QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                                      QStringLiteral("c.mp3")});
    writeList(outputs);
    auto main = makeMain();
    QCOMPARE(outputsOf(*main), outputs);
    auto *player = main->player();
    // Making the middle item current sets up the case where the current item itself is deleted.
    player->setCurrentItem(itemAt(*main, 1));

    itemAt(*main, 1)->deleteItem();
    QCOMPARE(outputsOf(*main), (QStringList{outputs[0], outputs[2]}));
    // After the removal, index 1 holds the former third item, and the player is expected to move
    // on to it.
    QCOMPARE(player->currentItem(), itemAt(*main, 1).data());

    main->clearItems();
    // Clearing everything leaves the player with no current item.
    QCOMPARE(player->currentItem(), nullptr);
}

void TestMainViewModel::firstSaveMakesUuidFileInDataFolder()
{
    QVERIFY(listPath().isEmpty());
    auto main = makeMain();
    main->saveItems();
    const QString path = listPath();
    const QFileInfo info(path);
    // The first save makes a new file in the data folder and stores its path; the file name is a
    // lowercase UUID with an .xml suffix.
    QCOMPARE(info.absolutePath(), QDir(ViewModel::ConvertedList::dataFolder()).absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral(
                 "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.xml$"))
                 .match(info.fileName())
                 .hasMatch(),
             qPrintable(info.fileName()));
    bool wellFormed = false;
    QCOMPARE(savedOutputs(path, &wellFormed), QStringList());
    // Even an empty list is saved as a well-formed document.
    QVERIFY(wellFormed);

    main->saveItems();
    // A second save reuses the stored path instead of making another file.
    QCOMPARE(listPath(), path);
}

void TestMainViewModel::onlyFinishedItemsAreSaved()
{
    auto main = makeMain();
    const auto done = add(*main, QStringLiteral("h264_aac_2s.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(done->state(), MediaItem::DoneState, ConversionTimeout);
    const auto running = add(*main, QStringLiteral("h264_aac_60s.mp4"));
    // The missing file goes on top, so it becomes index zero, ahead of the running and finished
    // items.
    QVERIFY(main->addItem(mDir->filePath(QStringLiteral("missing.mp4"))));
    const auto failed = itemAt(*main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed->state(), MediaItem::ErrorState, ConversionTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(running->state(), MediaItem::ConvertState, ConversionTimeout);

    main->saveItems();
    // Running and failed items are left out of the saved list.
    QCOMPARE(savedOutputs(listPath()), QStringList{done->outputPath()});
}

void TestMainViewModel::restoreKeepsOrderAndDropsVanished()
{
    const auto outputs = makeOutputs({QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                                      QStringLiteral("c.mp3")});
    writeList(outputs);
    {
        auto main = makeMain();
        QCOMPARE(outputsOf(*main), outputs);
        QCOMPARE(main->convertCount(), 0);
        QCOMPARE(main->convertProgress(), -1.0);
    }
    QCOMPARE(savedOutputs(listPath()), outputs);
    {
        auto main = makeMain();
        QCOMPARE(outputsOf(*main), outputs);
    }
    // Removing b's output before the next start makes the restore drop that entry, keeping a and c
    // in their order.
    QVERIFY(QFile::remove(outputs[1]));
    auto main = makeMain();
    QCOMPARE(outputsOf(*main), (QStringList{outputs[0], outputs[2]}));
    main->saveItems();
    // Saving afterwards writes the shortened list.
    QCOMPARE(savedOutputs(listPath()), (QStringList{outputs[0], outputs[2]}));
}

void TestMainViewModel::restoreRunsBesideTheWindow()
{
    const auto outputs = makeOutputs({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
    writeList(outputs);
    auto main = startMain();
    // startMain does not wait, so the view model exists while its restore is still under way, and
    // the list starts out empty.
    QVERIFY(main->restoring());
    QCOMPARE(main->itemsCount(), 0);
    QSignalSpy counted(main.get(), &Main::itemsCountChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!main->restoring(), RestoreTimeout);
    QCOMPARE(outputsOf(*main), outputs);
    // The restored items raise itemsCountChanged like any other addition.
    QVERIFY(!counted.isEmpty());
    QVERIFY(main->clearItemsAction()->isEnabled());

    // Nothing saved: nothing to restore, and no waiting.
    QSettings().remove(QLatin1String(ViewModel::ConvertedList::settingsKey));
    QVERIFY(!startMain()->restoring());
}

// Whatever changes or saves the list before its restore has arrived waits for it: restored
// items keep their place, and neither a save nor the view model's end loses them. With every
// thread of Qt's pool held (feed jobs on a slow server), the restore still arrives by itself
// and no change waits for the pool.
void TestMainViewModel::changesWaitForTheRestore_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("poolHeld");
    // Each change is tried with the pool free and with every pool thread held, giving ten rows.
    for (const bool held : {false, true}) {
        const char *pool = held ? ", pool held" : "";
        for (const char *change : {"arrive", "add", "save", "destroy", "clear"})
            QTest::addRow("%s%s", change, pool) << QString::fromLatin1(change) << held;
    }
}

void TestMainViewModel::changesWaitForTheRestore()
{
    QFETCH(QString, change);
    QFETCH(bool, poolHeld);
    const auto outputs = makeOutputs({QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                                      QStringLiteral("c.mp3")});
    writeList(outputs);
    // std::optional, so the hold exists only in the pool-held rows and can be ended before the
    // final checks.
    std::optional<PoolHold> hold;
    if (poolHeld) {
        hold.emplace();
        // Every pool thread must be blocked before the view model starts; waitUntilHeld fails if
        // the watchdog had to step in.
        QVERIFY(hold->waitUntilHeld());
    }
    auto main = startMain();
    QVERIFY(main->restoring());
    QStringList expected = outputs;
    if (change == QLatin1String("arrive")) {
        // The restore is expected to arrive through the event loop by itself, even with the pool
        // held.
        QVERIFY(QSignalSpy(main.get(), &Main::restoringChanged).wait(RestoreTimeout));
        QCOMPARE(outputsOf(*main), outputs);
    } else if (change == QLatin1String("add")) {
        // New items go on top of the list, above the restored ones.
        QVERIFY(main->addItem(mDir->filePath(QStringLiteral("missing.mp4"))));
        QCOMPARE(main->itemsCount(), 4);
        // The added item sits at index zero, and the three restored ones follow in their saved
        // order.
        QCOMPARE(outputsOf(*main).mid(1), outputs);
    } else if (change == QLatin1String("save")) {
        main->saveItems();
        QCOMPARE(outputsOf(*main), outputs);
    } else if (change == QLatin1String("destroy")) {
        // Destroying the view model mid-restore must still leave all three outputs in the saved
        // list.
        main.reset();
    } else {
        main->clearItems();
        QCOMPARE(main->itemsCount(), 0);
        // Clearing before the restore arrived also discards the restored items, so the saved list
        // ends up empty.
        expected.clear();
    }
    if (hold) {
        // A rescue means something on the restore's path waited on the pool until the watchdog
        // freed it.
        QVERIFY2(!hold->rescued(), "the restore waited for Qt's pool");
        hold.reset();
    }
    if (main) {
        // Every change above has already waited for the restore, so it is expected to be over even
        // where no event was processed.
        QVERIFY(!main->restoring());
        main->saveItems();
    }
    // The added missing file never finishes, so it is not saved; only a clear changes what is
    // expected.
    QCOMPARE(savedOutputs(listPath()), expected);
}

void TestMainViewModel::savedListLayout_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QStringList() << QStringList{QStringLiteral("<Items/>")};
    QTest::newRow("two items, one title needing escapes")
        << QStringList{QStringLiteral("a & <b> \"c\""), QStringLiteral("plain")}
        << QStringList{QStringLiteral("<Items>"), QStringLiteral("    <Item "),
                       QStringLiteral("    <Item "), QStringLiteral("</Items>")};
}

// The list file stays what other readers expect: no declaration, one line per item indented
// by four spaces, and titles that come back as they were.
void TestMainViewModel::savedListLayout()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, lines);
    QStringList names;
    for (int i = 0; i < titles.size(); ++i)
        names << QStringLiteral("%1.mp3").arg(i);
    const auto outputs = makeOutputs(names);
    QDomDocument doc;
    auto root = doc.createElement(QStringLiteral("Items"));
    doc.appendChild(root);
    for (int i = 0; i < titles.size(); ++i) {
        auto element = doc.createElement(QStringLiteral("Item"));
        element.setAttribute(QStringLiteral("outputPath"), outputs[i]);
        element.setAttribute(QStringLiteral("title"), titles[i]);
        root.appendChild(element);
    }
    // writeList({}) only creates the data file and its settings key; its content is then replaced
    // with the hand-built document.
    writeList({});
    writeFile(listPath(), doc.toByteArray(4));

    // A view model restores the hand-built list and saves it back, so the file compared below is
    // its own output.
    makeMain()->saveItems();
    QFile file(listPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList written = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'),
                                                                       Qt::SkipEmptyParts);
    // Line counts must match exactly, so a declaration line or attributes split across lines would
    // fail.
    QCOMPARE(written.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(written[i].startsWith(lines[i]), qPrintable(written[i]));

    auto main = makeMain();
    QStringList restored;
    for (int i = 0; i < main->itemsCount(); ++i)
        restored << itemAt(*main, i)->title();
    // Titles containing &, <, > and quotes come back unchanged after the round of saving and
    // restoring.
    QCOMPARE(restored, titles);
}

void TestMainViewModel::unusualFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("restored");

    // A document that is not well formed restores nothing, even though its first element would be
    // readable.
    QTest::newRow("malformed") << QByteArray("<Items><Item outputPath=\"@A\"/>") << 0;
    QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9) << 0;
    QTest::newRow("empty file") << QByteArray() << 0;
    // Root and child tag names are not checked: both children with an outputPath are restored.
    QTest::newRow("foreign root and children")
        << QByteArray("<Other><Thing outputPath=\"@A\"/><Item outputPath=\"@B\"/></Other>") << 2;
}

void TestMainViewModel::unusualFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, restored);
    const auto outputs = makeOutputs({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
    // The placeholders become real output paths in the file system's encoding, so the files they
    // name exist at restore time.
    content.replace("@A", QFile::encodeName(outputs[0])).replace("@B", QFile::encodeName(outputs[1]));
    writeList({});
    writeFile(listPath(), content);

    auto main = makeMain();
    QCOMPARE(main->itemsCount(), restored);
}

void TestMainViewModel::storedPathOutsideDataFolderIsReplaced()
{
    const QString outside = mDir->filePath(QStringLiteral("elsewhere.xml"));
    writeFile(outside, "keep");
    QSettings().setValue(QLatin1String(ViewModel::ConvertedList::settingsKey), outside);

    auto main = makeMain();
    QCOMPARE(main->itemsCount(), 0);
    main->saveItems();
    // The save goes to a new file in the data folder and leaves the outside file untouched.
    QVERIFY(listPath() != outside);
    QCOMPARE(QFileInfo(listPath()).absolutePath(),
             QDir(ViewModel::ConvertedList::dataFolder()).absolutePath());
    QFile file(outside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void TestMainViewModel::killedAmidSavesLeavesWellFormedList()
{
    QStringList names;
    // Two hundred items make each save long enough to be interrupted part-way through.
    for (int i = 0; i < 200; ++i)
        names << QStringLiteral("item %1.mp3").arg(i);
    const auto outputs = makeOutputs(names);
    writeList(outputs);
    const QString path = listPath();
    // The list is read once here and reused for every save in the child processes.
    const auto restored = ViewModel::ConvertedList::load({});
    QCOMPARE(restored.size(), outputs.size());

    for (int round = 0; round < 5; ++round) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child saves in an endless loop and never returns; it ends only through the SIGKILL
        // below.
        if (child == 0) {
            for (;;)
                ViewModel::ConvertedList::save(restored);
        }
        ::usleep(20000 + round * 15000);
        // The delay before the kill grows from 20 ms to 80 ms over the five rounds, so the kill
        // lands at different points inside a save.
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        bool wellFormed = false;
        // Wherever the kill landed, the file at the same path is complete and lists all 200
        // outputs.
        QCOMPARE(savedOutputs(path, &wellFormed), outputs);
        QVERIFY(wellFormed);
        QCOMPARE(listPath(), path);
    }
}

void TestMainViewModel::settingsViewModelGivesOutputChoices()
{
    // Constructed without a settings callback; the output folder and the OGG format set through
    // the settings view model are expected to reach the new item.
    Main main(nullptr, nullptr);
    main.settingsViewModel()->setPath(mOutput);
    main.settingsViewModel()->formatList()->setIndex(Settings::OGGFormat);
    QVERIFY(main.addItem(TestSupport::clip(QStringLiteral("h264_aac_2s.mp4"))));
    const auto item = itemAt(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(item->state(), MediaItem::DoneState, ConversionTimeout);
    QCOMPARE(QFileInfo(item->outputPath()).absolutePath(), QDir(mOutput).absolutePath());
    // OGG output is expected to carry a Vorbis stream.
    QCOMPARE(TestSupport::probe(item->outputPath()).codec, QStringLiteral("vorbis"));
}

void TestMainViewModel::linkOpensProductPage_data()
{
    QTest::addColumn<QString>("invokable");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("locale");

    const QString site = QStringLiteral("http://www.quillsoft.example");
    // On the site, English gives an empty redirect-locale and German gives "de".
    QTest::newRow("site, English") << "showSite" << "en" << site << "";
    QTest::newRow("site, German") << "showSite" << "de" << site << "de";
    QTest::newRow("help centre") << "showHelpCenter" << "de"
                                 << site + "/howto/howto-convert-sonvex" << "de";
    QTest::newRow("video tutorial") << "showVideoTutorial" << "de"
                                    << site + "/video/how-to-use-quill-sonvex" << "de";
    QTest::newRow("feedback") << "showFeedback" << "en" << "http://feedback.quillsoft.example"
                              << "";
    // Mail and social links get no locale, even in German.
    QTest::newRow("support mail") << "showSupport" << "de"
                                  << "mailto:support@quillsoft.example" << "";
    QTest::newRow("instagram") << "showInstagram" << "de"
                               << "https://www.instagram.example/appsquillsoft/" << "";
    QTest::newRow("reddit") << "showReddit" << "de"
                            << "https://www.reddit.example/r/quillsoftapps/" << "";
}

void TestMainViewModel::linkOpensProductPage()
{
    QFETCH(QString, invokable);
    QFETCH(QString, language);
    QFETCH(QString, address);
    QFETCH(QString, locale);

    // Maps each row's name to the member to call; pointers to member functions let one test body
    // cover every link.
    static const QMap<QString, void (Main::*)()> invokables{
        {QStringLiteral("showSite"), &Main::showSite},
        {QStringLiteral("showHelpCenter"), &Main::showHelpCenter},
        {QStringLiteral("showVideoTutorial"), &Main::showVideoTutorial},
        {QStringLiteral("showFeedback"), &Main::showFeedback},
        {QStringLiteral("showSupport"), &Main::showSupport},
        {QStringLiteral("showInstagram"), &Main::showInstagram},
        {QStringLiteral("showReddit"), &Main::showReddit},
    };
    auto main = makeMain();
    FeedbackTesting::PageCatcher catcher({"http", "https", "mailto"});
    (main.get()->*invokables.value(invokable))();
    QVERIFY(catcher.pages.isEmpty()); // nothing installed yet

    // Links are installed only for this call and removed again, so no row affects the next or
    // later tests.
    Feedback::UrlParams::create(QStringLiteral("sonvex"), language);
    Feedback::Links::setInstance(std::make_unique<QuillSonvex::ApplicationLinks>());
    (main.get()->*invokables.value(invokable))();
    Feedback::Links::setInstance(nullptr);

    QCOMPARE(catcher.pages.size(), 1);
    const QUrl page = catcher.pages.first();
    QCOMPARE(page.adjusted(QUrl::RemoveQuery).toString(), address);
    const QUrlQuery query(page);
    if (page.scheme() != QLatin1String("mailto")) {
        // Only plain http addresses are expected to carry the source tag; https ones carry none,
        // and mail links are not checked.
        const bool tracked = address.startsWith(QLatin1String("http:"));
        QCOMPARE(query.queryItemValue(QStringLiteral("source")),
                 tracked ? QStringLiteral("sonvex") : QString());
    }
    QCOMPARE(query.queryItemValue(QStringLiteral("redirect-locale")), locale);
}

void TestMainViewModel::feedMessageCardOffersItsWebAction_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("button");

    // Script, file and mail actions are passed over; the card's button is the first http or https
    // action.
    QTest::newRow("script before OK")
        << "<action title='Run' url='javascript:alert(1)'/>"
           "<action title='OK' url='https://127.0.0.1:9/ok'/>"
        << "OK";
    QTest::newRow("file and mail before OK")
        << "<action title='Passwords' url='file:///etc/passwd'/>"
           "<action title='Mail' url='mailto:a@127.0.0.1'/>"
           "<action title='OK' url='http://127.0.0.1:9/ok'/>"
        << "OK";
    QTest::newRow("web first") << "<action title='Read' url='https://127.0.0.1:9/r'/>" << "Read";
    // With no web action, the card has no button at all.
    QTest::newRow("no web action") << "<action title='Run' url='javascript:alert(1)'/>" << "";
}

// A message from the feed reaches the user as a card; its button is the first action that
// opens a web page.
void TestMainViewModel::feedMessageCardOffersItsWebAction()
{
    QFETCH(QString, actions);
    QFETCH(QString, button);
    const QByteArray feed = "<messages><message><id>m1</id><title>News</title>"
                            "<content>Body</content><actions>"
                            + actions.toUtf8() + "</actions></message></messages>";
    const QList<Feedback::Message> messages =
        Feedback::parseMessages(feed, {"1.0.0.0", "ubuntu-64", 1, QDateTime::currentDateTime()});
    QCOMPARE(messages.size(), 1);

    auto main = makeMain();
    // The message goes straight to the view model, without any feed download.
    main->onMessageReceived(messages.first());

    QCOMPARE(mCenter->notificationList()->count(), 1);
    const auto *card = qobject_cast<UserNotification *>(mCenter->notificationList()->at(0).data());
    QVERIFY(card);
    QCOMPARE(card->title(), QStringLiteral("News"));
    // An empty button text stands for no action at all.
    QCOMPARE(card->firstAction() ? card->firstAction()->title() : QString(), button);
}

QTEST_MAIN(TestMainViewModel)
#include "tst_mainviewmodel.moc"
