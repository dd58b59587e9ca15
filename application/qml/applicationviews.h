#pragma once

namespace QuillSonvex {

// Registers the bundle of the main window's views: "qrc:/qml/Main.qml" with its tool bar,
// list, rows and Preferences dialog, and the product's theme "qrc:/gui/Theme.qml". A static library's bundle is not registered by itself:
// call this before the first QML engine loads a view. Calling it again changes nothing.
void initApplicationViewResources();

} // namespace QuillSonvex
