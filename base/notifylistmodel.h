#pragma once

#include "base/listchangedsignalargs.h"
#include "base/propertychangedsignalargs.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

namespace Base {

class NotifyList;

// Presents a NotifyList to views. Role 257 "object" is the item itself; role 258 + i reads
// the item property named by the i-th property name. Item property changes become
// dataChanged. The model does not own the list and shows no rows once it is gone.
// GUI thread only.
class NotifyListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ObjectRole = Qt::UserRole + 1 };
    Q_ENUM(Role)

    // list is required.
    NotifyListModel(NotifyList *list, const QStringList &propertyNames, QObject *parent = nullptr);
    ~NotifyListModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

public slots:
    void onListChanged(const Base::ListChangedSignalArgs &args);
    void onListAboutToBeChanged(const Base::ListChangedSignalArgs &args);
    void notifyObjectPropertyChanged(const Base::PropertyChangedSignalArgs &args);
    void notifyObjectUpdateRequested();
    virtual void metaObjectPropertyChanged();

private:
    void connectItem(QObject *item);
    void disconnectItem(QObject *item);
    void emitRowChanged(int row, const QVector<int> &roles = {});

    QPointer<NotifyList> mList;
    QStringList mPropertyNames;
};

} // namespace Base
