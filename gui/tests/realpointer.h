#pragma once

#include <QPointF>
#include <QStringList>
#include <QWidget>
#include <Qt>

class QWindow;

namespace PointerTesting {

// Mouse events handed to windows as the window system hands them over, each stamped with the
// time the user acted, so that Qt and the application tell double clicks as they do with a
// real mouse. QTest's own mouse functions never make one: they space their stamps a double-
// click interval apart. Waits are real: the application runs (animations, timers) while the
// stamps move on by as much. GUI thread only.
class RealPointer
{
public:
    // Starts after the last stamp QTest gave.
    RealPointer();
    // Leaves QTest's next stamp more than a double-click interval after its own last one.
    ~RealPointer();
    RealPointer(const RealPointer &) = delete;
    RealPointer &operator=(const RealPointer &) = delete;

    // `at` in the window's coordinates.
    void moveTo(QWindow *window, const QPointF &at);
    void press(QWindow *window, const QPointF &at, Qt::MouseButton button = Qt::LeftButton);
    void release(QWindow *window, const QPointF &at, Qt::MouseButton button = Qt::LeftButton);
    // A turn of the wheel by `angle` eighths of a degree, the pointer at `at`.
    void turnWheel(QWindow *window, const QPointF &at, int angle);
    // A press, `holdMs` of holding, and its release.
    void click(QWindow *window, const QPointF &at, Qt::MouseButton button = Qt::LeftButton,
               int holdMs = 40);
    // A move to `at` and a click there, the press handed over with the move as a busy machine
    // hands over the input that came while it drew: nothing of the application runs between
    // them, no frame either.
    void moveAndClick(QWindow *window, const QPointF &at, Qt::MouseButton button = Qt::LeftButton);
    // Lets `ms` pass, for the application as for the stamps: the next event comes `ms` after
    // the last one, however long the wait took on a loaded machine.
    void pause(int ms);
    // From now on stamps on the clock of `clockNow`, the next at `stamp`: waits until then,
    // and every `pause` after waits until the next stamp is due. On a loaded machine an event
    // is handed over late, as a busy application reads it, never early.
    void pauseUntil(qint64 stamp);

private:
    void send(QWindow *window, const QPointF &at, Qt::MouseButton button, int type);
    void handOver(QWindow *window, const QPointF &at, Qt::MouseButton button, int type);

    qint64 mNow;
    bool mOnClock = false;
    Qt::MouseButtons mHeld;
};

// The monotonic clock in milliseconds, which the window system stamps its events with.
[[nodiscard]] qint64 clockNow();

// A key pressed and released at `stamp` on that clock, handed to `window` now, as the window
// system hands keys over however late the application reads them. Straight to the window's
// keyboard: no shortcut is looked for.
void typeKeyAt(QWindow *window, int key, qint64 stamp, const QString &text = QString());

// A plain window that notes the presses and double clicks it is given ("press",
// "double click"), to lie under a dialog where the application's main window would.
class PressRecorder : public QWidget
{
public:
    QStringList received;

protected:
    void mousePressEvent(QMouseEvent *) override { received << QStringLiteral("press"); }
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        received << QStringLiteral("double click");
    }
};

// Lays `beneath` where `dialog` stands, under it, and double-clicks the dialog's `control`,
// `gapMs` from the first click's release to the second press: the second goes to `beneath`, as
// the window system hands it over once the dialog has gone. False when `beneath` never showed or
// the dialog was still shown after the first click.
[[nodiscard]] bool doubleClickOver(QWidget &dialog, QWidget *control, int gapMs,
                                   PressRecorder &beneath);

} // namespace PointerTesting
