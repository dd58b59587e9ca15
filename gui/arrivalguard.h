#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVector>
#include <QtQml>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QInputEvent;
class QKeyEvent;
class QMouseEvent;
class QQuickItem;
class QQuickWindow;
class QWidget;
class QWindow;

namespace Gui {

class ArrivalHold;

// Holds what came by itself (a window, card or banner shown on a timer, a feed's answer or a
// job's end, not because of the press or key just made) out of the user's reach for its first
// moment: the user's press or key was aimed at what lay there before, which the newcomer now
// covers. The moment lasts `moment()` ms from when it can first be seen: the first paint of a
// window, the first frame on the screen that draws an item at least half opaque. Through it,
// presses, double clicks and releases on it go nowhere, neither to it nor to what lies beneath;
// so does the second click of a double click whose first was eaten, whenever it comes. So do
// keys that would act on it or on what it covers: keys given to a held window, keys for a Qt
// Quick item in a held item or under it. A key for a text field is always let through: the user
// is typing there. A press or key let through before keeps its release.
//
// The same holds, without anyone asking, for whatever comes under the pointer in a Qt Quick
// window while what lies there moves by itself: an item held or told to move others (a card
// that comes or goes pushes or pulls the others, a banner that shows or hides), whatever the
// user's hand did just before. So it does for a control under the pointer whose action, enabled
// state or text changes by itself (a job's end turns its "pause" into "play"): what a press
// there would do is the control (the item taking presses and the items it lies in, up to the
// next taking presses) as a `text`, `iconSource`, `icon` or `action` property of theirs reads,
// and whether it is enabled. What the user's own input moves or changes under the pointer (a
// scroll, a filtered list, a hover that reveals a control, keys typed, their own press or key on
// that control and what it changes of it) is the user's doing; the guard looks into the scene
// only on the frames after something moved or changed by itself or after the user's input,
// never at rest.
//
// Each press and key is judged by its own time stamp: one made within the moment goes nowhere
// even when handled after it. Stamps that are not on this system's monotonic clock, in
// milliseconds, are taken as made when handled.
//
// A held window of widgets shows its buttons disabled through the moment, and gets back the
// keyboard where it was; Qt Quick items bind to their attached `Arrival.held` for that look.
//
// Watches the mouse and key events of every window of the application, from the window system
// only (events sent by code go on untouched). GUI thread only.
class ArrivalGuard : public QObject
{
    Q_OBJECT
    QML_ATTACHED(Gui::ArrivalHold)
public:
    // The top-level widget `window` (or the window `window` lies in) has come by itself: it is
    // held from now until `moment()` after its next paint once exposed (at the latest 3 s after
    // it is exposed). A window held again starts its moment again (its content came anew).
    // Installs the guard first when it is not.
    static void hold(QWidget *window);
    // The same for a Qt Quick item, over the part of its window it covers, its moment counted
    // from the swap of its window's first frame synchronised after this call (at the latest
    // 3 s after it); an item out of any window from when it gets one that is exposed.
    static void hold(QQuickItem *item);
    // `item` comes, goes or grows by itself and moves what lies around it in its window: for a
    // while, whatever comes under the pointer there came by itself. `hold` of an item tells as
    // much. Nothing for an item out of any window.
    static void movesOthers(QQuickItem *item);
    // Whether `item` or an item it lies in is held now, by `hold` or for having come under the
    // pointer by itself.
    [[nodiscard]] static bool isHeld(const QQuickItem *item);
    // Whether the window `window` lies in is held now by `hold`.
    [[nodiscard]] static bool isHeld(const QWidget *window);
    // A little over a second (1.2 s), never less than the desktop's double-click interval, nor
    // than SONVEX_TEST_ARRIVAL_MOMENT_MS, with which a test stretches it past any fixed wait.
    [[nodiscard]] static int moment();
    // Installs the guard on the application object, once per application object, and returns
    // it. The application object must exist; it owns the guard.
    static ArrivalGuard *install();
    // The guard, once installed; else null.
    [[nodiscard]] static ArrivalGuard *instance();

    static ArrivalHold *qmlAttachedProperties(QObject *object);

signals:
    // A hold began or ended. As a hold ends, the guard logs "Takes input: " and what it held
    // (`item "<objectName or class>" in window <id> "<title>"` or `window <id> "<title>"`, the
    // id the window system's) at debug level on the "app_Gui" channel: scripts that drive the
    // application wait for that line before they press into what came by itself.
    void holdsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // What a press under the pointer would do may have changed.
    void controlChanged();

private:
    friend class ArrivalHold;

    explicit ArrivalGuard(QObject *parent);

    struct Hold
    {
        QPointer<QObject> target; // a top-level QWidget or a QQuickItem
        // Came under the resting pointer: held for presses there, with no look of its own.
        bool underPointer = false;
        // On the clock: when it came in a window that shows it (-1: not yet), when it was first
        // seen (-1: not yet), and whether its moment is over (kept a while for the stamps of
        // events handled late).
        qint64 heldAt = -1;
        qint64 since = -1;
        bool over = false;
        // Items: once drawn at least half opaque, the frames their window had synchronised
        // before the one that draws it so.
        bool drawn = false;
        quint64 syncsBeforeDrawn = 0;
        // Widgets: a paint seen, its end awaited; the buttons disabled for the moment, and
        // where the keyboard was.
        bool painted = false;
        QVector<QPointer<QAbstractButton>> dimmed;
        QPointer<QWidget> focus;
    };

    // What the guard watches of one Qt Quick window's frames, and only while it needs them.
    struct Frames
    {
        QPointer<QQuickWindow> window;
        // Frames synchronised so far, counted on its render thread while connected.
        std::shared_ptr<std::atomic<quint64>> syncs;
        QMetaObject::Connection synchronized;
        QMetaObject::Connection swapped;
        QMetaObject::Connection animated;
        // Until then (on the clock), what lies in the window moves by itself.
        qint64 movingUntil = -1;
    };

    // The pointer over a Qt Quick window, and what would take a press where it is as the user
    // last saw it.
    struct Pointer
    {
        QPointer<QQuickWindow> window;
        QPointF at; // in the scene
        bool placed = false; // `at` is known
        QPointer<QQuickItem> under;
        // What a press on `under` would do as the user last saw it, and the watch on the signals
        // that tell it changed.
        QVariantList meaning;
        std::vector<QMetaObject::Connection> watch;
        // Told since the last look that it changed, and whether by itself.
        bool changed = false;
        bool changedByItself = false;
        // What lay under the pointer as the user's last move came, read before Qt Quick
        // delivered its hover; until that hover is on the scene, what it reveals in the items it
        // hovers is the user's.
        QPointer<QQuickItem> aimed;
        bool revealing = false;
        // The control the user's last press or key let through went to, and when, on the clock.
        QPointer<QQuickItem> claimed;
        qint64 claimedAt = -1;
        qint64 inputAt = -1; // the user's last input in that window, on the clock
    };

    [[nodiscard]] static qint64 now();
    Hold &add(QObject *target, bool underPointer);
    void seen(Hold &hold);
    // The frames of `window`, watched or not: made on first asking.
    Frames &frames(QQuickWindow *window);
    void watchFrames();
    void frameShown(const QQuickWindow *window, quint64 syncs);
    void frameAnimated(QQuickWindow *window);
    void painted(QWidget *widget);
    void dim(Hold &hold);
    void undim(Hold &hold);
    void endDue();
    void scheduleEnd();
    [[nodiscard]] static QWindow *windowOf(const QObject *target);
    [[nodiscard]] bool isHolding(const Hold &hold) const;
    [[nodiscard]] static bool eats(const Hold &hold, qint64 madeAt);
    [[nodiscard]] qint64 madeAt(const QInputEvent *event) const;
    [[nodiscard]] bool holdsPoint(QWindow *window, const QPointF &scenePos, qint64 madeAt) const;
    [[nodiscard]] bool holdsKeys(QWindow *window, qint64 madeAt) const;
    [[nodiscard]] bool movingByItself(const QQuickWindow *window, qint64 at) const;
    [[nodiscard]] bool followingInput(qint64 at) const;
    void pointerMoved(QWindow *window, const QPointF &scenePos);
    void forgetPointer();
    void setUnder(QQuickItem *under);
    // Reads what lies under the pointer, and holds what came or changed there by itself while
    // no other button than `buttons` was down; true when it held it.
    [[nodiscard]] bool lookUnderPointer(qint64 at, Qt::MouseButtons buttons);
    void userActed(const QWindow *window);
    void inputBegins();
    void inputDelivered();
    [[nodiscard]] bool revealedByMove(const QQuickItem *item) const;
    void claim(QQuickItem *control);
    void keyLetThrough(const QWindow *window);
    [[nodiscard]] bool mouseEvent(QWindow *window, const QMouseEvent *event);
    [[nodiscard]] bool keyEvent(QWindow *window, QKeyEvent *event);
    [[nodiscard]] bool secondOfEaten(const QMouseEvent *event) const;

    QTimer mEndTimer;
    std::vector<Hold> mHolds;
    std::vector<Frames> mFrames;
    Pointer mPointer;
    // The button of the press being eaten, until its release, and whether that press was the
    // second click of an eaten one; then where and when a first click eaten was, for the
    // second click of its double click, until the next press.
    Qt::MouseButton mEating = Qt::NoButton;
    bool mEatingSecond = false;
    Qt::MouseButton mEatenButton = Qt::NoButton;
    QPointF mEatenAt; // on the screen
    ulong mEatenReleasedAt = 0;
    bool mHaveEatenClick = false;
    // The keys whose press was eaten, until their release.
    QSet<int> mEatenKeys;
    // An input event of the user's is being delivered, until the turn after; a turn is asked
    // for. Held items tell their look of the hold while this counts up.
    bool mDelivering = false;
    bool mDeliveryPosted = false;
    int mOwnChanges = 0;
};

} // namespace Gui
