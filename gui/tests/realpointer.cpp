#include "realpointer.h"

#include <QEvent>
#include <QTest>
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

} // namespace PointerTesting
