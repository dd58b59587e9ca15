#pragma once

namespace Multimedia {

// Registers the player types for queued signals and the QML module "vantel.multimedia" 1.0:
// "Player" (not creatable) and "VideoSurface". Call once, on the GUI thread, before the
// first engine loads a view.
void registerTypes();

} // namespace Multimedia
