/*
 * Keeps the results of QML handlers in one map, created with the object, which set, get and reset
 * write, read or clear by key.
 */
#include "base/signalreturnvalue.h"

namespace Base::Qml {

SignalReturnValue::SignalReturnValue(QObject *parent)
    : QObject(parent)
    , mValues(QSharedPointer<QVariantMap>::create())
{
}

void SignalReturnValue::set(const QString &key, const QVariant &value)
{
    mValues->insert(key, value);
}

QVariant SignalReturnValue::get(const QString &key) const
{
    return mValues->value(key);
}

void SignalReturnValue::reset()
{
    mValues->clear();
}

} // namespace Base::Qml
