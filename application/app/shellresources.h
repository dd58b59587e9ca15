#pragma once

namespace QuillSonvex {

// Registers the shell's own bundle: the English catalogue ":/translation/quillSonvex_en.qm".
// Called by main before the translator is made and by the product's QML set-up; calling it
// again changes nothing.
void initShellResources();

} // namespace QuillSonvex
