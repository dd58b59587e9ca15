/*
 * Checks that an AudioPlayer given a source on a machine with no sound device stays stopped:
 * setting the source reports a single maximum time of zero, and a later play() neither starts
 * playback nor moves the position from zero.
 */
#include "application/audioplayer.h"

#include "testsupport.h"

#include "ffmpeg/av_video_file.h"

#include <QtTest>

// No ALSA configuration in the test's HOME and no sound card: there is no default device.
class TestAudioPlayerNoDevice : public QObject
{
    Q_OBJECT
private slots:
    void sourceWithoutDeviceStops()
    {
        // The expectations hold only where no sound device node exists, so on any other machine
        // the case is skipped rather than failed.
        if (QFileInfo::exists(QStringLiteral("/dev/snd")))
            QSKIP("this machine has sound devices");
        Multimedia::AudioPlayer player;
        QSignalSpy maxTimes(&player, &Multimedia::AudioPlayer::maxTimeChanged);
        player.setSource(vantel::media::av_video_file::create(
            TestSupport::clip(QStringLiteral("tone_3s.wav")).toUtf8().constData()));
        QCOMPARE(player.state(), Multimedia::Player::StopState);
        QCOMPARE(maxTimes, (QList<QVariantList>{{qlonglong(0)}}));
        player.play();
        QCOMPARE(player.state(), Multimedia::Player::StopState);
        QCOMPARE(player.time(), qint64(0));
    }
};

QTEST_MAIN(TestAudioPlayerNoDevice)
#include "tst_audioplayernodevice.moc"
