#pragma once

#include <QString>

namespace Notification {

// Plays the sound that comes with a notification. GUI thread only.
class AlertPlayer
{
public:
    virtual ~AlertPlayer() = default;
    // Starts `path` (a file or a ":/" resource) and returns at once; failures are silent.
    virtual void play(const QString &path) = 0;
};

// Plays through QSound.
class SoundAlertPlayer : public AlertPlayer
{
public:
    void play(const QString &path) override;
};

} // namespace Notification
