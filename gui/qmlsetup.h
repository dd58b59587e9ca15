#pragma once

#include <QStringList>

// The generic QML set-up that every QML program of the family starts with: the base and gui
// types and bundles, and the import paths the dialog service hands to every view it opens.
// Explicit calls, because a static library's registrations made from static initialisers
// vanish when the linker drops their objects. GUI thread, once the application object exists
// and before the first view opens.

namespace Gui::Qml {

// registerGuiResources, then addBaseImportPaths, and the guard that keeps the second click of a
// double click to what the first one pressed (SecondClickGuard) and the one that holds what came
// by itself out of reach for its first moment (ArrivalGuard) on the application object.
// Later calls change nothing.
void initQml();

// "vantel.base", "vantel.gui" 1.0 and 1.1, "vantel.mvvm" and the bundle of the generic controls
// (Gui::initQmlResources); the control kit is the family's (Orvik::initResources). Later calls
// change nothing.
void registerGuiResources();

// Paths "qrc:/base/qml" and "qrc:/gui/qml". Later calls change nothing.
void addBaseImportPaths();

// Hands `paths` to the dialog service and remembers them for importPaths().
void addImportPaths(const QStringList &paths);

// The import paths handed to the dialog service so far, in order, for engines that do not
// come from the dialog service (QML test runners).
[[nodiscard]] QStringList importPaths();

} // namespace Gui::Qml
