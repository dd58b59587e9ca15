#include "gui/widgetplacement.h"

#include "gui/dialog.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace Gui {

namespace {

std::optional<QRect> referenceFrame()
{
    if (QWidget *active = QApplication::activeWindow())
        return active->frameGeometry();
    if (QWindow *focus = QGuiApplication::focusWindow(); focus && focus->type() != Qt::Popup)
        return focus->frameGeometry();
    if (QWindow *modal = QGuiApplication::modalWindow())
        return modal->frameGeometry();
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->inherits("QMainWindow"))
            return widget->frameGeometry();
    }
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->isVisible())
            return window->frameGeometry();
    }
    return std::nullopt;
}

} // namespace

bool centerWidgetOverActiveWindow(QWidget *widget, bool useSizeHint)
{
    if (!widget)
        return false;
    const std::optional<QRect> reference = referenceFrame();
    if (!reference)
        return false;
    const QRect frame = widget->frameGeometry();
    const QSize size = useSizeHint ? widget->sizeHint() : frame.size();
    const QPoint ownCentre(frame.left() + size.width() / 2, frame.top() + size.height() / 2);
    const QPoint referenceCentre((reference->left() + reference->right()) / 2,
                                 (reference->top() + reference->bottom()) / 2);
    widget->move(referenceCentre - ownCentre);
    return true;
}

void keepAboveMainWindow(QWidget *window)
{
    QWindow *main = Mvvm::Qml::Dialog::mainWindow();
    if (!window || !main)
        return;
    // The owner is read as the window is mapped; a widget without a parent widget has none of
    // its own, and the window manager then keeps it above no window in particular.
    window->winId();
    if (QWindow *handle = window->windowHandle(); handle && handle != main)
        handle->setTransientParent(main);
}

void keepWidgetOnScreen(QWidget *widget, bool alwaysCenter)
{
    if (!widget)
        return;
    const QRect frame = widget->frameGeometry();
    if (!alwaysCenter) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (const QScreen *screen : screens) {
            if (screen->geometry().contains(frame))
                return;
        }
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect screen = primary->geometry();
    widget->move(((screen.right() - screen.left()) - (frame.right() - frame.left())) / 2,
                 ((screen.bottom() - screen.top()) - (frame.bottom() - frame.top())) / 2);
}

} // namespace Gui
