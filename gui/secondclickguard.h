#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVector>

class QMouseEvent;
class QQuickItem;
class QQuickWindow;
class QWindow;

namespace Gui {

// Keeps the second click of a double click to what the first click pressed. Qt tells a double
// click by time and place alone, whatever took the first press: when a click closes the card,
// question, menu or window its control stood on, the second press goes to whatever lies
// beneath, as a press followed by a double click (a row selects itself and plays).
//
// A press is eaten whole (the press, its double click and its release reach no window) when
// it comes with the same button as the last click, at most the desktop's double-click interval
// after that click's release (QStyleHints::mouseDoubleClickInterval, its timestamps) and
// within its double-click distance of that click's press, and its window is not the one that
// took that click, or no longer shown, or the item that took that click is gone, hidden,
// disabled, not under the pointer, or no longer the first item there to take a press (the
// items that let the first press pass on are passed over, as Qt's delivery does). Every other
// press goes on untouched: a first click, a slower or distant one, one after a drag, a
// second click on a control that stays. An eaten click counts as the last click for the next.
//
// Watches the mouse events of every window of the application, from the window system only
// (events sent by code go on untouched). GUI thread only.
class SecondClickGuard : public QObject
{
    Q_OBJECT
public:
    // Installs the guard on the application object, once per application object; later calls
    // change nothing. The application object must exist; it owns the guard.
    static void install();
    // Whether two presses at `a` and `b` on the screen are near enough for a double click.
    [[nodiscard]] static bool withinDoubleClickDistance(const QPointF &a, const QPointF &b);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SecondClickGuard(QObject *parent);

    // A press let through, and, once released where it was pressed, the last click.
    struct Click
    {
        QPointer<QWindow> window;
        Qt::MouseButton button = Qt::NoButton;
        QPointF pressedAt; // on the screen
        ulong releasedAt = 0; // the release's timestamp
        // The item that took the press; null when no item saw it (noItemSawIt).
        QPointer<QQuickItem> taker;
        bool noItemSawIt = true;
        // Items shown the press before the taker, which let it pass on.
        QVector<QPointer<QQuickItem>> passedOn;
    };

    bool windowEvent(QWindow *window, QMouseEvent *event);
    void pressLetThrough(QWindow *window, const QMouseEvent *event);
    void pressReleased(QWindow *window, const QMouseEvent *event);
    [[nodiscard]] bool secondPress(const QMouseEvent *event) const;
    [[nodiscard]] bool reachesTheTaker(QWindow *window, const QMouseEvent *event) const;
    [[nodiscard]] bool firstToTakeIt(QQuickWindow *window, const QPointF &scenePos,
                                     Qt::MouseButton button) const;

    Click mPress; // valid while mPressing
    ulong mPressTime = 0;
    bool mPressing = false;
    Click mLastClick; // valid while mHaveLastClick
    bool mHaveLastClick = false;
    // The item-level presses of the press under way, in Qt's order of delivery.
    QVector<QPointer<QQuickItem>> mShownTo;
    // The button of the press being eaten, until its release.
    Qt::MouseButton mEating = Qt::NoButton;
};

} // namespace Gui
