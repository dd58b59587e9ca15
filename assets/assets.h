#pragma once

namespace QuillSonvex {

// The application's bundles, each registered on its own. A static library's bundle is not
// registered by itself: call these once the application object exists, before any view, icon or
// sound is loaded. Calling one again changes nothing.
//   application images: ":/image/application-icon.ico", the logo and the message-box icons;
//   application sound:  ":/audio/alert.wav";
//   family images:      the rest of ":/image/..." (icons, spinners, dialog icons) but the
//                       social-link icons.
void initApplicationImageResources();
void initApplicationSoundResources();
void initFamilyImageResources();

// The three above, for programs that want every image and the sound at once.
void initAssetResources();

// Registers and removes the bundle of social-link icons (":/image/status-*.png"), apart from the
// other images so that the family's links own it. Both may be called any number of times.
void initSocialLinkResources();
void cleanupSocialLinkResources();

} // namespace QuillSonvex
