#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QVariantMap>

namespace Base::Qml {

// Passed as a signal argument so that QML handlers can leave results for the emitter to
// read once the signal returns. GUI thread.
class SignalReturnValue : public QObject
{
    Q_OBJECT
public:
    explicit SignalReturnValue(QObject *parent = nullptr);

    // Replaces an earlier value of `key`.
    Q_INVOKABLE void set(const QString &key, const QVariant &value);
    // An invalid value when `key` was never set or was reset.
    Q_INVOKABLE QVariant get(const QString &key) const;
    Q_INVOKABLE void reset();

private:
    QSharedPointer<QVariantMap> mValues;
};

} // namespace Base::Qml
