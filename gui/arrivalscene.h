#pragma once

#include <QPointF>
#include <QVariantList>
#include <QVector>

#include <utility>

class QObject;
class QQuickItem;

namespace Gui::ArrivalScene {

// Where the arrival guard looks into a Qt Quick scene. GUI thread only.

// The topmost visible item under `scenePos` that takes some mouse button, as Qt Quick offers
// a press to it first (clipping and stacking order followed); null when none does.
[[nodiscard]] QQuickItem *topmostTakingPresses(QQuickItem *root, const QPointF &scenePos);

// Whether `over` is drawn over `under` where the two meet: it overlaps it on the scene and
// stands later in the stacking order. An item never covers an item it lies in, nor one in it.
[[nodiscard]] bool covers(const QQuickItem *over, const QQuickItem *under);

// The control `item` is part of: it and the items it lies in, up to the next that takes presses
// itself or the scene's root, neither included. Its topmost item; `item` itself when alone.
[[nodiscard]] QQuickItem *controlOf(QQuickItem *item);

// What a press on `item` would do, as the user reads it: whether it is enabled, and the text,
// icon and action of its control. With each object and the index of its signal that tells a
// value, or whether `item` is visible, changed. Empty for null.
struct Meaning
{
    QVariantList values;
    QVector<std::pair<QObject *, int>> notifiers;
};
[[nodiscard]] Meaning meaningOf(QQuickItem *item);

} // namespace Gui::ArrivalScene
