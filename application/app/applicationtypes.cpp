/*
 * Registers the media item's State and Error enumerations, the view-model pointer types and the
 * three uncreatable view models with QML. A function-local static guard means the body runs only
 * on the first call to registerQmlTypes.
 */
#include "application/app/applicationtypes.h"

#include "application/audioplayer.h"
#include "application/mediafilter.h"
#include "application/mediaitem.h"
#include "application/playerviewmodel.h"
#include "application/settings.h"

#include <QQmlEngine>

namespace QuillSonvex {

namespace {

template <typename T>
void registerUncreatable(const char *name)
{
    // Each type goes into the same module at version 1.0, so the three QML names must differ.
    qmlRegisterUncreatableType<T>("vantel.application", 1, 0, name,
                                  QStringLiteral("Cant'create %1!").arg(QLatin1String(name)));
}

} // namespace

void registerQmlTypes()
{
    // C++ initialises this static once and makes that thread-safe, so the lambda runs only on the
    // first call; later calls just read done.
    static const bool done = [] {
        qRegisterMetaType<ViewModel::MediaItem::State>("ViewModel::MediaItem::State");
        qRegisterMetaType<ViewModel::MediaItem::Error>("ViewModel::MediaItem::Error");
        qRegisterMetaType<ViewModel::MediaItem *>("MediaItem*");
        qRegisterMetaType<ViewModel::Settings *>("Settings*");
        qRegisterMetaType<ViewModel::Player *>("Player*");
        // The main view model's filtered list: QML cannot read a property of an unknown type.
        qRegisterMetaType<ViewModel::MediaFilter *>("ViewModel::MediaFilter*");
        registerUncreatable<ViewModel::MediaItem>("MediaItemViewModel");
        registerUncreatable<ViewModel::Settings>("SettingsViewModel");
        registerUncreatable<ViewModel::Player>("PlayerViewModel");
        return true;
    }();
    Q_UNUSED(done)
}

} // namespace QuillSonvex
