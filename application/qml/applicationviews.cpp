#include "application/qml/applicationviews.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initBundle()
{
    Q_INIT_RESOURCE(application_views);
}

namespace QuillSonvex {

void initApplicationViewResources()
{
    static const bool done = (initBundle(), true);
    Q_UNUSED(done)
}

} // namespace QuillSonvex
