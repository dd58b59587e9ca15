#pragma once

#include "application/quill/familyqml.h"

// The product's QML set-up, the last layer of the start-up chain: it registers the product's
// types and resource bundles and gives the dialog service (Mvvm::Qml::Dialog) its import paths
// and context components, after the family's set-up. Explicit calls, because a static
// library's registrations made from static initialisers vanish when the linker drops their
// objects. Call on the GUI thread once the application object exists and before the first view
// opens; later calls change nothing.

namespace QuillSonvex {

// Quill::Qml::initFamilyQml, then "vantel.multimedia", "vantel.application" and the main
// window's views ("qrc:/qml/"); "themeContext" from the product's theme "qrc:/gui/Theme.qml".
void initProductQml();

} // namespace QuillSonvex
