#pragma once

namespace Gui {

// Registers the bundles of the library's QML files: the generic controls of "vantel.gui"
// ("qrc:/gui/qml") and the control kit "vantel.gui.orvik" with "vantel.gui.orvik.singletones"
// ("qrc:/Orvik/Qml"). Add both folders to the engine's import path. A static library's
// bundle is not registered by itself: call this once before the first QML engine; later calls
// change nothing.
void initQmlResources();

} // namespace Gui
