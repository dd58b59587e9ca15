/*
 * Checks that GlobalCursorShape stacks application override cursors and that each restore goes
 * back to the previous one. The top of the stack is read through a helper that gives -1 when no
 * override is set.
 */
#include "gui/globalcursorshape.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtTest>

using Gui::Qml::GlobalCursorShape;

namespace {

int overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    // No Qt::CursorShape value is negative, so -1 clearly means there is no override cursor at
    // all.
    return cursor ? cursor->shape() : -1;
}

} // namespace

class TestGlobalCursorShape : public QObject
{
    Q_OBJECT

private slots:
    void overridesFormAStack();
};

void TestGlobalCursorShape::overridesFormAStack()
{
    GlobalCursorShape cursor;

    cursor.setGlobalCursorShape(Qt::WaitCursor);
    cursor.setGlobalCursorShape(Qt::PointingHandCursor);
    QCOMPARE(overrideShape(), int(Qt::PointingHandCursor));

    cursor.restoreCursorShape();
    QCOMPARE(overrideShape(), int(Qt::WaitCursor));

    cursor.restoreCursorShape();
    // Two sets followed by two restores leave the override stack empty.
    QCOMPARE(overrideShape(), -1);
}

QTEST_MAIN(TestGlobalCursorShape)
#include "tst_globalcursorshape.moc"
