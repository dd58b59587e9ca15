#pragma once

#include <QObject>
#include <QVariant>

namespace Base {

// Translates values on their way through a PropertyBinding. The base passes them through;
// an invalid result means that nothing is written.
class PropertyValueConverter : public QObject
{
    Q_OBJECT
public:
    explicit PropertyValueConverter(QObject *parent = nullptr);

    // Source value for the target's property.
    [[nodiscard]] virtual QVariant convert(QObject *receiver, const QString &propertyName,
                                           const QVariant &value);
    // Target value for the source's property.
    [[nodiscard]] virtual QVariant convertBack(QObject *receiver, const QString &propertyName,
                                               const QVariant &value);
};

} // namespace Base
