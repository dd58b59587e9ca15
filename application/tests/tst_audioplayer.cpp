/*
 * Tests AudioPlayer against a three-second tone clip, with ALSA sent to a null sink before any
 * player exists. It covers states, reaching the end, seeking, volume and mute, gain in the
 * samples, and the padding of the last buffer. Some tests call streamCallback directly through
 * pull, acting as the audio thread, and read the samples it writes. Others play through the device
 * and wait for completed. The end of the data reaches the player as a queued event, which
 * AheadOfTheEnd catches so a test can act before the player handles it.
 */
#include "application/audioplayer.h"

#include "testsupport.h"

#include "ffmpeg/av_video_file.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

using Multimedia::AudioPlayer;
using Multimedia::Player;

namespace {

constexpr int FrameBytes = 2 * sizeof(float);

// Each call opens a new source on tone_3s.wav; its path is passed as UTF-8.
vantel::media::av_source_ptr threeSeconds()
{
    return vantel::media::av_video_file::create(
        TestSupport::clip(QStringLiteral("tone_3s.wav")).toUtf8().constData());
}

// Plays the part of PortAudio's thread: one request of `frames` frames into `buffer`.
int pull(AudioPlayer &player, std::vector<float> &buffer, unsigned long frames)
{
    buffer.assign(frames * 2, 0.25f); // stale bytes the callback must overwrite
    // No input buffer, time info or status flags. The return value is PortAudio's paContinue or
    // paComplete.
    return player.streamCallback(nullptr, buffer.data(), frames, nullptr, 0);
}

// Runs `act` when the player's end-of-data event reaches it, before the player handles it,
// as a click the GUI thread took first would.
class AheadOfTheEnd : public QObject
{
public:
    std::function<void()> act;
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counts and acts only on events of this one type; all other events pass untouched.
        if (event->type() == QEvent::Type(1010)) {
            ++seen;
            if (act)
                act();
        }
        // Returning false lets the player still receive the event after act has run, so it handles
        // the end with whatever state act left.
        return false;
    }
};

// Largest absolute sample from index from onward; 0 for an empty or fully silent range.
float peak(const std::vector<float> &buffer, std::size_t from = 0)
{
    float result = 0.0f;
    for (std::size_t i = from; i < buffer.size(); ++i)
        result = std::max(result, std::abs(buffer[i]));
    return result;
}

} // namespace

class TestAudioPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void emptySourceStops();
    void playsToTheEndOnce();
    void pauseAheadOfTheEndHolds();
    void seek_data();
    void seek();
    void volumeAndMute_data();
    void volumeAndMute();
    void gainReachesTheSamples_data();
    void gainReachesTheSamples();
    void lastBufferEndsInSilence();
    void playAndPauseOnlyFromTheirStates();
};

void TestAudioPlayer::initTestCase()
{
    // Must come before the first player is made, so every player opens the null device.
    TestSupport::useNullAudioDevice();
    // QSignalSpy can only record stateChanged arguments once the State type is registered.
    qRegisterMetaType<Multimedia::Player::State>();
}

void TestAudioPlayer::emptySourceStops()
{
    AudioPlayer player;
    player.setSource(threeSeconds());
    QCOMPARE(player.state(), Player::PauseState);

    QSignalSpy maxTimes(&player, &AudioPlayer::maxTimeChanged);
    QSignalSpy times(&player, qOverload<qlonglong, bool>(&AudioPlayer::timeChanged));
    // Clearing the source of a paused player stops it and emits one maxTimeChanged(0) and one
    // timeChanged(0, true).
    player.setSource({});
    QCOMPARE(player.state(), Player::StopState);
    QCOMPARE(maxTimes, (QList<QVariantList>{{qlonglong(0)}}));
    QCOMPARE(times, (QList<QVariantList>{{qlonglong(0), true}}));
    QCOMPARE(player.time(), qint64(0));
    QCOMPARE(player.maxTime(), qint64(0));
}

void TestAudioPlayer::playsToTheEndOnce()
{
    AudioPlayer player;
    QSignalSpy times(&player, qOverload<qlonglong, bool>(&AudioPlayer::timeChanged));
    QSignalSpy completed(&player, &AudioPlayer::completed);
    player.setSource(threeSeconds());
    // Times are in milliseconds: the three-second clip gives 3000.
    QCOMPARE(player.maxTime(), qint64(3000));
    QCOMPARE(player.state(), Player::PauseState);

    player.play();
    QCOMPARE(player.state(), Player::PlayState);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 30000);
    // At the end, the player returns to pause and rewinds to 0. The last time signal is (0, true).
    QCOMPARE(player.state(), Player::PauseState);
    QCOMPARE(player.time(), qint64(0));
    QCOMPARE(times.last(), (QVariantList{qlonglong(0), true}));
    // No time reported during playback may fall outside 0..3000.
    for (const QVariantList &args : qAsConst(times)) {
        const qint64 time = args.at(0).toLongLong();
        QVERIFY2(time >= 0 && time <= 3000, qPrintable(QString::number(time)));
    }
    // A second end event would come through the same queue.
    QCoreApplication::processEvents();
    QCOMPARE(completed.count(), 1);
}

void TestAudioPlayer::pauseAheadOfTheEndHolds()
{
    AudioPlayer player;
    QSignalSpy completed(&player, &AudioPlayer::completed);
    AheadOfTheEnd filter;
    // Pauses from inside the filter, before the player sees the end event, as a user's click
    // handled first would.
    filter.act = [&player] { player.pause(); };
    player.installEventFilter(&filter);
    player.setSource(threeSeconds());
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(filter.seen, 1, 120000);
    QCoreApplication::processEvents();
    // Paused where the sound ran out; moving on would start the next clip after the pause.
    QCOMPARE(completed.count(), 0);
    QCOMPARE(player.state(), Player::PauseState);
    // The time stays at 3000, where the data ran out, instead of rewinding.
    QCOMPARE(player.time(), qint64(3000));

    // Played on from there, it ends at once.
    filter.act = nullptr;
    // Playing on from 3000 has no data left, so it completes at once and rewinds to 0.
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 120000);
    QCOMPARE(player.state(), Player::PauseState);
    QCOMPARE(player.time(), qint64(0));
}

void TestAudioPlayer::seek_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("emits");

    // A negative target and a target past the end (3001 > 3000) both go to 0 rather than being
    // clamped to the end. Seeking to the current time emits nothing.
    QTest::newRow("inside") << qint64(0) << qint64(1500) << qint64(1500) << true;
    QTest::newRow("negative goes to 0") << qint64(1500) << qint64(-5) << qint64(0) << true;
    QTest::newRow("beyond the end goes to 0") << qint64(1500) << qint64(3001) << qint64(0) << true;
    QTest::newRow("the current time does nothing") << qint64(1500) << qint64(1500) << qint64(1500)
                                                   << false;
}

void TestAudioPlayer::seek()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, expected);
    QFETCH(bool, emits);

    AudioPlayer player;
    player.setSource(threeSeconds());
    // Sets the start position before the spy exists, so only the seek under test is counted.
    player.setTime(from);
    QCOMPARE(player.time(), from);

    QSignalSpy times(&player, qOverload<qlonglong, bool>(&AudioPlayer::timeChanged));
    player.setTime(to);
    QCOMPARE(player.time(), expected);
    QCOMPARE(times.count(), emits ? 1 : 0);
    if (emits)
        QCOMPARE(times.first(), (QVariantList{qlonglong(expected), true}));
}

void TestAudioPlayer::volumeAndMute_data()
{
    QTest::addColumn<bool>("muteFirst");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("expectedVolume");
    QTest::addColumn<bool>("expectedMuted");
    QTest::addColumn<QVariantList>("volumeSignals"); // after the mute
    QTest::addColumn<QVariantList>("mutedSignals");

    // Muting sets the volume to 0. A new volume unmutes and emits mutedChanged(false). Setting
    // 100, the volume from before the mute, changes nothing: it still reads 0, stays muted and
    // emits no signals. The value 150 is stored as it is, not clamped.
    QTest::newRow("new volume") << false << 40 << 40 << false << QVariantList{40} << QVariantList{};
    QTest::newRow("new volume unmutes") << true << 40 << 40 << false << QVariantList{40}
                                        << QVariantList{false};
    QTest::newRow("same volume keeps the mute") << true << 100 << 0 << true << QVariantList{}
                                                << QVariantList{};
    QTest::newRow("beyond the range is kept") << false << 150 << 150 << false << QVariantList{150}
                                              << QVariantList{};
}

void TestAudioPlayer::volumeAndMute()
{
    QFETCH(bool, muteFirst);
    QFETCH(int, volume);
    QFETCH(int, expectedVolume);
    QFETCH(bool, expectedMuted);
    QFETCH(QVariantList, volumeSignals);
    QFETCH(QVariantList, mutedSignals);

    AudioPlayer player;
    QCOMPARE(player.volume(), 100);
    if (muteFirst) {
        QSignalSpy volumes(&player, &AudioPlayer::volumeChanged);
        player.setMuted(true);
        QCOMPARE(player.volume(), 0);
        QCOMPARE(volumes, (QList<QVariantList>{{0}}));
    }
    // Spies are made after the optional mute, so they count only what setVolume emits.
    QSignalSpy volumes(&player, &AudioPlayer::volumeChanged);
    QSignalSpy muted(&player, &AudioPlayer::mutedChanged);
    player.setVolume(volume);
    QCOMPARE(player.volume(), expectedVolume);
    QCOMPARE(player.muted(), expectedMuted);
    QVariantList seenVolumes, seenMuted;
    for (const auto &args : qAsConst(volumes))
        seenVolumes << args.at(0);
    for (const auto &args : qAsConst(muted))
        seenMuted << args.at(0);
    QCOMPARE(seenVolumes, volumeSignals);
    QCOMPARE(seenMuted, mutedSignals);
}

void TestAudioPlayer::gainReachesTheSamples_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<double>("ratio"); // of the peak at volume 100

    QTest::newRow("half") << 50 << false << 0.5;
    QTest::newRow("muted") << 100 << true << 0.0;
    QTest::newRow("zero") << 0 << false << 0.0;
}

void TestAudioPlayer::gainReachesTheSamples()
{
    QFETCH(int, volume);
    QFETCH(bool, mute);
    QFETCH(double, ratio);

    AudioPlayer player;
    player.setSource(threeSeconds());
    std::vector<float> buffer;
    // At the clip's 44.1 kHz, 4410 frames is 0.1 seconds of tone; the call expects the stream to
    // go on.
    QCOMPARE(pull(player, buffer, 4410), int(paContinue));
    const float full = peak(buffer);
    // The full-volume peak must be clearly non-zero, or the ratio check below would prove nothing.
    QVERIFY2(full > 0.05f, qPrintable(QString::number(full)));

    // Changed between two callbacks, as the GUI thread would while the stream runs.
    player.setVolume(volume);
    player.setMuted(mute);
    QCOMPARE(pull(player, buffer, 4410), int(paContinue));
    // The new peak must be within 0.01 of full times ratio. At volume 50 that is half the full
    // peak, so the gain is linear in volume and is zero when muted or at 0.
    QVERIFY2(std::abs(peak(buffer) - full * ratio) < 0.01, qPrintable(QString::number(peak(buffer))));
}

void TestAudioPlayer::lastBufferEndsInSilence()
{
    AudioPlayer player;
    QSignalSpy completed(&player, &AudioPlayer::completed);
    player.setSource(threeSeconds());
    // At 2990 of 3000 ms, 10 ms remain, which is about 441 frames at 44.1 kHz.
    player.setTime(2990); // about 441 frames left
    std::vector<float> buffer;
    // The data ends inside this 4096-frame request, so the callback reports completion.
    QCOMPARE(pull(player, buffer, 4096), int(paComplete));
    QVERIFY2(peak(buffer) > 0.05f, qPrintable(QString::number(peak(buffer))));
    // From frame 1000 (sample 2000, since samples interleave two channels) on, the stale 0.25 fill
    // must be overwritten with silence.
    QCOMPARE(peak(buffer, 1000 * 2), 0.0f);
    // The end reaches the GUI thread as an event, not at once.
    QCOMPARE(completed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 30000);
    // Completion rewinds the player to 0.
    QCOMPARE(player.time(), qint64(0));
}

void TestAudioPlayer::playAndPauseOnlyFromTheirStates()
{
    AudioPlayer player;
    QSignalSpy states(&player, &Player::stateChanged);
    // With no source the player is stopped; play and pause both do nothing and emit no state
    // change.
    player.play(); // stopped
    player.pause();
    QCOMPARE(states.count(), 0);

    player.setSource(threeSeconds());
    // setSource moved the player to pause, which is the one signal so far; pausing again emits
    // nothing.
    player.pause(); // already paused
    QCOMPARE(states.count(), 1);
    player.play();
    // A second play while already playing emits nothing, leaving two state changes in all.
    player.play(); // already playing
    QCOMPARE(states.count(), 2);
    QCOMPARE(player.state(), Player::PlayState);
    // Clearing the source of a playing player stops it.
    player.setSource({});
    QCOMPARE(player.state(), Player::StopState);
}

QTEST_MAIN(TestAudioPlayer)
#include "tst_audioplayer.moc"
