#pragma once

namespace QuillSonvex {

// Register the bundles of the product-family views ("qrc:/quillbase/Qml/vantel/quill", module
// "vantel.quill") and of the family's QML items ("qrc:/quillbase/Qml/vantel/quill/gui", module
// "vantel.quill.gui"), each on its own. A static library's bundle is not registered by itself:
// call both before the first QML engine loads a view. Calling one again changes nothing.
void initQuillViewResources();
void initQuillItemResources();

// Registers what the family items need from C++: the text helpers of Base::Transform as the
// singleton "Transform" of "vantel.quill" 1.0 (countdown texts of the player items). Call
// once at start-up before the first QML engine; later calls do nothing. GUI thread.
void registerQuillTypes();

} // namespace QuillSonvex
