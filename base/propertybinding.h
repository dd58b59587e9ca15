#pragma once

#include "base/propertychangedsignalargs.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>

namespace Base {

class PropertyValueConverter;

// Keeps a target property equal to a source property, in one or both directions. Sources
// and targets report changes through their notify signals or, lacking one, as NotifyObject.
// The binding resets itself when either object is destroyed. GUI thread only.
class PropertyBinding : public QObject
{
    Q_OBJECT
public:
    enum Mode { TwoWay = 0, OneWay = 1, OneWayToSource = 2 };
    Q_ENUM(Mode)

    // Copies once at construction: source to target in TwoWay and OneWay, target to source
    // in OneWayToSource. Without a converter the binding makes a pass-through one.
    PropertyBinding(QObject *target, const QString &targetProperty, QObject *source,
                    const QString &sourceProperty, Mode mode,
                    PropertyValueConverter *converter = nullptr, QObject *parent = nullptr);
    ~PropertyBinding() override;

public slots:
    void propertyChanged();
    void propertyChanged(const Base::PropertyChangedSignalArgs &args);
    void reset();

private:
    void watch(QObject *object, const QMetaProperty &property);
    bool updateTarget();
    bool updateSource();

    QObject *mSource = nullptr;
    QObject *mTarget = nullptr;
    QString mSourceProperty;
    QString mTargetProperty;
    // Invalid when the object lacks the name: reads give nothing and writes do nothing.
    QMetaProperty mSourceMeta;
    QMetaProperty mTargetMeta;
    Mode mMode;
    QPointer<PropertyValueConverter> mConverter;
};

} // namespace Base
