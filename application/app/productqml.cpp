/*
 * initProductQml layers the product's QML set-up over the family's inside a once-only static
 * initialiser. It registers types and resources, then gives the dialog service the product's view
 * folder and group names.
 */
#include "application/app/qmlsetup.h"

#include "application/app/applicationtypes.h"
#include "application/app/shellresources.h"
#include "application/multimediatypes.h"
#include "application/qml/applicationviews.h"
#include "gui/dialog.h"

namespace QuillSonvex {

void initProductQml()
{
    static const bool done = [] {
        // The family set-up runs first, so the product's group name and themeContext, set later,
        // replace the family's.
        Quill::Qml::initFamilyQml();
        Multimedia::registerTypes();
        registerQmlTypes();
        initShellResources();
        initApplicationViewResources();
        Mvvm::Qml::Dialog::setPlatformViewName(QStringLiteral("quillSonvex/View"));
        Mvvm::Qml::Dialog::setPlatformGroupName(QStringLiteral("quillSonvex"));
        // Replaces the family's theme: views see the product's.
        Mvvm::Qml::Dialog::addContextComponent(QStringLiteral("themeContext"),
                                               QStringLiteral("qrc:/gui/Theme.qml"));
        return true;
    }();
    Q_UNUSED(done)
}

} // namespace QuillSonvex
