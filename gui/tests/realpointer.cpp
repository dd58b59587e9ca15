/*
 * Sends mouse events stamped from a private clock, mNow, rather than QTest's. press and release
 * update the held-button mask before the event goes out, and pause advances mNow by exactly the
 * wait. pauseUntil switches to the real monotonic clock, after which pauses wait until each stamp
 * is due. Unless on that clock, the destructor moves QTest's next stamp past this pointer's last
 * stamp.
 */
#include "realpointer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>

namespace PointerTesting {

RealPointer::RealPointer()
    : mNow(QTest::lastMouseTimestamp + 1)
{ }

RealPointer::~RealPointer()
{
    // Stamps on the clock lie far past QTest's own.
    if (!mOnClock)
        QTest::lastMouseTimestamp = int(mNow) + QTest::mouseDoubleClickInterval;
}

void RealPointer::moveTo(QWindow *window, const QPointF &at)
{
    send(window, at, Qt::NoButton, QEvent::MouseMove);
}

void RealPointer::press(QWindow *window, const QPointF &at, Qt::MouseButton button)
{
    // The mask changes before sending, so a press already lists its own button among the held ones
    // and a release no longer does.
    mHeld |= button;
    send(window, at, button, QEvent::MouseButtonPress);
}

void RealPointer::release(QWindow *window, const QPointF &at, Qt::MouseButton button)
{
    mHeld &= ~button;
    send(window, at, button, QEvent::MouseButtonRelease);
}

void RealPointer::click(QWindow *window, const QPointF &at, Qt::MouseButton button, int holdMs)
{
    press(window, at, button);
    pause(holdMs);
    release(window, at, button);
}

void RealPointer::moveAndClick(QWindow *window, const QPointF &at, Qt::MouseButton button)
{
    // handOver skips the zero wait, so the move and the press are delivered back to back with no
    // event-loop turn between them.
    handOver(window, at, Qt::NoButton, QEvent::MouseMove);
    click(window, at, button);
}

void RealPointer::turnWheel(QWindow *window, const QPointF &at, int angle)
{
    QWheelEvent wheel(at, window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), mHeld,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setTimestamp(ulong(mNow));
    // Through notify, as QTest hands keys to widgets: sendEvent would make it one of the code's.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QCoreApplication::instance()->notify(window, &wheel);
    QTest::qWait(0);
}

void RealPointer::pause(int ms)
{
    mNow += ms;
    // On the clock the wait shrinks by however late the machine already is, down to zero: mNow 950
    // plus 50 is 1000, so with the clock at 980 it waits 20 ms, and at 1030 not at all.
    if (mOnClock)
        QTest::qWait(int(std::max<qint64>(0, mNow - clockNow())));
    else
        QTest::qWait(ms);
}

void RealPointer::pauseUntil(qint64 stamp)
{
    mOnClock = true;
    mNow = stamp;
    QTest::qWait(int(std::max<qint64>(0, mNow - clockNow())));
}

void RealPointer::send(QWindow *window, const QPointF &at, Qt::MouseButton button, int type)
{
    handOver(window, at, button, type);
    QTest::qWait(0);
}

void RealPointer::handOver(QWindow *window, const QPointF &at, Qt::MouseButton button, int type)
{
    // Delivered before this returns.
    qt_handleMouseEvent(window, at, window->mapToGlobal(at.toPoint()), mHeld, button,
                        QEvent::Type(type), Qt::NoModifier, int(mNow));
}

qint64 clockNow()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

void typeKeyAt(QWindow *window, int key, qint64 stamp, const QString &text)
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        event.setTimestamp(ulong(stamp));
        QSpontaneKeyEvent::setSpontaneous(&event);
        // Not sendEvent, which marks every event as sent by code.
        QCoreApplication::instance()->notify(window, &event);
    }
    QTest::qWait(0);
}

bool doubleClickOver(QWidget &dialog, QWidget *control, int gapMs, PressRecorder &beneath)
{
    beneath.setGeometry(dialog.geometry());
    beneath.show();
    if (!QTest::qWaitForWindowExposed(&beneath))
        return false;
    dialog.raise();
    const QPoint at = control->mapTo(&dialog, control->rect().center());
    // The control's centre is kept in screen terms, so the second click lands on beneath at the
    // same spot after the dialog has gone.
    const QPoint onScreen = dialog.mapToGlobal(at);
    RealPointer pointer;
    pointer.moveTo(dialog.windowHandle(), at);
    pointer.click(dialog.windowHandle(), at);
    pointer.pause(gapMs);
    // If the dialog is still shown, the first click did not close it, and the second click would
    // not reach beneath.
    if (dialog.isVisible())
        return false;
    pointer.click(beneath.windowHandle(), beneath.mapFromGlobal(onScreen));
    pointer.pause(100);
    return true;
}

} // namespace PointerTesting
