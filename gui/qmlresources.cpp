#include "gui/qmlresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initBundle()
{
    Q_INIT_RESOURCE(gui_controls);
}

static void cleanupBundle()
{
    Q_CLEANUP_RESOURCE(gui_controls);
}

namespace Gui {

// Qt registers a bundle once however often it is asked, and removes it on the first clean-up.
void initQmlResources()
{
    initBundle();
}

void cleanupQmlResources()
{
    cleanupBundle();
}

} // namespace Gui
