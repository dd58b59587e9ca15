#include "realpointer.h"

#include <QEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace PointerTesting {

RealPointer::RealPointer()
    : mNow(QTest::lastMouseTimestamp + 1)
{ }

RealPointer::~RealPointer()
{
    QTest::lastMouseTimestamp = mNow + QTest::mouseDoubleClickInterval;
}

void RealPointer::moveTo(QWindow *window, const QPointF &at)
{
    send(window, at, Qt::NoButton, QEvent::MouseMove);
}

void RealPointer::press(QWindow *window, const QPointF &at, Qt::MouseButton button)
{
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

void RealPointer::pause(int ms)
{
    QTest::qWait(ms);
    mNow += ms;
}

void RealPointer::send(QWindow *window, const QPointF &at, Qt::MouseButton button, int type)
{
    qt_handleMouseEvent(window, at, window->mapToGlobal(at.toPoint()), mHeld, button,
                        QEvent::Type(type), Qt::NoModifier, mNow);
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
    const QPoint onScreen = dialog.mapToGlobal(at);
    RealPointer pointer;
    pointer.moveTo(dialog.windowHandle(), at);
    pointer.click(dialog.windowHandle(), at);
    pointer.pause(gapMs);
    if (dialog.isVisible())
        return false;
    pointer.click(beneath.windowHandle(), beneath.mapFromGlobal(onScreen));
    pointer.pause(100);
    return true;
}

} // namespace PointerTesting
