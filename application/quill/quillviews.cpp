#include "application/quill/quillviews.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initBundle()
{
    Q_INIT_RESOURCE(quill_views);
}

namespace QuillSonvex {

void initQuillViewResources()
{
    static const bool done = (initBundle(), true);
    Q_UNUSED(done)
}

} // namespace QuillSonvex
