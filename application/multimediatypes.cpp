/*
 * Registers the player types for queued signals and QVariant, and the QML module's Player and
 * VideoSurface.
 */
#include "application/multimediatypes.h"

#include "application/audioplayer.h"
#include "application/videosurface.h"

#include <QQmlEngine>

namespace Multimedia {

void registerTypes()
{
    qRegisterMetaType<Multimedia::AudioPlayer *>("Multimedia::AudioPlayer*");
    qRegisterMetaType<Multimedia::Player::State>("Multimedia::Player::State");
    // QML may read Player objects it is handed but never make one; the string is the error it
    // reports when it tries.
    qmlRegisterUncreatableType<Player>("vantel.multimedia", 1, 0, "Player",
                                       QStringLiteral("Can't create Player!"));
    qmlRegisterType<Qml::VideoSurface>("vantel.multimedia", 1, 0, "VideoSurface");
}

} // namespace Multimedia
