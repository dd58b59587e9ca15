#pragma once

namespace Gui {

// Where the engine finds "vantel.gui".
constexpr const char *ControlsImportPath = "qrc:/gui/qml";

// Register and remove the bundle of the generic controls of "vantel.gui" ("qrc:/gui/qml"; the
// control kit is a bundle of its own, Orvik::initResources). The bundle registers itself while
// the program loads and goes at exit, but only when its object is linked: a static library's
// is not unless something calls it, so call initQmlResources before the first QML engine.
// Registering again changes nothing; one removal takes the bundle away. GUI thread.
void initQmlResources();
void cleanupQmlResources();

} // namespace Gui
