#pragma once

#include "gui/qmlsetup.h"

// The QML set-up of the family layer: the control kit, the notification views and the family
// items, on top of the generic set-up. Explicit calls, because a static library's
// registrations made from static initialisers vanish when the linker drops their objects.
// Call on the GUI thread once the application object exists and before the first view opens;
// later calls change nothing.

namespace Quill::Qml {

// Gui::Qml::initQml, the feedback meta types, then registerFamilyResources and
// addFamilyImportPaths.
void initFamilyQml();

// Each bundle on its own, in this order: "vantel.notification", the family images, the control
// kit ("vantel.gui.orvik", "vantel.gui.orvik.singletones": Orvik::initResources), the family
// views ("vantel.quill"), the family items ("vantel.quill.gui") and the social-link icons (the
// application removes them at exit through Quill::ApplicationLinks::cleanupResources). The kit
// and the icons can be removed, and every call registers them again.
void registerFamilyResources();

// Paths "qrc:/notification/View", "qrc:/Orvik/Qml", "qrc:/quillbase/Qml"; platform group
// "common"; "themeContext" from the control kit's theme. Later calls change nothing, so they do
// not take back the product's theme.
void addFamilyImportPaths();

} // namespace Quill::Qml
