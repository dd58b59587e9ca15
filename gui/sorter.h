#pragma once

#include "gui/filterdescription.h"

#include <QObject>

#include <functional>
#include <optional>

namespace Gui {

// A named sort order of a SortFilterModel. GUI thread only.
class Sorter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(Gui::SorterDescription description READ description CONSTANT)
    Q_PROPERTY(bool hasDescription READ hasDescription CONSTANT)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY sorterChanged)
public:
    // True when the left row sorts before the right one.
    using Comparison = std::function<bool(QObject *left, QObject *right)>;

    // `comparison` is required.
    Sorter(const QString &name, Comparison comparison, std::optional<int> sortKey = std::nullopt,
           QObject *parent = nullptr);

    [[nodiscard]] QString name() const { return mName; }
    [[nodiscard]] bool compare(QObject *left, QObject *right) const;
    [[nodiscard]] std::optional<int> sortKey() const { return mSortKey; }
    // Empty while hasDescription is false.
    [[nodiscard]] SorterDescription description() const;
    [[nodiscard]] bool hasDescription() const { return mDescription.has_value(); }
    void setDescription(const QString &title, const QString &text);
    [[nodiscard]] bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);

signals:
    void sorterChanged();

private:
    QString mName;
    Comparison mComparison;
    std::optional<SorterDescription> mDescription;
    std::optional<int> mSortKey;
    bool mEnabled = false;
};

} // namespace Gui
