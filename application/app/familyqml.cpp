#include "application/app/qmlsetup.h"

#include "application/assets/assets.h"
#include "application/quill/quillviews.h"
#include "feedback/message.h"
#include "gui/dialog.h"
#include "gui/notification/registertypes.h"
#include "gui/qmlresources.h"

namespace Quill::Qml {

const char *const FamilyThemeUrl = "qrc:/Orvik/Qml/vantel/gui/orvik/Theme.qml";

void initFamilyQml()
{
    static const bool done = [] {
        Gui::Qml::initQml();
        Feedback::registerMetaTypes();
        // The notification bundle and types, the family images with the social-link icons,
        // the control kit (registered with the gui bundle) and the family views.
        Notification::registerTypes();
        QuillSonvex::initAssetResources();
        QuillSonvex::initQuillViewResources();
        QuillSonvex::registerQuillTypes();
        Gui::Qml::addImportPaths({QStringLiteral("qrc:/notification/View"),
                                  QString::fromLatin1(Gui::KitImportPath),
                                  QStringLiteral("qrc:/quillbase/Qml")});
        Mvvm::Qml::Dialog::setPlatformGroupName(QStringLiteral("common"));
        Mvvm::Qml::Dialog::addContextComponent(QStringLiteral("themeContext"),
                                               QString::fromLatin1(FamilyThemeUrl));
        return true;
    }();
    Q_UNUSED(done)
}

} // namespace Quill::Qml
