#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace SoftwareUpdate {

// Shows the updater's notice and returns at once. With `buttonText` the buttons are that text
// (accept) and "Close" (reject, also Escape and closing the window), otherwise a single "OK".
// When the user closes it, `answered` (if set) runs at once with the position of the button
// that closed it (0 or 1), or -1; then the notice deletes itself. A notice still open when the
// application's event loop ends is deleted unanswered. Several may be open at a time, each
// answered on its own. It comes by itself: it is placed over the main window
// (Gui::placeOverMainWindow), takes no input for its first moment (Gui::ArrivalGuard), belongs to
// the main window and takes no keyboard until the user turns to it (UnaskedWindow); it blocks no
// other window. GUI thread only.
void showMessageBox(const QString &text, const QString &informativeText, const QString &buttonText,
                    std::function<void(int)> answered = {});

// Places the updater's `widget` over the main window (Gui::placeOverMainWindow) the first time
// there is a window to place it over; later calls leave it where the user put it. GUI thread only.
void placeOverMainWindow(QWidget *widget);

} // namespace SoftwareUpdate
