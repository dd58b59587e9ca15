#pragma once

namespace QuillSonvex {

// Registers the bundle of the product-family QML items ("qrc:/quillbase/Qml", modules
// "vantel.quill" and "vantel.quill.gui"). A static library's bundle is not registered by
// itself: call this before the first QML engine loads a view. Calling it again changes
// nothing.
void initQuillViewResources();

// Registers what the family items need from C++: the text helpers of Base::Transform as the
// singleton "Transform" of "vantel.quill" 1.0 (countdown texts of the player items). Call
// once at start-up before the first QML engine; later calls do nothing. GUI thread.
void registerQuillTypes();

} // namespace QuillSonvex
