/*
 * Pushes and pops the application-wide override cursor on behalf of QML.
 */
#include "gui/globalcursorshape.h"

#include <QCursor>
#include <QGuiApplication>

namespace Gui::Qml {

void GlobalCursorShape::setGlobalCursorShape(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

void GlobalCursorShape::restoreCursorShape()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace Gui::Qml
