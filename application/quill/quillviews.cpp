#include "application/quill/quillviews.h"

#include "base/transform.h"

#include <QQmlEngine>

#include <mutex>

// Q_INIT_RESOURCE declares a function in the global namespace, so it cannot be used inside ours.
static void initViews()
{
    Q_INIT_RESOURCE(quill_views);
}

static void initItems()
{
    Q_INIT_RESOURCE(quill_items);
}

namespace QuillSonvex {

void initQuillViewResources()
{
    static const bool done = (initViews(), true);
    Q_UNUSED(done)
}

void initQuillItemResources()
{
    static const bool done = (initItems(), true);
    Q_UNUSED(done)
}

void registerQuillTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // All of Transform is static: one object per engine, owned by the engine.
        qmlRegisterSingletonType<Base::Transform>(
            "vantel.quill", 1, 0, "Transform",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new Base::Transform; });
    });
}

} // namespace QuillSonvex
