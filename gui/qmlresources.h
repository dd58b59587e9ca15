#pragma once

namespace Gui {

// Where the engine finds "vantel.gui" and where it finds the control kit.
constexpr const char *ControlsImportPath = "qrc:/gui/qml";
constexpr const char *KitImportPath = "qrc:/Orvik/Qml";

// Registers the bundles of the library's QML files: the generic controls of "vantel.gui"
// ("qrc:/gui/qml") and the control kit "vantel.gui.orvik" with "vantel.gui.orvik.singletones"
// ("qrc:/Orvik/Qml"). Add both folders to the engine's import path. A static library's
// bundle is not registered by itself: call this once before the first QML engine; later calls
// change nothing.
void initQmlResources();

} // namespace Gui
