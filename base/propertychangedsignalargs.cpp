/*
 * Builds one property-change record: the sender goes to SignalArgs, which guards it, and the name
 * and both values are stored exactly as given.
 */
#include "base/propertychangedsignalargs.h"

namespace Base {

PropertyChangedSignalArgs::PropertyChangedSignalArgs(QObject *sender, const QString &propertyName,
                                                     const QVariant &newValue,
                                                     const QVariant &oldValue)
    : SignalArgs(sender)
    , mPropertyName(propertyName)
    , mNewValue(newValue)
    , mOldValue(oldValue)
{
}

} // namespace Base
