#pragma once

#include <QObject>
#include <QPointer>

namespace Base {

// Blocks an object's signals for the guard's scope. At the end the signals are always
// unblocked, also when they were blocked before; an object destroyed meanwhile is skipped.
class SignalBlocker
{
public:
    explicit SignalBlocker(QObject *object);
    virtual ~SignalBlocker();
    SignalBlocker(const SignalBlocker &) = delete;
    SignalBlocker &operator=(const SignalBlocker &) = delete;

private:
    QPointer<QObject> mObject;
};

} // namespace Base
