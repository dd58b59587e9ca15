#include "assets/assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initBundle()
{
    Q_INIT_RESOURCE(sonvex_assets);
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

void initAssetResources()
{
    static const bool done = (initBundle(), true);
    Q_UNUSED(done)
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
