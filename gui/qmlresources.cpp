#include "gui/qmlresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initBundles()
{
    Q_INIT_RESOURCE(gui_controls);
}

namespace Gui {

void initQmlResources()
{
    static const bool done = (initBundles(), true);
    Q_UNUSED(done)
}

} // namespace Gui
