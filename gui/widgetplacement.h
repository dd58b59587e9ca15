#pragma once

class QWidget;

namespace Gui {

// Moves `widget` so that its centre lies on the centre of the application's active window
// (else the focus window unless a popup, the modal window, the first main window, the
// first visible top-level window). With `useSizeHint` the widget's size hint stands for
// its size, for widgets never shown. Returns false and leaves the widget alone when no
// such window exists. GUI thread only.
bool centerWidgetOverActiveWindow(QWidget *widget, bool useSizeHint);

// Places `widget`, a top-level window that comes to the user by itself and is not on the screen
// yet, over the application's main window (else over the window centerWidgetOverActiveWindow
// would take), whatever window is active: centred on it, moved wholly onto the available area of
// its screen, and moved down and right from a shown window of the same class that stands there
// already, so that it never hides that one. Measured by its current size, within the frame the
// main window has. Returns false and leaves the widget alone when there is no window to place it
// over. GUI thread only.
bool placeOverMainWindow(QWidget *widget);

// Makes the application's main window the owner of `window`, a top-level widget whose native
// window is not shown yet, so that the window manager keeps it above the main window, whatever
// else the user clicks or opens. Makes the native window. Does nothing without a main window.
void keepAboveMainWindow(QWidget *window);

// Unless `alwaysCenter`, leaves `widget` where it is when one screen holds its whole frame;
// otherwise centres it on the primary screen.
void keepWidgetOnScreen(QWidget *widget, bool alwaysCenter);

} // namespace Gui
