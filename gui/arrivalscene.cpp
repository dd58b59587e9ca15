#include "gui/arrivalscene.h"

#include <QMetaProperty>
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

// A value as compared: a gadget (a button's icon) by its properties, as it has no comparison of
// its own.
void addValue(QVariantList &values, const QVariant &value)
{
    const int type = value.userType();
    const QMetaObject *gadget = QMetaType::metaObjectForType(type);
    if (!gadget || !QMetaType::typeFlags(type).testFlag(QMetaType::IsGadget)) {
        values << value;
        return;
    }
    for (int i = 0; i < gadget->propertyCount(); ++i)
        values << gadget->property(i).readOnGadget(value.constData());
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

QQuickItem *controlOf(QQuickItem *item)
{
    QQuickItem *top = item;
    for (QQuickItem *up = item ? item->parentItem() : nullptr;
         up && up->parentItem() && up->acceptedMouseButtons() == Qt::NoButton;
         up = up->parentItem())
        top = up;
    return top;
}

Meaning meaningOf(QQuickItem *item)
{
    Meaning meaning;
    if (!item)
        return meaning;
    const auto add = [&meaning](QQuickItem *from, const char *name) {
        const QMetaObject *type = from->metaObject();
        const QMetaProperty property = type->property(type->indexOfProperty(name));
        if (!property.isReadable() || !property.hasNotifySignal())
            return;
        addValue(meaning.values, property.read(from));
        meaning.notifiers << std::pair{static_cast<QObject *>(from), property.notifySignalIndex()};
    };
    // Enabled as an item, with the items it lies in, and as its own kind says (a mouse area's
    // own `enabled`).
    const QMetaObject &itemType = QQuickItem::staticMetaObject;
    meaning.values << item->isEnabled();
    meaning.notifiers << std::pair{static_cast<QObject *>(item),
                                   itemType.indexOfSignal("enabledChanged()")}
                      << std::pair{static_cast<QObject *>(item),
                                   itemType.indexOfSignal("visibleChanged()")};
    add(item, "enabled");
    QQuickItem *const top = controlOf(item);
    for (QQuickItem *up = item; up; up = up == top ? nullptr : up->parentItem()) {
        for (const char *name : {"text", "iconSource", "icon", "action"})
            add(up, name);
    }
    return meaning;
}

} // namespace Gui::ArrivalScene
