#include "application/quill/familyqml.h"

#include "application/quill/familylinks.h"
#include "application/quill/quillviews.h"
#include "assets/assets.h"
#include "feedback/message.h"
#include "gui/dialog.h"
#include "gui/notification/registertypes.h"
#include "gui/orvikresources.h"

namespace Quill::Qml {

const char *const FamilyThemeUrl = "qrc:/Orvik/Qml/vantel/gui/orvik/Theme.qml";

void registerFamilyResources()
{
    // Each bundle on its own, in this order; registering one again changes nothing, and the kit
    // and the icons are registered on every call, as they can be removed.
    Notification::registerTypes(); // the notification views' bundle with its types
    QuillSonvex::initFamilyImageResources();
    Orvik::initResources();
    QuillSonvex::initQuillViewResources();
    QuillSonvex::initQuillItemResources();
    QuillSonvex::registerQuillTypes();
    ApplicationLinks::initResources();
}

void addFamilyImportPaths()
{
    static const bool done = [] {
        Gui::Qml::addImportPaths({QStringLiteral("qrc:/notification/View"),
                                  QString::fromLatin1(Orvik::ImportPath),
                                  QStringLiteral("qrc:/quillbase/Qml")});
        Mvvm::Qml::Dialog::setPlatformGroupName(QStringLiteral("common"));
        Mvvm::Qml::Dialog::addContextComponent(QStringLiteral("themeContext"),
                                               QString::fromLatin1(FamilyThemeUrl));
        return true;
    }();
    Q_UNUSED(done)
}

void initFamilyQml()
{
    Gui::Qml::initQml();
    static const bool metaTypes = (Feedback::registerMetaTypes(), true);
    Q_UNUSED(metaTypes)
    registerFamilyResources();
    addFamilyImportPaths();
}

} // namespace Quill::Qml
