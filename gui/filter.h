#pragma once

#include "gui/filterdescription.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

#include <optional>

namespace Gui {

// One filter of a SortFilterModel: while enabled, rows whose object it does not accept are
// hidden. filterChanged tells the model to filter again. GUI thread only.
class Filter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(Gui::FilterDescription description READ description CONSTANT)
    Q_PROPERTY(bool hasDescription READ hasDescription CONSTANT)
public:
    using Parameters = QList<QPair<QByteArray, QByteArray>>;

    // An empty `parameterName` gives no parameters.
    Filter(const QString &name, const QString &parameterName, QObject *parent = nullptr);

    [[nodiscard]] virtual QString type() const = 0;
    [[nodiscard]] virtual bool isEnabled() const = 0;
    [[nodiscard]] virtual bool accepts(QObject *row) const = 0;
    Q_INVOKABLE virtual void reset() = 0;
    // (name, value) pairs that describe the filter's state, for analytics or links.
    [[nodiscard]] virtual Parameters parameters() const = 0;

    [[nodiscard]] QString name() const { return mName; }
    // Empty while hasDescription is false.
    [[nodiscard]] FilterDescription description() const;
    [[nodiscard]] bool hasDescription() const { return mDescription.has_value(); }
    void setDescription(const QString &title, const QString &text);

signals:
    void filterChanged();

protected:
    [[nodiscard]] const std::optional<QString> &parameterName() const { return mParameterName; }

private:
    QString mName;
    std::optional<QString> mParameterName;
    std::optional<FilterDescription> mDescription;
};

} // namespace Gui
