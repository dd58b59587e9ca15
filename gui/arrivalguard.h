#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>
#include <QtQml>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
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
// covers. For `moment()` ms from when it can first be seen (a window exposed; an item in the
// first frame drawn after it came that is on the screen), every press,
// double click and release of the mouse on it, and every key its window is given, shortcuts
// included, go nowhere, neither to it nor to what lies beneath; so does the second click of a
// double click whose first was eaten, whenever it comes. A press or key let through before
// keeps its release. After the moment everything goes on as before.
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
    // held from now until `moment()` after its window is next exposed, or after now when it is
    // shown already. A window held again starts its moment again (its content came anew).
    // Installs the guard first when it is not.
    static void hold(QWidget *window);
    // The same for a Qt Quick item, over the part of its window it covers, its moment counted
    // from the swap of its window's first frame synchronised after this call (at the latest
    // 3 s after it); an item out of any window from when it gets one that is exposed.
    static void hold(QQuickItem *item);
    // Whether `item` or an item it lies in is held now.
    [[nodiscard]] static bool isHeld(const QQuickItem *item);
    // A little over a second (1.2 s), never less than the desktop's double-click interval.
    [[nodiscard]] static int moment();
    // Installs the guard on the application object, once per application object, and returns
    // it. The application object must exist; it owns the guard.
    static ArrivalGuard *install();
    // The guard, once installed; else null.
    [[nodiscard]] static ArrivalGuard *instance();

    static ArrivalHold *qmlAttachedProperties(QObject *object);

signals:
    // A hold began or ended.
    void holdsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ArrivalGuard(QObject *parent);

    struct Hold
    {
        QPointer<QObject> target; // a top-level QWidget or a QQuickItem
        qint64 since = -1; // on mClock, once it can be seen
        // Items: when held, and once drawn at least half opaque, the frames their window had
        // synchronised before the one that draws it so.
        qint64 heldAt = -1;
        bool drawn = false;
        quint64 syncsBeforeDrawn = 0;
        // Widgets: the buttons disabled for the moment, and where the keyboard was.
        QVector<QPointer<QAbstractButton>> dimmed;
        QPointer<QWidget> focus;
    };

    // Frames of one Qt Quick window synchronised so far, counted on its render thread.
    using FrameCount = std::shared_ptr<std::atomic<quint64>>;

    void add(QObject *target, QWindow *window);
    void start(Hold &hold);
    [[nodiscard]] FrameCount frameCount(QQuickWindow *window);
    void frameShown(const QQuickWindow *window, quint64 syncs);
    void frameAnimated(QQuickWindow *window);
    void dim(Hold &hold);
    void undim(Hold &hold);
    void endDue();
    void scheduleEnd();
    [[nodiscard]] static QWindow *windowOf(const QObject *target);
    [[nodiscard]] bool holdsWindow(const QWindow *window) const;
    [[nodiscard]] bool holdsPoint(const QWindow *window, const QPointF &scenePos) const;
    [[nodiscard]] bool mouseEvent(QWindow *window, const QMouseEvent *event);
    [[nodiscard]] bool keyEvent(QWindow *window, QKeyEvent *event);
    [[nodiscard]] bool secondOfEaten(const QMouseEvent *event) const;

    QElapsedTimer mClock;
    QTimer mEndTimer;
    std::vector<Hold> mHolds;
    std::vector<std::pair<QPointer<QQuickWindow>, FrameCount>> mFrameCounts;
    // The button of the press being eaten, until its release; then where and when that click
    // was, for the second click of its double click.
    Qt::MouseButton mEating = Qt::NoButton;
    Qt::MouseButton mEatenButton = Qt::NoButton;
    QPointF mEatenAt; // on the screen
    ulong mEatenReleasedAt = 0;
    bool mHaveEatenClick = false;
    // The keys whose press was eaten, until their release.
    QSet<int> mEatenKeys;
};

} // namespace Gui
