#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Notification::ViewModel {
class UserNotificationCenter;
}

namespace TestSupport {

// A clip made by make_test_media.sh.
[[nodiscard]] QString clip(const QString &name);

// Points ALSA's default device at the null sink for this process; call before the first
// player is made. HOME is the test's own (the runner gives each test a fresh one).
void useNullAudioDevice();

// ffprobe's view of `path`: "format" and the first audio stream as "audio"; empty when
// ffprobe fails.
struct Probe
{
    QString formatName;
    QString codec;
    qint64 bitRate = 0;
    int sampleRate = 0;
    double duration = 0.0;
    bool hasVideo = false;
};
[[nodiscard]] Probe probe(const QString &path);

// A user notification centre on the steady clock that plays no alert sound; it is the
// process's instance while it lives.
[[nodiscard]] QSharedPointer<Notification::ViewModel::UserNotificationCenter> silentNotificationCenter();

// The descriptions of the "Done" cards `center` shows, in its list's order.
[[nodiscard]] QStringList doneCards(const Notification::ViewModel::UserNotificationCenter &center);

} // namespace TestSupport
