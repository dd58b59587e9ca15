#pragma once

#include <QAbstractNativeEventFilter>

namespace Mvvm::Qml {

// The native event filter a dialog service may own. It lets every event pass: platforms whose
// windows need a look at native events before Qt derive from it. Installing it is the owner's
// choice; the dialog service only keeps it alive.
class DialogNativeEventFilter : public QAbstractNativeEventFilter
{
public:
    // Always false: the event goes on to Qt.
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
};

} // namespace Mvvm::Qml
