#pragma once

namespace QuillSonvex {

// Registers the shell's own bundle: the product's theme "qrc:/gui/Theme.qml" and the stand-in
// main window "qrc:/shell/MainWindow.qml" shown while no application view is bundled. Called by
// the product's QML set-up; calling it again changes nothing.
void initShellResources();

} // namespace QuillSonvex
