#pragma once

#include "base/propertychangedsignalargs.h"

#include <QObject>

namespace Base {

// Base of objects that report their own property changes by name. Models recognise it by
// a meta-object cast, so subclasses need no notify signal per property.
class NotifyObject : public QObject
{
    Q_OBJECT
public:
    explicit NotifyObject(QObject *parent = nullptr);

signals:
    void propertyChanged(const Base::PropertyChangedSignalArgs &args);
    void updateRequested();

protected:
    void notifyPropertyChanged(const QString &propertyName, const QVariant &newValue,
                               const QVariant &oldValue = {});
};

} // namespace Base
