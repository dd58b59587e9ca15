#pragma once

class QQmlEngine;

namespace Base::Qml {

// Where the engine finds "vantel.base".
constexpr const char *ImportPath = "qrc:/base/qml";

// Registers the library's meta-types, its resource bundle and the QML module "vantel.base"
// 1.0 (singletons Platform, Sandbox, Version, FileSystem and Transform, one per engine and
// owned by it; NetworkReachability, the process's shared instance, which the application
// creates before its first engine and keeps; uncreatable Action, NotifyListModel and NotifySelectionModel; creatable
// Screen and SignalReturnValue). An explicit call, not a static initialiser, because the
// linker drops unreferenced objects of a static library. Call it on the GUI thread before
// the first engine exists; later calls do nothing.
void registerModule();

// Lets `engine` load QML, scripts and qmldir files only from compiled-in resources and from
// Qt's own module folder, never from other files or the network: the module's FileSystem
// singleton can copy and remove trees. Also adds ImportPath. Call before the engine loads
// anything. A refused source fails to load as a missing file and is reported as a warning.
void loadOnlyFromResources(QQmlEngine &engine);

} // namespace Base::Qml
