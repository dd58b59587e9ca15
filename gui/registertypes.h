#pragma once

namespace Gui {

// Registers the library's meta-types and its QML types: "vantel.gui" 1.0 and 1.1
// (TooltipArea, SlowGrowthHyperbole, LinearFunc, the uncreatable QAction, the singletons
// GlobalCursorShape and Translator), "ListModelWithIndex" of "vantel.base" 1.0 (uncreatable)
// and "Dialog" of "vantel.mvvm" 1.0. Call it once at start-up after Base::registerTypes and
// before the first QML engine; later calls do nothing. An explicit call because the linker
// drops a static library's unreferenced initialisers. GUI thread.
void registerTypes();

} // namespace Gui
