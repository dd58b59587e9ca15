#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>

namespace Base {

// Base of the records carried by change signals. The sender is guarded: it reads as null
// once the object that sent the signal is destroyed.
class SignalArgs
{
    Q_GADGET
public:
    SignalArgs() = default;
    explicit SignalArgs(QObject *sender);
    virtual ~SignalArgs() = default;
    SignalArgs(const SignalArgs &) = default;
    SignalArgs &operator=(const SignalArgs &) = default;

    [[nodiscard]] QObject *sender() const;

private:
    QPointer<QObject> mSender;
};

} // namespace Base

Q_DECLARE_METATYPE(Base::SignalArgs)
