#include "gui/dialognativeeventfilter.h"

namespace Mvvm::Qml {

// Ignores the event type, message and result, and passes every event on.
bool DialogNativeEventFilter::nativeEventFilter(const QByteArray &, void *, long *)
{
    return false;
}

} // namespace Mvvm::Qml
