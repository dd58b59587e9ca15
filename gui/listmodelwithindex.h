#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace Gui {

// A list of choices with a current index (-1 for none), for pickers bound from QML. QML
// cannot create one: its owner makes it, exposes it as a constant property and connects to
// indexChanged before setting the first index. Construction never emits. GUI thread only.
class ListModelWithIndex : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(QStringList list READ list NOTIFY listChanged)
    Q_PROPERTY(QVariantList variantList READ variantList NOTIFY variantListChanged)
public:
    explicit ListModelWithIndex(QVariantList list, QObject *parent = nullptr);

    [[nodiscard]] int index() const;
    // Ignored below -1, at or past the size, and when unchanged; otherwise emits
    // indexChanged(previous) and then valueChanged.
    void setIndex(int index);

    // The element at the index; invalid when there is none.
    [[nodiscard]] QVariant value() const;
    // Every element's toString(), in order.
    [[nodiscard]] QStringList list() const;
    [[nodiscard]] QVariantList variantList() const;

    // Replaces the list unless equal to it, emits listChanged and variantListChanged, then
    // moves the index to 0 (or -1 for an empty list) through setIndex.
    void setVariantList(const QVariantList &list);

signals:
    void indexChanged(int prevIndex);
    void listChanged();
    void variantListChanged();
    void valueChanged();

private:
    int mIndex = -1;
    QVariantList mList;
};

} // namespace Gui
