#pragma once

// The control kit's bundle: "vantel.gui.orvik" and "vantel.gui.orvik.singletones" under
// "qrc:/Orvik/Qml". Unlike the library's other bundles it does not register itself while the
// program loads: it is there from the first initResources until cleanupResources, and a holder
// removes it at exit. Registering again changes nothing; one removal takes it away. GUI thread.

namespace Orvik {

// Where the engine finds the kit.
constexpr const char *ImportPath = "qrc:/Orvik/Qml";

void initResources();
void cleanupResources();

} // namespace Orvik
