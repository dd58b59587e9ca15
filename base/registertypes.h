#pragma once

namespace Base {

// Registers the library's meta-types (signal records and enumerations) so they can travel
// through queued connections and QML. Call it once at start-up, before the first such
// connection; later calls do nothing. It is an explicit call rather than a static
// initialiser because the linker drops unreferenced objects of a static library, and their
// initialisers with them. Any thread.
void registerTypes();

} // namespace Base
