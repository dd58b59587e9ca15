#include "assets/assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initApplicationImages()
{
    Q_INIT_RESOURCE(application_images);
}

static void initApplicationSound()
{
    Q_INIT_RESOURCE(application_sound);
}

static void initFamilyImages()
{
    Q_INIT_RESOURCE(family_images);
}

static void initSocialLinks()
{
    Q_INIT_RESOURCE(social_links);
}

static void cleanupSocialLinks()
{
    Q_CLEANUP_RESOURCE(social_links);
}

namespace QuillSonvex {

void initApplicationImageResources()
{
    static const bool done = (initApplicationImages(), true);
    Q_UNUSED(done)
}

void initApplicationSoundResources()
{
    static const bool done = (initApplicationSound(), true);
    Q_UNUSED(done)
}

void initFamilyImageResources()
{
    static const bool done = (initFamilyImages(), true);
    Q_UNUSED(done)
}

void initAssetResources()
{
    initApplicationImageResources();
    initApplicationSoundResources();
    initFamilyImageResources();
}

// Qt registers a bundle once however often it is asked, and removes it on the first clean-up.
void initSocialLinkResources()
{
    initSocialLinks();
}

void cleanupSocialLinkResources()
{
    cleanupSocialLinks();
}

} // namespace QuillSonvex
