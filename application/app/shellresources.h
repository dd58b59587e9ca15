#pragma once

namespace QuillSonvex {

// Registers the shell's own bundle: the product's theme "qrc:/gui/Theme.qml". Called by the
// product's QML set-up; calling it again changes nothing.
void initShellResources();

} // namespace QuillSonvex
