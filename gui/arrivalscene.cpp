#include "gui/arrivalscene.h"

#include <QQuickItem>

#include <algorithm>

namespace Gui::ArrivalScene {

namespace {

// Children as Qt Quick draws them: by z, and in the order they were added within one z.
QList<QQuickItem *> inStackingOrder(const QQuickItem *item)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    return children;
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

QQuickItem *topmostTakingPresses(QQuickItem *root, const QPointF &scenePos)
{
    if (!root || !root->isVisible())
        return nullptr;
    const QPointF local = root->mapFromScene(scenePos);
    if (root->clip() && !root->contains(local))
        return nullptr;
    const QList<QQuickItem *> children = inStackingOrder(root);
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem *found = topmostTakingPresses(*child, scenePos))
            return found;
    }
    // Enabled or not: a control that its card disables for a moment is still what lies there.
    if (root->acceptedMouseButtons() != Qt::NoButton && root->contains(local))
        return root;
    return nullptr;
}

bool covers(const QQuickItem *over, const QQuickItem *under)
{
    if (!over || !under || over == under || over->isAncestorOf(under)
        || under->isAncestorOf(over) || !sceneRect(over).intersects(sceneRect(under)))
        return false;
    // The two branches below the item both lie in decide which is drawn later.
    QList<const QQuickItem *> overChain;
    for (const QQuickItem *up = over; up; up = up->parentItem())
        overChain.prepend(up);
    QList<const QQuickItem *> underChain;
    for (const QQuickItem *up = under; up; up = up->parentItem())
        underChain.prepend(up);
    int level = 0;
    while (level < overChain.size() && level < underChain.size()
           && overChain.at(level) == underChain.at(level))
        ++level;
    if (level == 0)
        return false; // not in one scene
    const QList<QQuickItem *> siblings = inStackingOrder(overChain.at(level - 1));
    return siblings.indexOf(const_cast<QQuickItem *>(overChain.at(level)))
        > siblings.indexOf(const_cast<QQuickItem *>(underChain.at(level)));
}

} // namespace Gui::ArrivalScene
