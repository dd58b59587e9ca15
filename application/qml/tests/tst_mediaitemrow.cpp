// One conversion row on an item that carries the real enumerations of "vantel.application":
// what the row shows and offers in each state.
#include "realpointer.h"
#include "viewtestsupport.h"

#include "application/app/qmlsetup.h"
#include "application/itemstatus.h"
#include "application/mediaitem.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using ViewModel::ItemStatus;
using ViewModel::MediaItem;

namespace {

// The row's side of ViewModel::MediaItem: its properties, set by the test, the texts the
// real item's formatter makes of them, and its invokables, counted.
class FakeItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title NOTIFY changed)
    Q_PROPERTY(qlonglong duration MEMBER duration NOTIFY changed)
    Q_PROPERTY(QString thumbnail MEMBER thumbnail NOTIFY changed)
    Q_PROPERTY(QString quality MEMBER quality NOTIFY changed)
    Q_PROPERTY(int converterCompleteness MEMBER converterCompleteness NOTIFY changed)
    Q_PROPERTY(qlonglong converterTime MEMBER converterTime NOTIFY changed)
    Q_PROPERTY(qlonglong playerTime MEMBER playerTime NOTIFY changed)
    Q_PROPERTY(int state MEMBER state NOTIFY changed)
    Q_PROPERTY(int error MEMBER error NOTIFY changed)
    Q_PROPERTY(bool showOutputAvailable MEMBER showOutputAvailable NOTIFY changed)
    Q_PROPERTY(bool playAvailable MEMBER playAvailable NOTIFY changed)
    Q_PROPERTY(bool pauseAvailable MEMBER pauseAvailable NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(int controlState READ controlState NOTIFY changed)
public:
    // The statusLine test checks that the row's title label shows this default unchanged.
    QString title = QStringLiteral("clip");
    // The expected status lines read this as milliseconds: 125000 ms is 125 s, which is 2 min 5 s,
    // so every status line starts "02:05".
    qlonglong duration = 125000;
    QString thumbnail;
    QString quality = QStringLiteral("MP3 \u00B7 320k");
    int converterCompleteness = 0;
    // A negative time is the case the "no estimate yet" rows rely on: with -1 the converting line
    // ends after the percentage, while 3000 adds a remaining-time part.
    qlonglong converterTime = -1;
    qlonglong playerTime = 0;
    int state = MediaItem::NoState;
    int error = MediaItem::NoError;
    bool showOutputAvailable = false;
    bool playAvailable = false;
    bool pauseAvailable = false;
    // Each invokable appends here in call order, and the tests compare the whole list, so a stray
    // or repeated call also fails them.
    QStringList calls;

    // The text comes from the real ViewModel::ItemStatus formatter, so the row is tested against
    // genuine status texts. The braced list must follow the field order that formatter's argument
    // expects.
    QString statusText() const
    {
        return ItemStatus::text({MediaItem::State(state), MediaItem::Error(error), duration,
                                 quality, converterCompleteness, converterTime, playerTime});
    }
    // The thumbnail control's state also comes from the real mapping, so controlState_data pins
    // down that mapping as seen through the row.
    int controlState() const { return ItemStatus::controlState(MediaItem::State(state)); }

    Q_INVOKABLE void showOutput() { calls << QStringLiteral("showOutput"); }
    Q_INVOKABLE void togglePlay() { calls << QStringLiteral("togglePlay"); }
    Q_INVOKABLE void play() { calls << QStringLiteral("play"); }
    Q_INVOKABLE void pause() { calls << QStringLiteral("pause"); }
    // The flagged overload records a different entry from the plain one, so a list holding just
    // "deleteItem" proves the row called the no-argument form.
    Q_INVOKABLE void deleteItem(bool file) { calls << QStringLiteral("deleteItem(%1)").arg(file); }
    Q_INVOKABLE void deleteItem() { calls << QStringLiteral("deleteItem"); }
    Q_INVOKABLE void pauseConverter() { calls << QStringLiteral("pauseConverter"); }
    Q_INVOKABLE void resumeConverter() { calls << QStringLiteral("resumeConverter"); }

    // Sets the availability the real item derives from its state.
    void setState(MediaItem::State value)
    {
        // The tests assign fields such as error or converterTime directly, which emits nothing.
        // This call is what raises changed, so it must come after those assignments for the row to
        // show them.
        state = value;
        // Only DoneState, PlayerPlayState and PlayerPauseState count as finished, and only these
        // offer Show in Folder.
        const bool done = value == MediaItem::DoneState || value == MediaItem::PlayerPlayState
                          || value == MediaItem::PlayerPauseState;
        showOutputAvailable = done;
        playAvailable = value == MediaItem::DoneState || value == MediaItem::PlayerPauseState;
        pauseAvailable = value == MediaItem::PlayerPlayState;
        // A single emit after every field is set, so bindings never see a state paired with stale
        // availability flags.
        emit changed();
    }

signals:
    // One signal serves as NOTIFY for every property, so any change re-evaluates all of the row's
    // bindings to this item.
    void changed();
};

// The thumbnail control's states (MediaItemControl.ItemState).
enum ControlState { NoControlState = -1, Busy = 0, Download = 1, Restart = 2, Error = 3, Playing = 4, Paused = 5 };

} // namespace

class MediaItemRowTest : public QObject
{
    Q_OBJECT

private slots:
    // init and cleanup run around every test function and every data row, so each case starts from
    // a fresh item, view and theme.
    void initTestCase();
    void init();
    void cleanup();

    void statusLine_data();
    void statusLine();
    void controlState_data();
    void controlState();
    void contextMenu_data();
    void contextMenu();
    void controlActionsReachTheItem_data();
    void controlActionsReachTheItem();
    void hoverButtons_data();
    void hoverButtons();
    void buttonShownWhileHiddenLiesInItsPlace();

private:
    // Looked up again on each call by object name, so it always reflects the current view and
    // returns null if the host names no item "row".
    [[nodiscard]] QQuickItem *row() const;
    [[nodiscard]] QQuickItem *child(const char *name) const;

    // cleanup destroys the view before this item, because the view's context still refers to the
    // item through the "item" property.
    std::unique_ptr<FakeItem> mItem;
    std::unique_ptr<QQuickView> mView;
    // Not owned here: init parents the theme to the engine, so it is destroyed together with the
    // view.
    QObject *mTheme = nullptr;
};

void MediaItemRowTest::initTestCase()
{
    ViewTest::setUpQml();
}

void MediaItemRowTest::init()
{
    mItem = std::make_unique<FakeItem>();
    mView = std::make_unique<QQuickView>();
    QQmlEngine *engine = mView->engine();
    // Import paths must be in place before any component is created, or the theme and row imports
    // would not resolve.
    for (const QString &path : Gui::Qml::importPaths())
        engine->addImportPath(path);
    QQmlComponent theme(engine, QUrl(QStringLiteral("qrc:/gui/Theme.qml")));
    // The theme is created and published before setSource, because the row's bindings read
    // themeContext while the host file loads.
    mTheme = theme.create();
    QVERIFY2(mTheme, qPrintable(theme.errorString()));
    mTheme->setParent(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("themeContext"), mTheme);
    // The QML side reaches the fake only through this context property, standing where the
    // application supplies a MediaItem.
    engine->rootContext()->setContextProperty(QStringLiteral("item"), mItem.get());
    mView->setSource(QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/RowHost.qml")));
    // On a load failure only the first error is reported. value(0) yields an empty error instead
    // of failing when the list is empty.
    QVERIFY2(mView->status() == QQuickView::Ready, qPrintable(mView->errors().value(0).toString()));
    mView->show();
    // Mouse events sent before the window is exposed could be lost, so the tests wait for exposure
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(mView.get()));
}

void MediaItemRowTest::cleanup()
{
    // The view goes first so no binding evaluates against an item that has already been freed.
    mView.reset();
    mItem.reset();
}

QQuickItem *MediaItemRowTest::row() const
{
    return mView->rootObject()->findChild<QQuickItem *>(QStringLiteral("row"));
}

QQuickItem *MediaItemRowTest::child(const char *name) const
{
    // Every child is searched for under the row, not the whole view, so names only need to be
    // unique within the row.
    return row()->findChild<QQuickItem *>(QString::fromLatin1(name));
}

void MediaItemRowTest::statusLine_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::addColumn<qlonglong>("converterTime");
    QTest::addColumn<QString>("expected");
    // Every expected line starts with duration and quality; the lambda below appends the
    // state-dependent tail.
    const QString head = QStringLiteral("02:05 \u00B7 MP3 \u00B7 320k");
    auto row = [&](const char *name, MediaItem::State state, MediaItem::Error error, qlonglong time,
                   const QString &tail) {
        QTest::newRow(name) << int(state) << int(error) << time << head + tail;
    };
    row("no state", MediaItem::NoState, MediaItem::NoError, -1, QString());
    row("done", MediaItem::DoneState, MediaItem::NoError, -1, QString());
    // Opening adds only a loading notice, with no time or percentage.
    row("opening", MediaItem::OpenState, MediaItem::NoError, -1, QStringLiteral(" \u00B7 loading..."));
    row("playing", MediaItem::PlayerPlayState, MediaItem::NoError, -1,
        QStringLiteral(" \u00B7 0:07 playing"));
    row("player paused", MediaItem::PlayerPauseState, MediaItem::NoError, -1,
        QStringLiteral(" \u00B7 0:07 paused"));
    row("converting, no estimate yet", MediaItem::ConvertState, MediaItem::NoError, -1,
        QStringLiteral(" \u00B7 42% converted"));
    row("converting with estimate", MediaItem::ConvertState, MediaItem::NoError, 3000,
        QStringLiteral(" \u00B7 42% converted \u00B7 3 seconds remain"));
    // A paused conversion keeps the percentage but shows "paused" in place of the estimate, even
    // though a time of 3000 is set.
    row("conversion paused", MediaItem::PauseState, MediaItem::NoError, 3000,
        QStringLiteral(" \u00B7 42% converted \u00B7 paused"));
    row("input error", MediaItem::ErrorState, MediaItem::InvalidInputError, -1,
        QStringLiteral(" \u00B7 Can't access the input file."));
    row("output error", MediaItem::ErrorState, MediaItem::InvalidOutputError, -1,
        QStringLiteral(" \u00B7 Can't access the output file."));
    row("output folder error", MediaItem::ErrorState, MediaItem::InvalidOutputFolderError, -1,
        QStringLiteral(" \u00B7 Can't access the output folder. Please check the Preferences."));
    row("conversion error", MediaItem::ErrorState, MediaItem::ConvertError, -1,
        QStringLiteral(" \u00B7 Can't extract audio."));
    // An error state with no reason falls back to a generic text.
    row("error without a reason", MediaItem::ErrorState, MediaItem::NoError, -1,
        QStringLiteral(" \u00B7 Unknown error"));
}

void MediaItemRowTest::statusLine()
{
    QFETCH(int, state);
    QFETCH(int, error);
    QFETCH(qlonglong, converterTime);
    QFETCH(QString, expected);
    mItem->error = error;
    // Gives the "42%" in the converting rows. States that do not convert ignore it.
    mItem->converterCompleteness = 42;
    mItem->converterTime = converterTime;
    // 7400 ms is 7.4 s, which the expected lines show as "0:07", whole seconds only.
    mItem->playerTime = 7400;
    mItem->setState(MediaItem::State(state));
    QCOMPARE(child("status")->property("text").toString(), expected);
    QCOMPARE(child("title")->property("text").toString(), QStringLiteral("clip"));
}

void MediaItemRowTest::controlState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no state") << int(MediaItem::NoState) << int(NoControlState) << true;
    // Opening shows the busy control but disabled, while converting shows the same control enabled
    // so it can pause.
    QTest::newRow("opening") << int(MediaItem::OpenState) << int(Busy) << false;
    QTest::newRow("converting") << int(MediaItem::ConvertState) << int(Busy) << true;
    QTest::newRow("conversion paused") << int(MediaItem::PauseState) << int(Download) << true;
    // A finished item and a paused player both show the Paused control, the one that offers play.
    QTest::newRow("done") << int(MediaItem::DoneState) << int(Paused) << true;
    QTest::newRow("error") << int(MediaItem::ErrorState) << int(Error) << true;
    QTest::newRow("playing") << int(MediaItem::PlayerPlayState) << int(Playing) << true;
    QTest::newRow("player paused") << int(MediaItem::PlayerPauseState) << int(Paused) << true;
}

void MediaItemRowTest::controlState()
{
    QFETCH(int, state);
    QFETCH(int, control);
    QFETCH(bool, enabled);
    mItem->setState(MediaItem::State(state));
    QQuickItem *itemControl = child("itemControl");
    QCOMPARE(itemControl->property("itemState").toInt(), control);
    QCOMPARE(itemControl->isEnabled(), enabled);
}

void MediaItemRowTest::contextMenu_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("pauseAll");
    QTest::addColumn<bool>("resumeAll");
    // Shown entries in order; "-" a separator, a trailing "!" a disabled entry.
    QTest::addColumn<QStringList>("entries");
    // These five entries close every menu. An error row shows nothing else, as the last data row
    // expects.
    const QStringList tail{"Add Video...", "-", "Remove", "Remove File", "Remove all"};
    QTest::newRow("converting, pause all on")
        << int(MediaItem::ConvertState) << true << false
        << QStringList{"Pause", "-", "Pause All", "Resume All!", "-"} + tail;
    QTest::newRow("conversion paused, resume all on")
        << int(MediaItem::PauseState) << false << true
        << QStringList{"Resume", "-", "Pause All!", "Resume All", "-"} + tail;
    QTest::newRow("done, nothing running")
        << int(MediaItem::DoneState) << false << false
        << QStringList{"Show in Folder", "-"} + tail;
    QTest::newRow("error, nothing running") << int(MediaItem::ErrorState) << false << false << tail;
}

void MediaItemRowTest::contextMenu()
{
    QFETCH(int, state);
    QFETCH(bool, pauseAll);
    QFETCH(bool, resumeAll);
    QFETCH(QStringList, entries);
    mItem->setState(MediaItem::State(state));
    // The host exposes these flags, so the row's Pause All and Resume All entries can be turned on
    // or off per case.
    mView->rootObject()->setProperty("pauseAllEnabled", pauseAll);
    mView->rootObject()->setProperty("resumeAllEnabled", resumeAll);

    ViewTest::click(row(), Qt::RightButton);
    auto *menu = row()->property("contextMenu").value<QObject *>();
    QVERIFY(menu);
    // Polled because the popup may finish opening after the click returns.
    QTRY_VERIFY(menu->property("opened").toBool());
    QStringList shown;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
        QVERIFY(entry);
        // Entries hidden in the current state are left out, so the list holds only what a user
        // would see.
        if (!entry->isVisible())
            continue;
        const QVariant text = entry->property("text");
        // An entry with no text property is taken as a separator.
        if (!text.isValid()) {
            shown << QStringLiteral("-");
            continue;
        }
        // A trailing "!" marks a disabled entry, matching the notation in contextMenu_data.
        shown << text.toString() + (entry->isEnabled() ? QString() : QStringLiteral("!"));
    }
    QCOMPARE(shown, entries);
}

void MediaItemRowTest::controlActionsReachTheItem_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("call");
    // The same control calls a different method in each state. The row names describe the icon
    // that makes the call.
    QTest::newRow("the cross pauses") << int(MediaItem::ConvertState) << "pauseConverter";
    QTest::newRow("the download icon resumes") << int(MediaItem::PauseState) << "resumeConverter";
    QTest::newRow("play on a finished item") << int(MediaItem::DoneState) << "play";
    QTest::newRow("pause while playing") << int(MediaItem::PlayerPlayState) << "pause";
}

void MediaItemRowTest::controlActionsReachTheItem()
{
    QFETCH(int, state);
    QFETCH(QString, call);
    mItem->setState(MediaItem::State(state));
    ViewTest::click(child("itemControl"));
    // An exact one-entry list, so a click that reached the item twice, or called another method as
    // well, fails.
    QCOMPARE(mItem->calls, QStringList{call});
}

void MediaItemRowTest::hoverButtons_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("showShown");
    QTest::newRow("finished: remove and show in folder") << int(MediaItem::DoneState) << true;
    QTest::newRow("failed: remove only") << int(MediaItem::ErrorState) << false;
}

void MediaItemRowTest::hoverButtons()
{
    QFETCH(int, state);
    QFETCH(bool, showShown);
    mItem->setState(MediaItem::State(state));
    QQuickItem *remove = child("removeButton");
    QQuickItem *show = child("showButton");
    // The buttons start hidden and appear only while the pointer is over the row.
    QVERIFY(!remove->isVisible());
    // A point assumed to lie inside the row in RowHost's layout, away from the buttons.
    QTest::mouseMove(mView.get(), QPoint(200, 32));
    QTRY_VERIFY(remove->isVisible());
    // The buttons take their size from their icons, which load on their own.
    QTRY_VERIFY(remove->width() > 0 && (!showShown || show->width() > 0));
    QCOMPARE(show->isVisible(), showShown);
    QCOMPARE(remove->property("tooltipText").toString(), QStringLiteral("Remove"));

    // Moved onto the button first, as a real pointer is: the buttons must stay.
    const QPointF onRemove = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2));
    QTest::mouseMove(mView.get(), onRemove.toPoint());
    QVERIFY(remove->isVisible());
    // The remove button stays reachable after its own hover, which the visibility check above
    // confirms.
    ViewTest::click(remove);
    if (showShown) {
        const QPointF onShow = show->mapToScene(QPointF(show->width() / 2, show->height() / 2));
        QTest::mouseMove(mView.get(), onShow.toPoint());
        ViewTest::click(show);
    }
    // Clicks are recorded in order, remove first, and the failed row must never produce
    // showOutput.
    const QStringList expected = showShown ? QStringList{"deleteItem", "showOutput"}
                                           : QStringList{"deleteItem"};
    QCOMPARE(mItem->calls, expected);
}

// A job's end shows Show in Folder while the row's buttons are hidden. The hover that first
// draws them draws each in its place at once: a press on the bin, handed over with that move
// before any frame, removes the row and opens no folder.
void MediaItemRowTest::buttonShownWhileHiddenLiesInItsPlace()
{
    // Converting keeps Show in Folder unavailable, so only the bin is laid out while the buttons
    // are hidden.
    mItem->setState(MediaItem::ConvertState);
    QQuickItem *remove = child("removeButton");
    // The icon still loads while hidden; without a width, the bin's scene position below would be
    // meaningless.
    QTRY_VERIFY(remove->width() > 0);
    QVERIFY(!remove->isVisible());
    // The spy is attached before the state change, so the frame it waits for is one drawn after
    // the change.
    QSignalSpy frames(mView.get(), &QQuickWindow::frameSwapped);
    mItem->setState(MediaItem::DoneState);
    // Drawn with its new status line, everything laid out that would be.
    QVERIFY(frames.wait(30000));
    // Taken from the layout after that frame, while the buttons are still hidden: the point where
    // the bin should already be.
    const QPointF onRemove =
        remove->mapRectToScene(QRectF(0, 0, remove->width(), remove->height())).center();

    // From outside the row: Qt drops a move to where the pointer last was.
    PointerTesting::RealPointer pointer;
    // Same x as the bin, 20 px below the row, so the following move starts from outside and is not
    // dropped.
    pointer.moveTo(mView.get(), QPointF(onRemove.x(), row()->height() + 20));
    pointer.moveAndClick(mView.get(), onRemove);
    // Only the delete proves the press landed on the bin, not on the newly shown Show in Folder
    // button.
    QCOMPARE(mItem->calls, QStringList{"deleteItem"});
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Set before qExec, so any code that reads the application's names during the tests sees these
    // values.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("MediaItemRow"));
    MediaItemRowTest test;
    // qExec runs the private slots in declaration order, calling init and cleanup around each one.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediaitemrow.moc"
