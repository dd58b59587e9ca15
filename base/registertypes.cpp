/*
 * Registers the library's signal records and enumerations with Qt's meta-type system once per
 * process, behind a once_flag, so that they can be queued across threads and reach QML.
 */
#include "base/registertypes.h"

#include "base/listchangedsignalargs.h"
#include "base/notifylistmodel.h"
#include "base/notifyselectionmodel.h"
#include "base/platform.h"
#include "base/propertybinding.h"
#include "base/propertychangedsignalargs.h"
#include "base/signalargs.h"

#include <mutex>

namespace Base {

void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<PropertyBinding::Mode>();
        // Records are also registered under their namespaced names, the spelling that signal
        // signatures use.
        qRegisterMetaType<ListChangedSignalArgs>("Base::ListChangedSignalArgs");
        qRegisterMetaType<ListChangedSignalArgs::Action>();
        qRegisterMetaType<Platform::Architecture>();
        qRegisterMetaType<Platform::WindowsVersion>();
        qRegisterMetaType<PropertyChangedSignalArgs>("Base::PropertyChangedSignalArgs");
        qRegisterMetaType<SignalArgs>("Base::SignalArgs");
        qRegisterMetaType<NotifyListModel::Role>();
        qRegisterMetaType<NotifySelectionModel::NotifySelectionFlags>();
    });
}

} // namespace Base
