#pragma once

#include <QString>

class QWidget;

namespace SoftwareUpdate {

// The updater's notice, over the active window when there is one. With `buttonText` the
// buttons are that text (accept) and "Close" (reject, also Escape), otherwise a single "OK".
// It comes by itself: it takes no input for its first moment (Gui::ArrivalGuard), and no
// keyboard until the user turns to it (UnaskedWindow); it blocks no other window. Runs a
// nested event loop until it is closed and returns the position of the button that closed it
// (0 or 1), or -1. GUI thread only.
int showMessageBox(const QString &text, const QString &informativeText, const QString &buttonText);

// Centres `widget` over the active window the first time a window to centre over exists;
// later calls leave it where the user put it. GUI thread only.
void centerInActiveWindow(QWidget *widget);

} // namespace SoftwareUpdate
