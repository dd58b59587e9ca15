/*
 * Mirrors a NotifyList as a flat list model for views. Each list change arrives twice:
 * listAboutToBeChanged opens the matching begin call and listChanged closes it, so both handlers
 * must see every record in that order. Items are watched for property changes, either through the
 * NotifyObject signals or through each named property's notify signal. A change becomes
 * dataChanged for the row found by looking up the sender in the list. Items are connected when
 * they enter the list and disconnected when they leave it.
 */
#include "base/notifylistmodel.h"

#include "base/notifylist.h"
#include "base/notifyobject.h"

#include <QMetaMethod>

namespace Base {

namespace {

// Property roles follow the object role: with ObjectRole at 257, the first name gets role 258 and
// the second 259.
constexpr int firstPropertyRole = NotifyListModel::ObjectRole + 1;

// False for null; true for NotifyObject and any subclass of it.
bool isNotifyObject(const QObject *item)
{
    return item && item->metaObject()->inherits(&NotifyObject::staticMetaObject);
}

// Plain notify signals share no common signature, so connecting them needs the receiving slot as a
// QMetaMethod, looked up here by its signature.
QMetaMethod metaObjectPropertyChangedSlot()
{
    const QMetaObject &meta = NotifyListModel::staticMetaObject;
    return meta.method(meta.indexOfSlot("metaObjectPropertyChanged()"));
}

} // namespace

NotifyListModel::NotifyListModel(NotifyList *list, const QStringList &propertyNames,
                                 QObject *parent)
    : QAbstractListModel(parent)
    , mList(list)
    , mPropertyNames(propertyNames)
{
    Q_ASSERT(list);
    for (int i = list->count() - 1; i >= 0; --i)
        connectItem(list->itemAt(i).data());
    connect(list, &NotifyList::listAboutToBeChanged, this,
            &NotifyListModel::onListAboutToBeChanged);
    connect(list, &NotifyList::listChanged, this, &NotifyListModel::onListChanged);
}

NotifyListModel::~NotifyListModel()
{
    // The list may already be destroyed; the pointer then reads null and there is nothing left to
    // walk.
    if (!mList)
        return;
    for (int i = mList->count() - 1; i >= 0; --i)
        disconnectItem(mList->itemAt(i).data());
    disconnect(mList, nullptr, this, nullptr);
}

int NotifyListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; views probe that through a valid parent.
    if (parent.isValid())
        return 0;
    return mList ? mList->count() : 0;
}

QVariant NotifyListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end return an invalid value, and once the list is gone every row does.
    if (!index.isValid() || !mList || index.row() >= mList->count())
        return {};
    QObject *item = mList->itemAt(index.row()).data();
    if (role == ObjectRole)
        return QVariant::fromValue(item);
    // Role 259 gives property 1, the second name; roles below 258 other than the object role give
    // nothing.
    const int property = role - firstPropertyRole;
    if (!item || property < 0 || property >= mPropertyNames.count())
        return {};
    return item->property(mPropertyNames.at(property).toLatin1().constData());
}

Qt::ItemFlags NotifyListModel::flags(const QModelIndex &index) const
{
    // The root takes no flags: views must not treat it as an item.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractListModel::flags(index);
}

QHash<int, QByteArray> NotifyListModel::roleNames() const
{
    QHash<int, QByteArray> names{{ObjectRole, "object"}};
    for (int i = 0; i < mPropertyNames.count(); ++i)
        names.insert(firstPropertyRole + i, mPropertyNames.at(i).toLatin1());
    return names;
}

void NotifyListModel::onListAboutToBeChanged(const ListChangedSignalArgs &args)
{
    switch (args.action()) {
    case ListChangedSignalArgs::Add:
        // Inserting two items at index 3 opens rows 3 to 4.
        beginInsertRows({}, args.newStartingIndex(),
                        args.newStartingIndex() + args.newItems().count() - 1);
        break;
    case ListChangedSignalArgs::Remove:
        beginRemoveRows({}, args.oldStartingIndex(),
                        args.oldStartingIndex() + args.oldItems().count() - 1);
        break;
    case ListChangedSignalArgs::Move: {
        // The list names the item's final index; the model wants the row it goes before.
        const int destination = args.oldStartingIndex() < args.newStartingIndex()
                                    ? args.newStartingIndex() + 1
                                    : args.newStartingIndex();
        // Moving the item at 1 to final index 4 passes destination 5; moving the item at 4 to 1
        // passes 1.
        beginMoveRows({}, args.oldStartingIndex(),
                      args.oldStartingIndex() + args.oldItems().count() - 1, {}, destination);
        break;
    }
    case ListChangedSignalArgs::Reset:
        beginResetModel();
        break;
    // These keep the row count and positions, so they need only dataChanged once the change is
    // done.
    case ListChangedSignalArgs::Replace:
    case ListChangedSignalArgs::Swap:
        break;
    }
}

void NotifyListModel::onListChanged(const ListChangedSignalArgs &args)
{
    switch (args.action()) {
    case ListChangedSignalArgs::Add:
        endInsertRows();
        for (const auto &item : args.newItems())
            connectItem(item.data());
        break;
    case ListChangedSignalArgs::Replace:
        emit dataChanged(index(args.newStartingIndex()),
                         index(args.newStartingIndex() + args.newItems().count() - 1));
        // Old items are disconnected before new ones are connected. disconnectItem drops every
        // connection from an item, so an item present in both sets stays connected only in this
        // order.
        for (const auto &item : args.oldItems())
            disconnectItem(item.data());
        for (const auto &item : args.newItems())
            connectItem(item.data());
        break;
    case ListChangedSignalArgs::Remove:
        endRemoveRows();
        for (const auto &item : args.oldItems())
            disconnectItem(item.data());
        break;
    case ListChangedSignalArgs::Move:
        endMoveRows();
        break;
    case ListChangedSignalArgs::Swap:
        // Both rows changed contents, so every role of each is refreshed.
        emitRowChanged(args.oldStartingIndex());
        emitRowChanged(args.newStartingIndex());
        break;
    case ListChangedSignalArgs::Reset:
        endResetModel();
        for (const auto &item : args.oldItems())
            disconnectItem(item.data());
        for (const auto &item : args.newItems())
            connectItem(item.data());
        break;
    }
}

void NotifyListModel::notifyObjectPropertyChanged(const PropertyChangedSignalArgs &args)
{
    // Names outside the model's list have no role and are ignored.
    if (!mList || !mPropertyNames.contains(args.propertyName()))
        return;
    // The row is found by the sender's address; an item no longer in the list gives -1.
    const int row = mList->indexOf(args.sender());
    if (row < 0)
        return;
    const QByteArray name = args.propertyName().toLatin1();
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name) {
            emitRowChanged(row, {it.key()});
            return;
        }
    }
}

void NotifyListModel::notifyObjectUpdateRequested()
{
    if (!mList)
        return;
    // updateRequested names no property, so the whole row is refreshed.
    const int row = mList->indexOf(sender());
    if (row >= 0)
        emitRowChanged(row);
}

void NotifyListModel::metaObjectPropertyChanged()
{
    if (!mList)
        return;
    // A plain notify signal does not say which property changed, so every role of the sender's row
    // is refreshed.
    const int row = mList->indexOf(sender());
    if (row >= 0)
        emitRowChanged(row);
}

void NotifyListModel::emitRowChanged(int row, const QVector<int> &roles)
{
    // To views, an empty roles vector means all roles.
    emit dataChanged(index(row), index(row), roles);
}

void NotifyListModel::connectItem(QObject *item)
{
    if (mPropertyNames.isEmpty() || !item)
        return;
    // A NotifyObject reports all its properties through one signal, so no per-property notify
    // signals are connected.
    if (isNotifyObject(item)) {
        auto *notifying = static_cast<NotifyObject *>(item);
        connect(notifying, &NotifyObject::propertyChanged, this,
                &NotifyListModel::notifyObjectPropertyChanged);
        connect(notifying, &NotifyObject::updateRequested, this,
                &NotifyListModel::notifyObjectUpdateRequested);
        return;
    }
    const QMetaObject *meta = item->metaObject();
    for (const QString &name : mPropertyNames) {
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        // Names the item lacks, and properties without a notify signal, are never refreshed for
        // this item.
        if (index < 0 || !meta->property(index).hasNotifySignal())
            continue;
        connect(item, meta->property(index).notifySignal(), this, metaObjectPropertyChangedSlot());
    }
}

void NotifyListModel::disconnectItem(QObject *item)
{
    // Items reach the model only through connectItem, so this removes exactly those.
    if (item)
        disconnect(item, nullptr, this, nullptr);
}

} // namespace Base
