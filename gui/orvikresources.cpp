#include "gui/orvikresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initBundle()
{
    Q_INIT_RESOURCE(orvik_controls);
}

static void cleanupBundle()
{
    Q_CLEANUP_RESOURCE(orvik_controls);
}

namespace Orvik {

namespace {

// Made at the first registration, so it goes before Qt's list of bundles: a bundle left in
// that list at exit is a leak.
struct ExitHolder
{
    ~ExitHolder() { cleanupBundle(); }
};

} // namespace

void initResources()
{
    static const ExitHolder holder;
    Q_UNUSED(holder)
    initBundle();
}

void cleanupResources()
{
    cleanupBundle();
}

} // namespace Orvik
