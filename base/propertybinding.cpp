/*
 * Keeps a property on one object in step with a property on another, in the direction the mode
 * allows. The constructor resolves both properties, watches the side or sides that can drive the
 * other, and pushes an initial value. Each later change reaches one of the two propertyChanged
 * slots, which pick updateTarget or updateSource by sender. Values pass through the converter and
 * are written only when valid. Destroying either object resets the binding, after which no update
 * runs.
 */
#include "base/propertybinding.h"

#include "base/notifyobject.h"
#include "base/propertyvalueconverter.h"
#include "base/signalblocker.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace Base {

namespace {

QMetaProperty findProperty(const QObject *object, const QString &name)
{
    if (!object)
        return {};
    const QMetaObject *meta = object->metaObject();
    // An unknown name gives index -1 and so an invalid property, whose reads yield invalid values.
    return meta->property(meta->indexOfProperty(name.toLatin1().constData()));
}

QMetaMethod propertyChangedSlot()
{
    const QMetaObject &meta = PropertyBinding::staticMetaObject;
    // The argument-less overload, as a QMetaMethod so that any notify signal can be connected to
    // it.
    return meta.method(meta.indexOfSlot("propertyChanged()"));
}

} // namespace

PropertyBinding::PropertyBinding(QObject *target, const QString &targetProperty, QObject *source,
                                 const QString &sourceProperty, Mode mode,
                                 PropertyValueConverter *converter, QObject *parent)
    : QObject(parent)
    , mSource(source)
    , mTarget(target)
    , mSourceProperty(sourceProperty)
    , mTargetProperty(targetProperty)
    , mSourceMeta(findProperty(source, sourceProperty))
    , mTargetMeta(findProperty(target, targetProperty))
    , mMode(mode)
    , mConverter(converter)
{
    // The default converter is parented to the binding, so it is destroyed with it.
    if (!mConverter)
        mConverter = new PropertyValueConverter(this);
    if (mSource)
        connect(mSource, &QObject::destroyed, this, &PropertyBinding::reset);
    if (mTarget)
        connect(mTarget, &QObject::destroyed, this, &PropertyBinding::reset);
    if (mMode == TwoWay || mMode == OneWay) {
        watch(mSource, mSourceMeta);
        // TwoWay starts from the source's value; only OneWayToSource starts from the target's.
        updateTarget();
    }
    if (mMode == TwoWay || mMode == OneWayToSource) {
        watch(mTarget, mTargetMeta);
        if (mMode == OneWayToSource)
            updateSource();
    }
}

PropertyBinding::~PropertyBinding()
{
    reset();
}

void PropertyBinding::watch(QObject *object, const QMetaProperty &property)
{
    if (!object)
        return;
    // A real notify signal is preferred. A NotifyObject without one is followed through its
    // general signal; otherwise changes on this side are not followed.
    if (property.hasNotifySignal()) {
        connect(object, property.notifySignal(), this, propertyChangedSlot());
    } else if (object->metaObject()->inherits(&NotifyObject::staticMetaObject)) {
        connect(static_cast<NotifyObject *>(object), &NotifyObject::propertyChanged, this,
                qOverload<const PropertyChangedSignalArgs &>(&PropertyBinding::propertyChanged));
    }
}

void PropertyBinding::propertyChanged()
{
    const QObject *origin = sender();
    if (origin && origin == mSource)
        updateTarget();
    else if (origin && origin == mTarget)
        updateSource();
}

void PropertyBinding::propertyChanged(const PropertyChangedSignalArgs &args)
{
    const QObject *origin = args.sender();
    if (!origin)
        return;
    // The general signal reports every property, so the name must match the bound one.
    if (origin == mSource && args.propertyName() == mSourceProperty)
        updateTarget();
    else if (origin == mTarget && args.propertyName() == mTargetProperty)
        updateSource();
}

void PropertyBinding::reset()
{
    if (!mSource || !mTarget)
        return;
    // Clearing both ends makes updateTarget and updateSource return false from then on.
    disconnect(mSource, nullptr, this, nullptr);
    disconnect(mTarget, nullptr, this, nullptr);
    mSource = nullptr;
    mTarget = nullptr;
    mSourceProperty.clear();
    mTargetProperty.clear();
    mSourceMeta = {};
    mTargetMeta = {};
}

bool PropertyBinding::updateTarget()
{
    if ((mMode != TwoWay && mMode != OneWay) || !mSource || !mTarget)
        return false;
    // The target's own notification would bounce the value straight back in TwoWay.
    SignalBlocker blocker(mTarget);
    QVariant value = mSourceMeta.read(mSource);
    if (mConverter)
        value = mConverter->convert(mTarget, mTargetProperty, value);
    // An invalid value, whether from an unreadable property or a refusing converter, is not
    // written.
    if (!value.isValid())
        return false;
    return mTargetMeta.write(mTarget, value);
}

bool PropertyBinding::updateSource()
{
    if ((mMode != TwoWay && mMode != OneWayToSource) || !mSource || !mTarget)
        return false;
    QVariant value = mTargetMeta.read(mTarget);
    if (mConverter)
        value = mConverter->convertBack(mSource, mSourceProperty, value);
    if (!value.isValid())
        return false;
    return mSourceMeta.write(mSource, value);
}

} // namespace Base
