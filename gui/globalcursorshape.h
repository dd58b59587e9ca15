#pragma once

#include <QObject>

namespace Gui::Qml {

// The application-wide override cursor for QML. The overrides form a stack: every
// setGlobalCursorShape needs one restoreCursorShape. GUI thread only.
class GlobalCursorShape : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void setGlobalCursorShape(Qt::CursorShape shape);
    Q_INVOKABLE void restoreCursorShape();
};

} // namespace Gui::Qml
