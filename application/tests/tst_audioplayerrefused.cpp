/*
 * Checks that an AudioPlayer whose output stream the default device refuses stays stopped.
 * initTestCase writes an ALSA configuration into the home folder before any player exists. The
 * test case then expects no state change at all, a single zero maximum time, and a position that
 * is still zero after play() and a seek.
 */
#include "application/audioplayer.h"

#include "testsupport.h"

#include "ffmpeg/av_video_file.h"

#include <QDir>
#include <QtTest>

// The default device is a mono sink, so PortAudio refuses the player's stereo stream.
class TestAudioPlayerRefused : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Truncate replaces whatever the file held before, so every run starts from exactly this
        // configuration.
        QFile file(QDir::home().filePath(QStringLiteral(".asoundrc")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("pcm.nullsink { type null }\n"
                   "pcm.!default { type multi slaves.a.pcm \"nullsink\" slaves.a.channels 1\n"
                   "  bindings.0.slave a bindings.0.channel 0 }\n");
    }

    void refusedStreamStops()
    {
        Multimedia::AudioPlayer player;
        QSignalSpy maxTimes(&player, &Multimedia::AudioPlayer::maxTimeChanged);
        QSignalSpy states(&player, &Multimedia::Player::stateChanged);
        player.setSource(vantel::media::av_video_file::create(
            TestSupport::clip(QStringLiteral("tone_3s.wav")).toUtf8().constData()));
        QCOMPARE(player.state(), Multimedia::Player::StopState);
        QCOMPARE(states.count(), 0);
        QCOMPARE(maxTimes, (QList<QVariantList>{{qlonglong(0)}}));
        player.play();
        // Seeking to one second after the refused play() is still expected to leave time() at
        // zero.
        player.setTime(1000);
        QCOMPARE(player.state(), Multimedia::Player::StopState);
        QCOMPARE(player.time(), qint64(0));
    }
};

QTEST_MAIN(TestAudioPlayerRefused)
#include "tst_audioplayerrefused.moc"
