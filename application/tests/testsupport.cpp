/*
 * Implements the shared test helpers. They build paths to generated clips and point ALSA at a null
 * sink by writing the process's ~/.asoundrc. They also run ffprobe and read its JSON into a Probe,
 * make a notification centre that plays no sound, and list the Done cards a centre shows.
 */
#include "testsupport.h"

#include "base/clock.h"
#include "base/notifylist.h"
#include "gui/notification/alertplayer.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationcenter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace TestSupport {

namespace {

// Alert player that ignores every sound, used so the centre from silentNotificationCenter never
// plays audio.
class SilentPlayer : public Notification::AlertPlayer
{
public:
    void play(const QString &) override {}
};

} // namespace

QString clip(const QString &name)
{
    // The data directory is a compile-time string literal joined to the prefix. The name is
    // appended unchecked, so a missing clip only shows up when it is opened.
    return QStringLiteral(SONVEX_TEST_DATA_DIR "/application/") + name;
}

void useNullAudioDevice()
{
    // Truncate replaces any existing .asoundrc. If the file cannot be opened nothing is written
    // and no error is reported.
    QFile file(QDir::home().filePath(QStringLiteral(".asoundrc")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("pcm.!default { type null }\n");
}

Probe probe(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"),
                   path});
    Probe result;
    // Returns the default Probe (empty strings, zero numbers, no video) if ffprobe cannot start,
    // runs past 30 seconds or exits non-zero.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    result.formatName = format.value(QStringLiteral("format_name")).toString();
    // ffprobe gives the duration as a JSON string, so it is read as text. Anything unparsable
    // becomes 0.
    result.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("video"))
            result.hasVideo = true;
        // Only the first audio stream fills the audio fields; later audio streams are skipped once
        // codec is set.
        if (type == QLatin1String("audio") && result.codec.isEmpty()) {
            result.codec = stream.value(QStringLiteral("codec_name")).toString();
            result.bitRate = stream.value(QStringLiteral("bit_rate")).toString().toLongLong();
            result.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
        }
    }
    // When the stream reports no usable bit rate, the container's overall bit rate is used
    // instead.
    if (result.bitRate == 0)
        result.bitRate = format.value(QStringLiteral("bit_rate")).toString().toLongLong();
    return result;
}

QSharedPointer<Notification::ViewModel::UserNotificationCenter> silentNotificationCenter()
{
    return Notification::ViewModel::UserNotificationCenter::create(
        Base::Clock::steady(), std::make_shared<SilentPlayer>());
}

QStringList doneCards(const Notification::ViewModel::UserNotificationCenter &center)
{
    QStringList result;
    const auto *list = center.notificationList();
    // List entries that are not UserNotification cards fail the cast and are skipped.
    for (int i = 0; i < list->count(); ++i) {
        const auto *card = qobject_cast<Notification::ViewModel::UserNotification *>(
            list->at(i).data());
        if (card && card->type() == Notification::NotificationType::Done)
            result << card->description();
    }
    return result;
}

} // namespace TestSupport
