#pragma once

namespace QuillSonvex {

// Registers the bundle of the product-family QML items ("qrc:/quillbase/Qml", modules
// "vantel.quill" and "vantel.quill.gui"). A static library's bundle is not registered by
// itself: call this before the first QML engine loads a view. Calling it again changes
// nothing.
void initQuillViewResources();

} // namespace QuillSonvex
