/*
 * Plays a source's sound through PortAudio. setSource tears down the old stream and keeps the
 * source only if it has audio. It starts PortAudio on first use and opens a stream on the default
 * output, with a converter and a gain filter, leaving the player paused. play starts the stream
 * and a timer for timeChanged. PortAudio's thread then pulls blocks through converter and filter
 * in streamCallback, counts frames and posts an EndEvent when the sound runs dry. tearDown, pause
 * and setTime bump mGeneration, and customEvent drops end events stamped with an older one.
 */
#include "application/audioplayer.h"

#include "ffmpeg/audio_filter_amplify.h"
#include "ffmpeg/av_video_file.h"
#include "media/audio_format.h"
#include "media/media_settings.h"
#include "media/setting_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

#include <portaudiocpp/Device.hxx>
#include <portaudiocpp/Exception.hxx>
#include <portaudiocpp/System.hxx>

#include <boost/exception/diagnostic_information.hpp>

#include <algorithm>
#include <cstring>

namespace Multimedia {

namespace {

constexpr int OutputRate = 44100;
constexpr int OutputChannels = 2;
// Eight bytes per stereo frame of 32-bit floats; every memset and memcpy length in the callback is
// a frame count times this.
constexpr int BytesPerFrame = OutputChannels * int(sizeof(float));
// Milliseconds between timeChanged signals while playing.
constexpr int UpdateInterval = 25;
// A custom event type above QEvent::User, which is 1000.
constexpr QEvent::Type EndEventType = QEvent::Type(1010);

// The end of the sound, stamped with the stream it came from.
class EndEvent : public QEvent
{
public:
    explicit EndEvent(int generation)
        : QEvent(EndEventType)
        , generation(generation)
    {
    }
    const int generation;
};

vantel::media::audio_format_ptr outputFormat()
{
    return vantel::media::audio_format::create(OutputRate, vantel::media::dt_sample_flt,
                                               OutputChannels,
                                               vantel::media::channel_layout_stereo);
}

vantel::media_settings_ptr gainSettings(double gain)
{
    auto settings = vantel::media_settings::create();
    // Seventeen significant digits keep the double's value through the string the settings hold.
    settings->set(vantel::setting_keys::gain, QString::number(gain, 'g', 17).toStdString());
    return settings;
}

qint64 framesToTime(qint64 frames)
{
    // Integer milliseconds, truncated: 44100 frames give 1000, 22050 give 500, 44 give 0.
    return frames * 1000 / OutputRate;
}

} // namespace

AudioPlayer::AudioPlayer(QObject *parent)
    : Player(parent)
{
}

bool AudioPlayer::ensureSystem()
{
    // Started with the first sound to play: the audio library and its device scan cost memory
    // and start-up time that a session without playback should not pay.
    if (mSystem)
        return true;
    try {
        portaudio::System::initialize();
        mSystem = true;
    } catch (const portaudio::Exception &e) {
        mLog.error(QStringLiteral("PortAudio cannot start: %1").arg(e.what()));
    }
    return mSystem;
}

AudioPlayer::~AudioPlayer()
{
    tearDown();
    // Only a player that initialised PortAudio terminates it, and only after tearDown has closed
    // its stream.
    if (mSystem && portaudio::System::exists()) {
        try {
            portaudio::System::terminate();
        } catch (const portaudio::Exception &e) {
            mLog.warning(QStringLiteral("PortAudio cannot stop: %1").arg(e.what()));
        }
    }
}

qint64 AudioPlayer::maxTime() const
{
    return state() == StopState ? 0 : mMaxTime;
}

qint64 AudioPlayer::playedTime() const
{
    // Example: after a seek to 2000 ms, 22050 frames played give 2000 + 500 = 2500.
    return mPosition + framesToTime(mFramesPlayed.load());
}

qint64 AudioPlayer::time() const
{
    if (state() == StopState)
        return 0;
    // Clamped so frames running past the source's stated duration never report more than maxTime.
    return std::min(playedTime(), mMaxTime);
}

void AudioPlayer::setSource(const vantel::media::av_source_ptr &source)
{
    tearDown();
    // A source without an audio part is not kept, so the player ends stopped.
    if (source && source->audio_source())
        mSource = source;

    // The else branch also covers PortAudio failing to start, and drops the source then too.
    if (mSource && ensureSystem()) {
        try {
            if (openStream())
                setState(PauseState);
            else
                tearDown();
        } catch (const portaudio::Exception &e) {
            mLog.error(QStringLiteral("Cannot open the output: %1").arg(e.what()));
            tearDown();
        } catch (...) {
            mLog.error(QStringLiteral("Cannot prepare the sound: %1")
                           .arg(QString::fromStdString(
                               boost::current_exception_diagnostic_information())));
            tearDown();
        }
    } else {
        mSource.reset();
    }
    // Reached with no stream after every failed path: no source, no device, or an exception.
    if (!mStream)
        setState(StopState);
    emit maxTimeChanged(maxTime());
    emit timeChanged(time(), true);
}

bool AudioPlayer::openStream()
{
    portaudio::System &system = portaudio::System::instance();
    portaudio::Device &device = system.defaultOutputDevice();
    // No default output device: setSource tears down and the player stays stopped.
    if (&device == &portaudio::System::nullDevice())
        return false;

    vantel::media::audio_source *audio = mSource->audio_source();
    // Read before the stream exists, so time() shows the source's starting point while paused.
    mPosition = qint64(audio->time());
    mMaxTime = qint64(audio->duration());
    makeFilters();

    const portaudio::DirectionSpecificStreamParameters output(
        device, OutputChannels, portaudio::FLOAT32, true, device.defaultLowOutputLatency(),
        nullptr);
    const portaudio::StreamParameters parameters(
        portaudio::DirectionSpecificStreamParameters::null(), output, OutputRate,
        paFramesPerBufferUnspecified, paNoFlag);
    // Only opened here; play() starts it. PortAudio calls streamCallback on this player.
    mStream = std::make_unique<Stream>(parameters, *this, &AudioPlayer::streamCallback);
    return true;
}

void AudioPlayer::makeFilters()
{
    const auto target = outputFormat();
    const auto source = vantel::media::audio_format::copy(mSource->audio_source()->format().get());
    // Converts from the source's own format to 44.1 kHz float stereo.
    mConverter = vantel::media::audio_convert::create(target.get(), source.get());
    mFilter = vantel::media::audio_filter_amplify::create(target.get());
    // No callback runs now, so the filter may be set from here.
    mAppliedGain = gain();
    mFilter->set_settings(gainSettings(mAppliedGain));
}

void AudioPlayer::tearDown()
{
    killTimer();
    if (mStream) {
        try {
            // Closing a running stream stops it first.
            mStream->close();
        } catch (const portaudio::Exception &e) {
            mLog.warning(QStringLiteral("Cannot close the output: %1").arg(e.what()));
        }
        mStream.reset();
    }
    // An end event the closed stream already posted now carries an old generation and is ignored.
    ++mGeneration;
    mSource.reset();
    mConverter.reset();
    mFilter.reset();
    mPosition = 0;
    mMaxTime = 0;
    mFramesPlayed = 0;
}

void AudioPlayer::fail(const char *step)
{
    // Must run inside a catch handler: the bare rethrow picks the log text by exception type, and
    // with no exception in flight it ends the program.
    try {
        throw;
    } catch (const portaudio::Exception &e) {
        mLog.error(QStringLiteral("Cannot %1 the output: %2")
                       .arg(QLatin1String(step), QLatin1String(e.what())));
    } catch (...) {
        mLog.error(
            QStringLiteral("Cannot %1 the sound: %2")
                .arg(QLatin1String(step),
                     QString::fromStdString(boost::current_exception_diagnostic_information())));
    }
    tearDown();
    setState(StopState);
    emit maxTimeChanged(0);
    emit timeChanged(0, true);
}

void AudioPlayer::killTimer()
{
    if (mTimerId != -1) {
        QObject::killTimer(mTimerId);
        mTimerId = -1;
    }
}

void AudioPlayer::play()
{
    // Only from PauseState, since a stopped player has no stream.
    if (state() != PauseState)
        return;
    try {
        mStream->start();
    } catch (...) {
        fail("start");
        return;
    }
    // The timer only drives timeChanged; the sound itself is fed on PortAudio's thread.
    mTimerId = startTimer(UpdateInterval, Qt::CoarseTimer);
    setState(PlayState);
}

void AudioPlayer::pause()
{
    if (state() != PlayState)
        return;
    try {
        if (!mStream->isStopped())
            mStream->stop();
    } catch (...) {
        fail("stop");
        return;
    }
    // Folds the counted frames into mPosition, so the count restarts at zero without moving
    // time().
    mPosition = playedTime();
    mFramesPlayed = 0;
    // The callback may have posted the end just before the stream stopped: handled after
    // the pause, it would move on and start the next row. Played on from here, the sound
    // ends again at once.
    ++mGeneration;
    killTimer();
    setState(PauseState);
}

void AudioPlayer::setTime(qint64 time)
{
    if (state() == StopState || time == this->time())
        return;
    if (time < minTime() || time > maxTime())
        time = 0;
    try {
        if (!mStream->isStopped())
            mStream->abort();
        ++mGeneration;
        mSource->seek(double(time));
        // Taken from the source after the seek, which may land elsewhere than the time asked for.
        mPosition = qint64(mSource->audio_source()->time());
        mFramesPlayed = 0;
        // What the filters still hold belongs to the old position.
        makeFilters();
        // In PauseState the stream stays stopped until play().
        if (state() == PlayState)
            mStream->start();
    } catch (...) {
        fail("seek");
        return;
    }
    emit timeChanged(this->time(), true);
}

int AudioPlayer::volume() const
{
    return mMuted ? 0 : mVolume;
}

double AudioPlayer::gain() const
{
    return volume() / 100.0;
}

void AudioPlayer::setVolume(int volume)
{
    if (volume == mVolume)
        return;
    mVolume = volume;
    const bool wasMuted = mMuted;
    mMuted = false;
    // Published to the callback, which applies it to the filter at its next buffer.
    mGain = gain();
    emit volumeChanged(this->volume());
    if (wasMuted)
        emit mutedChanged(false);
}

void AudioPlayer::setMuted(bool muted)
{
    if (muted == mMuted)
        return;
    mMuted = muted;
    mGain = gain();
    emit volumeChanged(volume());
    emit mutedChanged(mMuted);
}

void AudioPlayer::playFile(const QString &path)
{
    try {
        auto source = vantel::media::av_video_file::create(path.toUtf8().constData());
        // Owned by nobody: deleted on completed, or right away if it does not reach PlayState.
        // Exceptions from opening the file or setting up are swallowed below.
        auto *player = new AudioPlayer;
        player->setSource(source);
        connect(player, &AudioPlayer::completed, player, &QObject::deleteLater);
        player->play();
        if (player->state() != PlayState)
            player->deleteLater();
    } catch (...) {
    }
}

void AudioPlayer::postEnd()
{
    // Posted because this runs on PortAudio's thread; the event is handled on the player's own
    // thread.
    QCoreApplication::postEvent(this, new EndEvent(mGeneration.load()));
}

int AudioPlayer::streamCallback(const void *, void *output, unsigned long frames,
                                const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags)
{
    auto *out = static_cast<std::uint8_t *>(output);
    const std::size_t wanted = frames;
    std::size_t filled = 0;
    // No source: silence and abort, with no end event posted.
    if (!mSource) {
        std::memset(out, 0, wanted * BytesPerFrame);
        return paAbort;
    }
    try {
        const double gain = mGain.load();
        // An exact compare suffices, because the GUI thread stores a new value only when the
        // volume or muting changes.
        if (gain != mAppliedGain) {
            mFilter->set_settings(gainSettings(gain));
            mAppliedGain = gain;
        }
        vantel::media::audio_source *audio = mSource->audio_source();
        // Milliseconds of sound for one buffer, e.g. 441 frames ask for 10 ms per read.
        const double length = double(frames) * 1000.0 / OutputRate;
        // Reads until the converter holds a full buffer or the source returns an empty block,
        // which marks the end of the sound.
        while (mConverter->samples() < wanted) {
            const auto block = audio->read(length);
            if (!block || !block->data || block->data->samples() <= 0)
                break;
            mConverter->push_back(block->data);
        }
        const int take = int(std::min(wanted, mConverter->samples()));
        if (take > 0) {
            const auto data = mConverter->read(take);
            if (data && data->samples() > 0) {
                mFilter->push_back(data);
                const auto scaled = mFilter->read(data->samples());
                // Capped at wanted so the copy never overruns the device buffer.
                filled = std::min<std::size_t>(scaled->samples(), wanted);
                std::memcpy(out, scaled->data(), filled * BytesPerFrame);
            }
        }
    } catch (...) {
        // Any failure while reading or filtering ends playback as if the sound had ended.
        std::memset(out, 0, wanted * BytesPerFrame);
        postEnd();
        return paAbort;
    }
    // The device plays whole buffers: a short last one must end in silence, not old bytes.
    std::memset(out + filled * BytesPerFrame, 0, (wanted - filled) * BytesPerFrame);
    mFramesPlayed += qint64(filled);
    // A short buffer means the source ran dry. Example: 300 of 512 frames filled gives 212 frames
    // of silence and a posted end. paComplete then lets the stream finish what it holds.
    if (filled < wanted) {
        postEnd();
        return paComplete;
    }
    return paContinue;
}

void AudioPlayer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == mTimerId)
        emit timeChanged(time(), false);
    Player::timerEvent(event);
}

void AudioPlayer::customEvent(QEvent *event)
{
    if (event->type() != EndEventType)
        return Player::customEvent(event);
    // Stale: posted by a stream that has since been stopped, seeked or torn down.
    if (static_cast<EndEvent *>(event)->generation != mGeneration.load())
        return;
    // Rewinds to the start while paused, so after completed the player can play again.
    pause();
    setTime(0);
    emit completed();
}

} // namespace Multimedia
