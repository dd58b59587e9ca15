// Whether a view that shows feed text stays usable, as far as its geometry and its texts tell:
// each check that fails gives one short name (an empty list: usable).
#pragma once

#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace SoftwareUpdate {
class UpdateView;
}

namespace FeedBench {

// False when `text` leaves an explicit embedding, override or isolate open at its end, so
// that it would change the direction of text after it.
[[nodiscard]] bool bidiClosed(const QString &text);

// Every card shown under `root`: "card-outside" (the card reaches past the window),
// "close-outside" (its close button is not within the card and the window), "title-wide",
// "content-wide", "label-wide" (a text drawn wider than its place), "bidi-open".
[[nodiscard]] QStringList cardFaults(const QQuickWindow &window, QQuickItem *root);

// The offer: "taller-than-screen", "notes-wide" (the notes scroll sideways), "bidi-open" (a
// paragraph of the notes or the requirement band leaves a direction open).
[[nodiscard]] QStringList offerFaults(SoftwareUpdate::UpdateView &view);

} // namespace FeedBench
