#include "application/app/shellresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initBundle()
{
    Q_INIT_RESOURCE(catalogue);
}

namespace QuillSonvex {

void initShellResources()
{
    static const bool done = (initBundle(), true);
    Q_UNUSED(done)
}

} // namespace QuillSonvex
