#include "gui/widgetplacement.h"

#include "gui/dialog.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace Gui {

namespace {

// How far a newcomer moves from a window of its class that stands where it would go: the title
// bar of the one beneath stays in sight.
constexpr int kCascadeStep = 32;
// How many such steps it takes at most, one way and then the other.
constexpr int kCascadeSteps = 8;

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

// Moves `frame` wholly into `area`; a frame larger than the area keeps its top left corner in
// it, where the title bar is.
QRect keptInside(QRect frame, const QRect &area)
{
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

// Whether a shown window of the class of `widget` has its frame's corner near `topLeft`.
bool kinStandsAt(const QWidget *widget, const QPoint &topLeft)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [&](const QWidget *other) {
        return other != widget && other->isVisible() && other->metaObject() == widget->metaObject()
            && (other->pos() - topLeft).manhattanLength() < kCascadeStep;
    });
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

bool placeOverMainWindow(QWidget *widget)
{
    if (!widget)
        return false;
    QWindow *main = Mvvm::Qml::Dialog::mainWindow();
    const bool overMain = main && main->isVisible();
    const std::optional<QRect> reference = overMain ? std::optional<QRect>(main->frameGeometry())
                                                    : referenceFrame();
    if (!reference)
        return false;
    // Not on the screen yet, the widget has no frame of its own: the window manager gives it
    // the main window's.
    const QMargins frameMargins = overMain ? main->frameMargins() : QMargins();
    QRect frame(QPoint(), widget->size().grownBy(frameMargins));
    frame.moveCenter(reference->center());

    const QScreen *screen = QGuiApplication::screenAt(reference->center());
    if (!screen)
        screen = overMain ? main->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const auto placed = [&frame, &area](int steps) {
        const QRect moved = frame.translated(steps * kCascadeStep, steps * kCascadeStep);
        return area.isValid() ? keptInside(moved, area) : moved;
    };
    QRect chosen = placed(0);
    for (int steps = 1; steps <= 2 * kCascadeSteps && kinStandsAt(widget, chosen.topLeft());
         ++steps) {
        // Down and right first; up and left where the screen's edge stops it.
        chosen = placed(steps <= kCascadeSteps ? steps : kCascadeSteps - steps);
    }
    // A window's position is its frame's.
    widget->move(chosen.topLeft());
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
