#pragma once

#include "gui/qmlsetup.h"

// The QML set-up of the application, one function per layer of the start-up chain. Each
// registers its layer's types and resource bundles and gives the dialog service
// (Mvvm::Qml::Dialog) its import paths and context components; a later layer runs the earlier
// ones first. Explicit calls, because a static library's registrations made from static
// initialisers vanish when the linker drops their objects. Call on the GUI thread once the
// application object exists and before the first view opens; later calls change nothing.

namespace Quill::Qml {

// Gui::Qml::initQml, the feedback meta types, then registerFamilyResources and
// addFamilyImportPaths.
void initFamilyQml();

// "vantel.notification", the family images, the control kit ("vantel.gui.orvik",
// "vantel.gui.orvik.singletones", registered with the gui bundle), "vantel.quill",
// "vantel.quill.gui" and the social-link icons (Quill::ApplicationLinks::initResources, again on
// every call: the application removes them at exit).
void registerFamilyResources();

// Paths "qrc:/notification/View", "qrc:/Orvik/Qml", "qrc:/quillbase/Qml"; platform group
// "common"; "themeContext" from the control kit's theme. Later calls change nothing, so they do
// not take back the product's theme.
void addFamilyImportPaths();

} // namespace Quill::Qml

namespace QuillSonvex {

// initFamilyQml, then "vantel.multimedia", "vantel.application" and the main window's views
// ("qrc:/qml/"); "themeContext" from the product's theme "qrc:/gui/Theme.qml".
void initProductQml();

} // namespace QuillSonvex
