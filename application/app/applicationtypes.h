#pragma once

namespace QuillSonvex {

// Registers "vantel.application" 1.0: the view models QML binds to but never creates
// ("MediaItemViewModel", "SettingsViewModel", "PlayerViewModel", each refusing with
// "Cant'create <name>!"), the item's State and Error enumerations, and the pointer types of
// the view models' properties.
// Call once on the GUI thread before the first engine; later calls do nothing.
void registerQmlTypes();

} // namespace QuillSonvex
