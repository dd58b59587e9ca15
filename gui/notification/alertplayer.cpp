/*
 * Plays alerts by passing each path straight to QSound::play.
 */
#include "gui/notification/alertplayer.h"

#include <QSound>

namespace Notification {

void SoundAlertPlayer::play(const QString &path)
{
    QSound::play(path);
}

} // namespace Notification
