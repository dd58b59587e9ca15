/*
 * Prepares QML for the GUI library: registers types, the module and the controls bundle once,
 * hands import paths to Mvvm::Qml::Dialog while keeping its own list, and installs the two guards.
 * initQml runs these steps in that order.
 */
#include "gui/qmlsetup.h"

#include "base/qmlmodule.h"
#include "base/registertypes.h"
#include "gui/arrivalguard.h"
#include "gui/dialog.h"
#include "gui/qmlresources.h"
#include "gui/registertypes.h"
#include "gui/secondclickguard.h"

namespace Gui::Qml {

namespace {

QStringList &addedPaths()
{
    static QStringList paths;
    return paths;
}

} // namespace

void addImportPaths(const QStringList &paths)
{
    for (const QString &path : paths) {
        Mvvm::Qml::Dialog::addImportPath(path);
        // Recorded so importPaths returns every path given, duplicates included.
        addedPaths() << path;
    }
}

void registerGuiResources()
{
    // A function-local static runs the lambda only once, so later calls do nothing.
    static const bool done = [] {
        Base::registerTypes();
        Base::Qml::registerModule();
        Gui::registerTypes();
        Gui::initQmlResources();
        return true;
    }();
    Q_UNUSED(done)
}

void addBaseImportPaths()
{
    static const bool done = [] {
        addImportPaths({QString::fromLatin1(Base::Qml::ImportPath), QString::fromLatin1(ControlsImportPath)});
        return true;
    }();
    Q_UNUSED(done)
}

void initQml()
{
    registerGuiResources();
    addBaseImportPaths();
    SecondClickGuard::install();
    ArrivalGuard::install();
}

QStringList importPaths()
{
    return addedPaths();
}

} // namespace Gui::Qml
