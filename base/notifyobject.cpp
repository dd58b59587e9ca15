/*
 * Wraps each reported change in a record that names this object as sender, with the new and old
 * values.
 */
#include "base/notifyobject.h"

namespace Base {

NotifyObject::NotifyObject(QObject *parent)
    : QObject(parent)
{
}

void NotifyObject::notifyPropertyChanged(const QString &propertyName, const QVariant &newValue,
                                         const QVariant &oldValue)
{
    emit propertyChanged(PropertyChangedSignalArgs(this, propertyName, newValue, oldValue));
}

} // namespace Base
