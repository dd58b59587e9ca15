#pragma once

#include "base/signalargs.h"

#include <QString>
#include <QVariant>

namespace Base {

// One property change. Senders that do not know the former value pass an invalid oldValue.
class PropertyChangedSignalArgs : public SignalArgs
{
    Q_GADGET
public:
    PropertyChangedSignalArgs() = default;
    PropertyChangedSignalArgs(QObject *sender, const QString &propertyName,
                              const QVariant &newValue, const QVariant &oldValue = {});

    [[nodiscard]] QString propertyName() const { return mPropertyName; }
    [[nodiscard]] QVariant newValue() const { return mNewValue; }
    [[nodiscard]] QVariant oldValue() const { return mOldValue; }

private:
    QString mPropertyName;
    QVariant mNewValue;
    QVariant mOldValue;
};

} // namespace Base

Q_DECLARE_METATYPE(Base::PropertyChangedSignalArgs)
