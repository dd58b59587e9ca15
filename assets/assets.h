#pragma once

namespace QuillSonvex {

// Registers the bundle of images (":/image/...", but the social-link icons) and the alert sound (":/audio/alert.wav").
// A static library's bundle is not registered by itself: call this once the application object
// exists, before any view or icon is loaded. Calling it again changes nothing.
void initAssetResources();

// Registers and removes the bundle of social-link icons (":/image/status-*.png"), apart from the
// other images so that the family's links own it. Both may be called any number of times.
void initSocialLinkResources();
void cleanupSocialLinkResources();

} // namespace QuillSonvex
