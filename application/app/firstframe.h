#pragma once

#include <functional>

namespace AppUtils {

// Runs `then` once, `delayMs` after the first thing of the application the user sees: the
// main window's first swapped frame (the window the dialog service marks as the main one) or
// the agreement's first paint, whichever comes first. Other windows (update dialogs, the
// installer's) do not count, and while neither shows (a second start that hands over,
// installer mode, a run without views) `then` never runs.
//
// Call once the application object exists, on the GUI thread; `then` runs there. Watches
// every event of the GUI thread until the first frame, then nothing.
void afterFirstFrame(int delayMs, std::function<void()> then);

} // namespace AppUtils
