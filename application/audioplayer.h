#pragma once

#include "application/channel.h"
#include "application/player.h"
#include "base/classlogger.h"
#include "media/audio_convert.h"
#include "pipeline/av_source.h"

#include <portaudiocpp/MemFunCallbackStream.hxx>

#include <atomic>
#include <memory>

namespace vantel::media {
class audio_filter_amplify;
}

namespace Multimedia {

// Plays the sound of an SDK playback source through PortAudio's default output device, as
// 44.1 kHz float stereo, scaled by the volume. Times are milliseconds.
//
// Threads: every member but streamCallback belongs to the GUI thread. PortAudio calls
// streamCallback on its own thread between start and stop of the stream; it reads the
// source, the converter and the gain filter, which the GUI thread replaces only while the
// stream is stopped or closed, and reaches the GUI thread only by a posted end event.
// No PortAudio error leaves a member: the player logs it and stops (StopState).
class AudioPlayer : public Player
{
    Q_OBJECT
    Q_PROPERTY(qlonglong minTime READ minTime CONSTANT)
    Q_PROPERTY(qlonglong maxTime READ maxTime NOTIFY maxTimeChanged)
    Q_PROPERTY(qlonglong time READ time WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(int minVolume READ minVolume CONSTANT)
    Q_PROPERTY(int maxVolume READ maxVolume CONSTANT)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
public:
    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    [[nodiscard]] qint64 minTime() const { return 0; }
    // 0 in StopState, else the duration of the source's sound.
    [[nodiscard]] qint64 maxTime() const;
    // 0 in StopState, else the position of the sound handed to the device, at most maxTime.
    [[nodiscard]] qint64 time() const;
    // Seeks; a time outside minTime..maxTime seeks to 0. Nothing in StopState or when the
    // time is the current one.
    void setTime(qint64 time);
    [[nodiscard]] int minVolume() const { return 0; }
    [[nodiscard]] int maxVolume() const { return 100; }
    // 0 while muted.
    [[nodiscard]] int volume() const;
    // A new value unmutes. Values outside minVolume..maxVolume are kept as they are.
    void setVolume(int volume);
    [[nodiscard]] bool muted() const { return mMuted; }
    void setMuted(bool muted);

    // Stops what plays and takes `source` (may be empty). With a sound and an output device
    // the player stands paused at the source's position; otherwise it is stopped.
    virtual void setSource(const vantel::media::av_source_ptr &source);

    // Plays the file at `path` in a player of its own that deletes itself at the end. Any
    // failure is swallowed.
    static void playFile(const QString &path);

    // PortAudio's callback; see the class comment.
    int streamCallback(const void *input, void *output, unsigned long frames,
                       const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags flags);

signals:
    void maxTimeChanged(qlonglong value);
    void timeChanged(qlonglong value, bool isDeep = false);
    void volumeChanged(int value);
    void mutedChanged(bool value);
    void completed();

public slots:
    void play() override;
    // Stays paused: an end of the sound not yet handled is dropped, and play() from here
    // reaches it again.
    void pause() override;

protected:
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    using Stream = portaudio::MemFunCallbackStream<AudioPlayer>;

    [[nodiscard]] bool ensureSystem();

    [[nodiscard]] bool openStream();
    void makeFilters();
    // Closes the stream and drops the source and filters; no signal.
    void tearDown();
    // After a PortAudio error: logs it, tears down, StopState and the time signals.
    void fail(const char *step);
    void killTimer();
    [[nodiscard]] double gain() const;
    void postEnd();
    [[nodiscard]] qint64 playedTime() const;

    // GUI thread only.
    Base::Logger<ViewModel::ApplicationChannel, AudioPlayer> mLog;
    int mVolume = 100;
    bool mMuted = false;
    bool mSystem = false; // this player holds one PortAudio initialisation
    qint64 mPosition = 0; // where the frames counted in mFramesPlayed began
    qint64 mMaxTime = 0;
    int mTimerId = -1;
    std::unique_ptr<Stream> mStream;

    // Replaced by the GUI thread only while no callback runs; used by the callback.
    vantel::media::av_source_ptr mSource;
    vantel::media::audio_convert_ptr mConverter;
    boost::shared_ptr<vantel::media::audio_filter_amplify> mFilter;

    // Shared with the callback.
    std::atomic<qint64> mFramesPlayed{0}; // frames handed to the device since mPosition
    std::atomic<double> mGain{1.0};       // set by the GUI thread, applied by the callback
    std::atomic<int> mGeneration{0};      // end events from before a stop or seek are stale

    // Callback thread only.
    double mAppliedGain = 1.0;
};

} // namespace Multimedia
