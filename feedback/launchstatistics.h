#pragma once

#include <QString>

#include <functional>

namespace Feedback::LaunchStatistics {

// Counts the application's runs ("Notification/runCount"), sends the start-up analytics
// events, opens the thanks page after an upgrade and, on chosen runs, the store page.
// GUI thread only; nothing reports failure.

// Updates the run counter and the last version, sends the "Application" events (when
// `sendStatistics` and analytics is alive), opens the thanks page when `showThanksPage` and
// the last run's version is lower than this one, and records the application directory.
// The same as count() followed by announce().
void report(bool showThanksPage, bool sendStatistics);

// This run as the counter stood before it was counted.
struct Launch
{
    int previousRuns = 0;
};

// The local half of report: counts this run and records the application directory; sends
// and opens nothing.
[[nodiscard]] Launch count();
// The half of report that reaches out, possibly later than count: the "Application" events,
// the thanks page when the last announced version is lower than this one, and this version
// noted as announced. A run that never announces leaves the thanks page to the next one.
void announce(const Launch &launch, bool showThanksPage, bool sendStatistics);

// This run's number, as the counter held it at the first call in the process (never
// negative). Called after report, that is the run number counted from 1.
[[nodiscard]] int runCount();

// Starts a one-shot timer: after `milliseconds`, `expired` runs in the caller's event loop.
using StartTimer = std::function<void(int milliseconds, std::function<void()> expired)>;

// On runs 2, 4 and every fifth from 10 on, opens the store page one second later.
void showOnRun();
// The same with the given timer.
void showOnRun(const StartTimer &startTimer);

// Opens the store page marked with the run number that brought it up.
void openStorePage(int runNumber);

// Forgets the run number frozen by runCount, so the next call reads the settings again.
void resetRunCountForTesting();

} // namespace Feedback::LaunchStatistics
