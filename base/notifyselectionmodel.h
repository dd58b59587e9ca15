#pragma once

#include <QItemSelectionModel>

namespace Base {

// Selection model with the range operations QML lists need. The flag values equal the
// selection model's own commands, so QML can pass them as commands.
class NotifySelectionModel : public QItemSelectionModel
{
    Q_OBJECT
public:
    enum NotifySelectionFlags {
        NoUpdate = QItemSelectionModel::NoUpdate,
        Select = QItemSelectionModel::Select,
        Toggle = QItemSelectionModel::Toggle,
        ClearAndSelect = QItemSelectionModel::ClearAndSelect,
    };
    Q_ENUM(NotifySelectionFlags)

    using QItemSelectionModel::QItemSelectionModel;

    // Selects from the current index to index; nothing without a current index.
    Q_INVOKABLE void selectFromCurrent(const QModelIndex &index,
                                       QItemSelectionModel::SelectionFlags command);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void unselectAll();

private:
    void selectAllRows(QItemSelectionModel::SelectionFlags command);
};

} // namespace Base
