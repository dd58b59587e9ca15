/*
 * Registers the library's meta-types and QML types in one guarded step: meta-types first, so
 * values of those types can travel in QVariants, properties and signal arguments, then the QML
 * modules that views import.
 */
#include "gui/registertypes.h"

#include "gui/about.h"
#include "gui/arrivalguard.h"
#include "gui/arrivalhold.h"
#include "gui/comboboxitemdata.h"
#include "gui/dialog.h"
#include "gui/filterdescription.h"
#include "gui/filterproxies.h"
#include "gui/globalcursorshape.h"
#include "gui/linearfunc.h"
#include "gui/listmodelwithindex.h"
#include "base/proxyimageprovider.h"
#include "gui/rangemodel.h"
#include "gui/slidermodel.h"
#include "gui/slowgrowthhyperbole.h"
#include "gui/sorter.h"
#include "gui/sortfiltermodel.h"
#include "gui/switchfilter.h"
#include "gui/tooltiparea.h"
#include "gui/translator.h"

#include <QAction>
#include <QQmlEngine>

#include <mutex>

namespace Gui {

namespace {

void registerMetaTypes()
{
    // The string arguments add the names under which the types are also known in signatures and
    // properties; calls without one register only the type's own name.
    qRegisterMetaType<About>("Gui::About");
    qRegisterMetaType<AdvancedFilters *>("AdvancedFilters *");
    qRegisterMetaType<BasicFilters *>("BasicFilters *");
    qRegisterMetaType<Filter *>();
    qRegisterMetaType<SwitchFilter *>();
    qRegisterMetaType<FilterDescription>("Gui::FilterDescription");
    qRegisterMetaType<SorterDescription>("Gui::SorterDescription");
    qRegisterMetaType<ListModelWithIndex *>();
    qRegisterMetaType<RangeModel *>("Gui::RangeSliderModel");
    qRegisterMetaType<SliderModel *>("Gui::SliderModel *");
    qRegisterMetaType<Sorter *>();
    qRegisterMetaType<SortFilterModel *>("Gui::SortFilterModel *");
    qRegisterMetaType<Translator *>();
    qRegisterMetaType<ComboBoxItemData>("Gui::ComboBoxItemData");
    // Lets a QVariant holding a ComboBoxItemData convert to QString through toString, as when QML
    // shows the item as text.
    QMetaType::registerConverter<ComboBoxItemData, QString>(&ComboBoxItemData::toString);
    qRegisterMetaType<QQuickImageProvider *>("QQuickImageProvider*");
    qRegisterMetaType<Mvvm::Qml::Dialog::IconType>();
    qRegisterMetaType<Mvvm::Qml::Dialog::DialogType>();
}

void registerQmlTypes()
{
    // The same types go into versions 1.0 and 1.1 of "vantel.gui", so an import of either version
    // finds them.
    for (int minor : {0, 1}) {
        qmlRegisterType<Qml::TooltipArea>("vantel.gui", 1, minor, "TooltipArea");
        qmlRegisterUncreatableType<ArrivalGuard>("vantel.gui", 1, minor, "Arrival",
                                                 QStringLiteral("Arrival is attached only"));
        qmlRegisterType<Qml::SlowGrowthHyperbole>("vantel.gui", 1, minor, "SlowGrowthHyperbole");
        qmlRegisterType<Qml::LinearFunc>("vantel.gui", 1, minor, "LinearFunc");
        qmlRegisterUncreatableType<QAction>("vantel.gui", 1, minor, "QAction",
                                            QStringLiteral("Cant'create QAction!"));
        // Each engine that asks for this singleton gets a new object from the factory, owned by
        // that engine.
        qmlRegisterSingletonType<Qml::GlobalCursorShape>(
            "vantel.gui", 1, minor, "GlobalCursorShape",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new Qml::GlobalCursorShape(); });
        qmlRegisterSingletonType<Translator>(
            "vantel.gui", 1, minor, "Translator", [](QQmlEngine *, QJSEngine *) -> QObject * {
                // When the translator service has no instance, the null result goes back to QML
                // unchanged and no ownership is set.
                Translator *translator = Translator::instance();
                // The translator service owns it; the engine must never delete it.
                if (translator)
                    QQmlEngine::setObjectOwnership(translator, QQmlEngine::CppOwnership);
                return translator;
            });
    }
    // Registered only under "vantel.base" 1.0, outside the version loop.
    qmlRegisterUncreatableType<ListModelWithIndex>(
        "vantel.base", 1, 0, "ListModelWithIndex",
        QStringLiteral("Cant'create ListModelWithIndex!"));
    qmlRegisterType<Mvvm::Qml::Dialog>("vantel.mvvm", 1, 0, "Dialog");
}

} // namespace

void registerTypes()
{
    // The function-local once_flag makes repeated or concurrent calls run the two registrations
    // exactly once.
    static std::once_flag once;
    std::call_once(once, [] {
        registerMetaTypes();
        registerQmlTypes();
    });
}

} // namespace Gui
