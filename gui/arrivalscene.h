#pragma once

#include <QPointF>

class QQuickItem;

namespace Gui::ArrivalScene {

// Where the arrival guard looks into a Qt Quick scene. GUI thread only.

// The topmost visible item under `scenePos` that takes some mouse button, as Qt Quick offers
// a press to it first (clipping and stacking order followed); null when none does.
[[nodiscard]] QQuickItem *topmostTakingPresses(QQuickItem *root, const QPointF &scenePos);

// Whether `over` is drawn over `under` where the two meet: it overlaps it on the scene and
// stands later in the stacking order. An item never covers an item it lies in, nor one in it.
[[nodiscard]] bool covers(const QQuickItem *over, const QQuickItem *under);

} // namespace Gui::ArrivalScene
