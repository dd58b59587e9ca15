#pragma once

namespace QuillSonvex {

// Registers the bundle of images (":/image/...") and the alert sound (":/audio/alert.wav").
// A static library's bundle is not registered by itself: call this once the application object
// exists, before any view or icon is loaded. Calling it again changes nothing.
void initAssetResources();

} // namespace QuillSonvex
