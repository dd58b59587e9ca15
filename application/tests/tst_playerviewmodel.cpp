/*
 * Drives the player view model over a real list stack. A NotifyList feeds a NotifyListModel, a
 * MediaFilter wraps that model, and the Player reads rows only through the filter. init builds
 * fresh objects for each test and cleanup tears them down. Items go in through add, so the player
 * is connected to each one and recomputes its actions. The tests then check which item becomes
 * current, which neighbours count as playable, and how play, pause, completion and removal move
 * the current item. Items are restored finished files over a short MP3 clip, paused conversions of
 * a video clip, or bare restored items with nothing to open.
 */
#include "application/playerviewmodel.h"

#include "application/audioplayer.h"
#include "application/mediafilter.h"
#include "base/action.h"
#include "base/notifylist.h"
#include "base/notifylistmodel.h"
#include "testsupport.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

using ViewModel::MediaItem;

namespace {

// Bound in milliseconds for each wait on real conversion or playback.
constexpr int Timeout = 60000;

} // namespace

class TestPlayerViewModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nextPreviousAndActions_data();
    void nextPreviousAndActions();
    void secondItemTakesThePlayer();
    void togglePlayFollowsTheItemState();
    void completedFileStartsTheNext();
    void removedCurrentItemHandsOn_data();
    void removedCurrentItemHandsOn();

private:
    // A finished item titled `title` over a copy of a 1 s MP3.
    QSharedPointer<MediaItem> doneItem(const QString &title);
    // An item whose conversion runs and is held paused, so it has no output to play.
    QSharedPointer<MediaItem> convertingItem();
    // A null item records a failure and returns from this helper only, so the calling test carries
    // on without that row.
    void add(const QSharedPointer<MediaItem> &item);
    // Adds a row per name: "converting" (a paused conversion), "idle" (an item that never
    // opened anything) or the title of a done item; answers the items by name.
    QHash<QString, QSharedPointer<MediaItem>> addRows(const QStringList &rows);
    [[nodiscard]] QString titleOf(const QSharedPointer<MediaItem> &item) const;

    // Holds the copied clips and the conversion output; init replaces it, which deletes the
    // previous test's folder.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<Base::NotifyList> mList;
    std::unique_ptr<Base::NotifyListModel> mModel;
    // Shared because the Player is constructed with it and keeps it, not only this fixture.
    QSharedPointer<ViewModel::MediaFilter> mFilter;
    std::unique_ptr<ViewModel::Player> mPlayer;
};

void TestPlayerViewModel::initTestCase()
{
    TestSupport::useNullAudioDevice();
}

void TestPlayerViewModel::init()
{
    // Order matters: the model reads from the list, the filter needs its source model before the
    // Player is built on it, and the Player needs the filter.
    mDir = std::make_unique<QTemporaryDir>();
    mList = std::make_unique<Base::NotifyList>();
    mModel = std::make_unique<Base::NotifyListModel>(mList.get(), QStringList());
    mFilter = QSharedPointer<ViewModel::MediaFilter>::create();
    mFilter->setSourceModel(mModel.get());
    mPlayer = std::make_unique<ViewModel::Player>(mFilter);
}

void TestPlayerViewModel::cleanup()
{
    // Teardown runs in reverse. The player goes first so it no longer watches items. The list is
    // emptied while the model and filter still exist. Only then are the filter, model and list
    // destroyed.
    mPlayer.reset();
    mList->clear();
    mFilter.reset();
    mModel.reset();
    mList.reset();
}

QSharedPointer<MediaItem> TestPlayerViewModel::doneItem(const QString &title)
{
    const QString path = mDir->filePath(title + QStringLiteral(".mp3"));
    // Each title gets its own file in the temporary folder, so two done items never share an
    // output path.
    QFile::copy(TestSupport::clip(QStringLiteral("tone_1s.mp3")), path);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("title"), title);
    element.setAttribute(QStringLiteral("outputPath"), path);
    // Restored items take the player's lessor; load reads the title and outputPath attributes, and
    // a failed load gives a null pointer that add then rejects.
    auto item = MediaItem::createRestored(mPlayer->lessor());
    if (!item->load(document, element))
        return {};
    return item;
}

QSharedPointer<MediaItem> TestPlayerViewModel::convertingItem()
{
    ViewModel::OutputSettings settings;
    settings.path = mDir->filePath(QStringLiteral("converted"));
    auto item = MediaItem::create(TestSupport::clip(QStringLiteral("h264_aac_60s.mp4")), settings,
                                  mPlayer->lessor());
    // First waits for the item to leave OpenState, then pauses the converter and waits for
    // PauseState; either timeout gives a null item.
    if (!QTest::qWaitFor([&] { return item->state() != MediaItem::OpenState; }, Timeout))
        return {};
    item->pauseConverter();
    if (!QTest::qWaitFor([&] { return item->state() == MediaItem::PauseState; }, Timeout))
        return {};
    return item;
}

void TestPlayerViewModel::add(const QSharedPointer<MediaItem> &item)
{
    QVERIFY(item);
    mList->append(item);
    mPlayer->connectItem(item);
    mPlayer->updateActions();
}

QHash<QString, QSharedPointer<MediaItem>> TestPlayerViewModel::addRows(const QStringList &rows)
{
    QHash<QString, QSharedPointer<MediaItem>> byName;
    for (const QString &row : rows) {
        // converting and idle are keywords and every other name is a done item's title; a repeated
        // name is added twice but keeps only its last item in the hash, because insert replaces.
        auto item = row == QLatin1String("converting") ? convertingItem()
                    : row == QLatin1String("idle")     ? MediaItem::createRestored(mPlayer->lessor())
                                                       : doneItem(row);
        byName.insert(row, item);
        add(item);
    }
    return byName;
}

QString TestPlayerViewModel::titleOf(const QSharedPointer<MediaItem> &item) const
{
    // Maps a null item to none so the expected columns can name the absent case.
    return item ? item->title() : QStringLiteral("none");
}

void TestPlayerViewModel::nextPreviousAndActions_data()
{
    QTest::addColumn<QStringList>("rows"); // "converting" or a done item's title
    QTest::addColumn<QString>("current");  // "" for none
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("actions"); // enabled: play, next, previous as "1"/"0"

    // The middle row is a paused conversion with no output to play, so next and previous skip it:
    // from alpha, both directions reach gamma.
    const QStringList three{"alpha", "converting", "gamma"};
    QTest::newRow("empty list") << QStringList{} << "" << "" << "none" << "none" << "000";
    // With no current item, next starts from the first playable row and previous from the last;
    // only play is enabled.
    QTest::newRow("no current item") << three << "" << "" << "alpha" << "gamma" << "100";
    QTest::newRow("first current") << three << "alpha" << "" << "gamma" << "gamma" << "111";
    QTest::newRow("third current wraps") << three << "gamma" << "" << "alpha" << "alpha" << "111";
    // h264 matches only the converting row, which cannot play, so there is no neighbour, yet play
    // is still expected to be enabled.
    QTest::newRow("filter leaves only converting rows")
        << three << "alpha" << "h264" << "none" << "none" << "100";
    // The phrase gamma hides alpha, the current item, yet next and previous are still found from
    // its place and both land on gamma.
    QTest::newRow("filter hides the current item")
        << three << "alpha" << "gamma" << "gamma" << "gamma" << "111";
    // A lone playable item is its own next and previous, and all three actions stay on.
    QTest::newRow("lone playable item") << QStringList{"alpha"} << "alpha" << ""
                                        << "alpha" << "alpha" << "111";
}

void TestPlayerViewModel::nextPreviousAndActions()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, current);
    QFETCH(QString, phrase);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    QFETCH(QString, actions);

    const auto byTitle = addRows(rows);
    if (!current.isEmpty()) {
        QSignalSpy changes(mPlayer.get(), &ViewModel::Player::currentItemChanged);
        // Setting the same item twice must emit currentItemChanged only once.
        mPlayer->setCurrentItem(byTitle.value(current));
        mPlayer->setCurrentItem(byTitle.value(current));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(mPlayer->currentItem(), byTitle.value(current).data());
    }
    mFilter->setFilterPhrase(phrase);
    // Called again after the phrase changes so the enabled flags reflect the filtered rows.
    mPlayer->updateActions();

    QCOMPARE(titleOf(mPlayer->nextPlayableItem()), next);
    QCOMPARE(titleOf(mPlayer->previousPlayableItem()), previous);
    // Builds a three-character string from the flags in the order play, next, previous, for
    // example 111 when all are on.
    const QString enabled = QString::number(mPlayer->playAction()->isEnabled())
                            + QString::number(mPlayer->nextAction()->isEnabled())
                            + QString::number(mPlayer->previousAction()->isEnabled());
    QCOMPARE(enabled, actions);
}

void TestPlayerViewModel::secondItemTakesThePlayer()
{
    const auto a = doneItem(QStringLiteral("alpha"));
    const auto b = doneItem(QStringLiteral("beta"));
    add(a);
    add(b);

    // Playing an item makes it the view model's current item without a separate setCurrentItem
    // call.
    a->play();
    QCOMPARE(a->state(), MediaItem::PlayerPlayState);
    QCOMPARE(mPlayer->currentItem(), a.data());

    // Starting a second item stops the first, which returns to DoneState with its player time at
    // 0, while the audio player keeps playing for the new item.
    b->play();
    QCOMPARE(a->state(), MediaItem::DoneState);
    QCOMPARE(a->playerTime(), qint64(0));
    QCOMPARE(b->state(), MediaItem::PlayerPlayState);
    QCOMPARE(mPlayer->currentItem(), b.data());
    QCOMPARE(mPlayer->player()->state(), Multimedia::Player::PlayState);
}

void TestPlayerViewModel::togglePlayFollowsTheItemState()
{
    const auto done = doneItem(QStringLiteral("alpha"));
    const auto converting = convertingItem();
    add(done);
    add(converting);

    // Toggling a converting item leaves it in PauseState and does not start the audio player.
    converting->togglePlay();
    QCOMPARE(converting->state(), MediaItem::PauseState);
    QCOMPARE(mPlayer->player()->state(), Multimedia::Player::StopState);

    QList<MediaItem::State> states;
    // Three toggles from DoneState give play, pause, play: the first starts playback and later
    // ones switch between playing and paused.
    for (int i = 0; i < 3; ++i) {
        done->togglePlay();
        states << done->state();
    }
    QCOMPARE(states, (QList<MediaItem::State>{MediaItem::PlayerPlayState,
                                              MediaItem::PlayerPauseState,
                                              MediaItem::PlayerPlayState}));
}

void TestPlayerViewModel::completedFileStartsTheNext()
{
    const auto a = doneItem(QStringLiteral("alpha"));
    const auto b = doneItem(QStringLiteral("beta"));
    add(a);
    add(b);
    // Playback goes round the list for as long as it runs; the first steps are what count.
    QStringList events;
    QObject listener; // ends the connections with the test, while the list still holds items
    // Connected before the player view model's own reaction, which moves on to the next row.
    auto *player = mPlayer->player();
    // This drops every connection from the audio player to the view model, not just completed, and
    // only completed is wired again below.
    player->disconnect(mPlayer.get());
    connect(player, &Multimedia::AudioPlayer::completed, &listener,
            [&] { events << mPlayer->currentItem()->title() + " completed"; });
    connect(player, &Multimedia::AudioPlayer::completed, mPlayer.get(),
            &ViewModel::Player::onPlayerCompleted);
    connect(b.data(), &MediaItem::stateChanged, &listener, [&] {
        if (b->state() == MediaItem::PlayerPlayState)
            events << "beta plays";
    });

    mPlayer->play(); // no current item: the first playable row
    QCOMPARE(a->state(), MediaItem::PlayerPlayState);
    // Beta can only start once alpha's 1 s clip has played through, so the wait covers real
    // playback time.
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("beta plays"), Timeout);
    // Only the first two events are compared because playback keeps cycling round the list and may
    // record more before this line runs.
    QCOMPARE(events.mid(0, 2), (QStringList{"alpha completed", "beta plays"}));
}

void TestPlayerViewModel::removedCurrentItemHandsOn_data()
{
    QTest::addColumn<QStringList>("rows"); // "idle" (nothing to play) or a done item's title
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("leaving");
    QTest::addColumn<QString>("after"); // the current item afterwards, "none" for none

    const QStringList three{"alpha", "beta", "gamma"};
    QTest::newRow("the next row") << three << "beta" << QStringList{"beta"} << "gamma";
    QTest::newRow("wraps to the first") << three << "gamma" << QStringList{"gamma"} << "alpha";
    // idle never opened anything, so the hand-on passes it and lands on gamma.
    QTest::newRow("passes over rows with nothing to play")
        << QStringList{"alpha", "idle", "gamma"} << "alpha" << QStringList{"alpha"} << "gamma";
    // Rows removed in the same batch are passed too: from beta, gamma is leaving as well, so delta
    // becomes current.
    QTest::newRow("passes over rows leaving with it")
        << QStringList{"alpha", "beta", "gamma", "delta"} << "beta" << QStringList{"beta", "gamma"}
        << "delta";
    // When no remaining row can play, the current item becomes null.
    QTest::newRow("nothing else to play")
        << QStringList{"alpha", "idle"} << "alpha" << QStringList{"alpha"} << "none";
    QTest::newRow("everything leaves") << three << "alpha" << three << "none";
    // Removing a row other than the current one leaves the current item as it was.
    QTest::newRow("another row leaves") << three << "alpha" << QStringList{"beta"} << "alpha";
}

// The list under the filter announces a removal before it makes it; the player then hands
// the current item on to the row that follows it.
void TestPlayerViewModel::removedCurrentItemHandsOn()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, current);
    QFETCH(QStringList, leaving);
    QFETCH(QString, after);

    const auto byTitle = addRows(rows);
    mPlayer->setCurrentItem(byTitle.value(current));

    Base::ObjectList removed;
    for (const QString &title : leaving)
        removed << byTitle.value(title);
    // The announcement comes while the leaving items are still in the list, so the player can look
    // past them; the removals follow, then itemsRemoved finishes the change.
    mPlayer->itemsAboutToBeRemoved(*mList, removed);
    for (const auto &item : qAsConst(removed))
        mList->removeAt(mList->indexOf(item));
    removed.clear();
    mPlayer->itemsRemoved();

    const auto *now = mPlayer->currentItem();
    QCOMPARE(now ? now->title() : QStringLiteral("none"), after);
}

QTEST_MAIN(TestPlayerViewModel)
#include "tst_playerviewmodel.moc"
