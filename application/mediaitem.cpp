/*
 * Drives one file's conversion to audio and its later preview. startOpening opens the source
 * asynchronously; onOpened reads the duration, sets up progress and asks for a thumbnail;
 * onThumbnail starts the conversion, which reserves an output name on a pool thread before
 * onReserved launches the converter. Callbacks from other threads come back through
 * executableInContextThread, so members are touched on the item's thread; progress is the
 * exception, kept in an atomic relay that a timer polls while converting. setState is the hub: it
 * drives the poll, the Progress object and the status text, and DoneState or ErrorState drop the
 * progress. Finished items save and restore through SavedItem, and playback leases a shared player
 * from the lessor.
 */
#include "application/mediaitem.h"

#include "application/audioplayer.h"
#include "application/convertedlist/convertedlist.h"
#include "base/dispatch.h"
#include "base/filesystem.h"
#include "util/make_shared_helper.h"
#include "base/objectlessor.h"
#include "base/progress.h"
#include "ffmpeg/av_video_file.h"
#include "ffmpeg/convert/convert_video_to_audio.h"

#include <QFileInfo>
#include <QImage>
#include <QTimerEvent>

#include <boost/exception/diagnostic_information.hpp>

#include <atomic>

namespace ViewModel {

namespace {

// The converter's 0..1 fraction is scaled by this, so 0.25 becomes 25000 on the Progress object's
// 0..100000 range.
constexpr qint64 ProgressEnd = 100000;
constexpr int ThumbnailWidth = 160;

QString currentExceptionText()
{
    return QString::fromStdString(boost::current_exception_diagnostic_information());
}

} // namespace

// The latest progress of a conversion, stored by the converter's thread and read by the
// item's poll; -1 before the first report.
struct MediaItem::ProgressRelay
{
    // Atomic, so the converter thread's stores and the poll's loads need no lock.
    std::atomic<qint64> latest{-1};
};

QSharedPointer<MediaItem> MediaItem::create(const QString &path, const OutputSettings &settings,
                                            const QSharedPointer<Base::ObjectLessor> &lessor)
{
    QSharedPointer<MediaItem> item = QSharedPointer<vantel::MakeSharedHelper<MediaItem>>::create(
        lessor);
    // Opening starts only once the item is fully built and owned by the shared pointer.
    item->startOpening(path, settings);
    return item;
}

QSharedPointer<MediaItem> MediaItem::createRestored(const QSharedPointer<Base::ObjectLessor> &lessor)
{
    // A restored item is left in its initial state; load fills it.
    return QSharedPointer<vantel::MakeSharedHelper<MediaItem>>::create(lessor);
}

MediaItem::MediaItem(const QSharedPointer<Base::ObjectLessor> &lessor, QObject *parent)
    : QObject(parent)
    , mLessor(lessor)
{
    // The status is built from the current facts and refreshed on each signal below, so statusText
    // follows state, error, duration, quality, progress and playback time.
    mStatus = new ItemStatus(statusFacts(), this);
    connect(mStatus, &ItemStatus::textChanged, this, &MediaItem::statusTextChanged);
    const auto update = [this] { mStatus->update(statusFacts()); };
    connect(this, &MediaItem::stateChanged, mStatus, update);
    for (const auto signal : {&MediaItem::errorChanged, &MediaItem::durationChanged,
                              &MediaItem::qualityChanged, &MediaItem::converterCompletenessChanged,
                              &MediaItem::converterTimeChanged, &MediaItem::playerTimeChanged})
        connect(this, signal, mStatus, update);
}

MediaItem::~MediaItem()
{
    // Whoever listens sees the item go, not half-torn states on its way out.
    blockSignals(true);
    if (mController) {
        // The job may still rename its result over the name; only once it has ended can the
        // placeholder be told from a result. Waiting here would stall the GUI.
        if (mPlaceholder) {
            // The placeholder is copied into the callback, which must not touch the item being
            // destroyed.
            mController->cancel_async([placeholder = *mPlaceholder] {
                placeholder.removeIfUnchanged();
            });
        } else {
            mController->cancel();
        }
    }
    // true hands the player back to the lessor; deleteProgress also drops the relay.
    releasePlayer(true);
    deleteProgress();
}

void MediaItem::startOpening(const QString &path, const OutputSettings &settings)
{
    mSettings = settings;
    mSourcePath = path;
    // The completion is wrapped to run on this object's thread, so onOpened may touch members.
    auto opened = Base::Dispatch::executableInContextThread(
        this, [this](vantel::media::media_file::OpenResult result,
                     const vantel::media::media_handle_ptr &handle) { onOpened(result, handle); });
    setState(OpenState);
    // completeBaseName keeps everything before the last dot: "clip.part.mp4" gives "clip.part",
    // later the stem of the output name.
    mTitle = QFileInfo(path).completeBaseName();
    try {
        vantel::media::media_file::open_async(path.toStdString(), opened);
    } catch (...) {
        mLog.error(QStringLiteral("Cannot start opening %1: %2").arg(path, currentExceptionText()));
        setState(ErrorState);
        setError(InvalidInputError);
    }
}

void MediaItem::onOpened(int result, const vantel::media::media_handle_ptr &handle)
{
    // Failure or a null handle ends the item here; neither thumbnail nor conversion follows.
    if (result != vantel::media::media_file::success || !handle) {
        setState(ErrorState);
        setError(InvalidInputError);
        return;
    }

    qint64 duration = 0;
    try {
        const auto info = vantel::media::media_file::get_file_info(handle);
        const auto general = info ? info->general_info() : nullptr;
        if (general && general->duration() > 0) {
            const AVRational base = general->time_base();
            // Ticks times num/den give seconds, times 1000 milliseconds: 900000 ticks at 1/90000
            // give 10 s, stored as 10000.
            duration = qint64(double(general->duration()) * base.num / base.den * 1000.0);
        }
    } catch (...) {
        mLog.warning(
            QStringLiteral("No duration for %1: %2").arg(mSourcePath, currentExceptionText()));
    }
    if (duration != mDuration) {
        mDuration = duration;
        emit durationChanged();
    }

    // Any earlier Progress is dropped first so it and its relay are not left connected.
    deleteProgress();
    mProgress = new Base::Progress(0, ProgressEnd, 2000, 2000);
    connect(mProgress, &Base::Progress::completenessChanged, this,
            &MediaItem::converterCompletenessChanged);
    connect(mProgress, &Base::Progress::remainingTimeChanged, this,
            &MediaItem::converterTimeChanged);

    // The request keeps the handle, and with it the file, open until it has answered.
    auto received = Base::Dispatch::executableInContextThread(
        this, [this](vantel::media::media_file::OpenResult result,
                     vantel::media::video_data_ptr picture) {
            onThumbnail(result, picture);
            // The frame's memory belongs to the decoding worker's allocator arena: freed here,
            // the GUI thread would wait for that worker's allocator lock.
            Base::Dispatch::runInPool(
                [picture = std::move(picture)]() mutable { picture.reset(); });
        });
    try {
        vantel::media::media_file::get_thumbnail_async(handle, received, -1,
                                                       vantel::media::dt_pix_fmt_rgb24,
                                                       ThumbnailWidth, 0);
    } catch (...) {
        // A thumbnail is a nicety; the conversion goes on without one.
        mLog.warning(
            QStringLiteral("No thumbnail for %1: %2").arg(mSourcePath, currentExceptionText()));
        startConversion();
    }
}

void MediaItem::onThumbnail(int result, const vantel::media::video_data_ptr &picture)
{
    if (result == vantel::media::media_file::success && picture && picture->size() != 0
        && picture->plane_data(0)) {
        // The QImage wraps the decoder's buffer without copying; QPixmap::fromImage and
        // image.copy() take their own data before the frame is released on the pool.
        const QImage image(picture->plane_data(0), picture->width(), picture->height(),
                           picture->line_size(0), QImage::Format_RGB888);
        setThumbnail(QPixmap::fromImage(image));
        encodeThumbnailLater(image.copy());
    }
    // Conversion starts whether or not a thumbnail arrived.
    startConversion();
}

void MediaItem::startConversion()
{
    // No output settings leaves nothing to convert to; the item fails without setting an error.
    if (!mSettings) {
        setState(ErrorState);
        return;
    }
    const ConverterRequest request = converterRequest(mSettings->format, mSettings->quality);
    setQuality(request.qualityText);

    // Making the folder and the file waits on the disk, which a busy machine makes long: a
    // worker does it, the GUI thread goes on.
    auto reserved = Base::Dispatch::executableInContextThread(
        this, [this, request](const std::shared_ptr<OutputReservation> &reservation) {
            onReserved(request, reservation);
        });
    // Folder, title and extension are copied into the task, so the pool thread never reads
    // members.
    Base::Dispatch::runInPool(
        [folder = mSettings->path, title = mTitle, extension = request.extension, reserved] {
            reserved(OutputReservation::reserve(folder, title, extension));
        });
}

void MediaItem::onReserved(const ConverterRequest &request,
                           const std::shared_ptr<OutputReservation> &reservation)
{
    // A refused folder and any other failed reservation map to distinct errors the status can
    // word.
    if (reservation->outcome() != OutputReservation::Outcome::Reserved) {
        mLog.warning(reservation->problem());
        setState(ErrorState);
        setError(reservation->outcome() == OutputReservation::Outcome::FolderRefused
                     ? InvalidOutputFolderError
                     : InvalidOutputError);
        return;
    }
    mOutputPath = reservation->path();
    // The placeholder holds the reserved name until the result replaces it; it is dropped on
    // success and removed on failure.
    mPlaceholder = reservation->takePlaceholder();

    // The relay is shared with the converter callback, so it stays valid even if the job reports
    // after the item has let go of it.
    auto relay = std::make_shared<ProgressRelay>();
    mProgressRelay = relay;
    auto postState = Base::Dispatch::executableInContextThread(
        this, [this](int state) { onConverterState(state); });
    // Runs on the converter's thread. Progress reports come many times a second from every
    // job of a batch; posting each would keep the GUI thread busy and contending with the
    // converters, so only the rare state changes are posted.
    auto notify = [relay, postState](vantel::media::remux::State state, double value) {
        if (state == vantel::media::remux::progress)
            relay->latest = qint64(value * double(ProgressEnd));
        else
            postState(int(state));
    };
    try {
        mController = vantel::media::convert_video_to_audio(
            mSourcePath.toStdString(), mOutputPath.toStdString(), notify, request.options, true,
            nullptr);
    } catch (...) {
        mLog.error(QStringLiteral("Cannot start converting %1: %2")
                       .arg(mSourcePath, currentExceptionText()));
        // The reserved file is removed, since no job will write to it.
        removePlaceholder();
        setState(ErrorState);
        setError(ConvertError);
        return;
    }
    setState(ConvertState);
}

void MediaItem::removePlaceholder()
{
    // Reset either way, so no later path removes it again.
    if (mPlaceholder)
        mPlaceholder->removeIfUnchanged();
    mPlaceholder.reset();
}

void MediaItem::onConverterProgress()
{
    // Neither exists outside a conversion, so a stray tick does nothing.
    if (!mProgressRelay || !mProgress)
        return;
    const qint64 latest = mProgressRelay->latest.load();
    // -1 means no report yet; skipping it keeps the Progress at its start.
    if (latest >= 0)
        mProgress->setValue(latest);
}

void MediaItem::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == mProgressPoll.timerId())
        onConverterProgress();
    else
        QObject::timerEvent(event);
}

void MediaItem::onConverterState(int state)
{
    switch (state) {
    // notify never posts progress, keeping it in the relay instead, so this case only completes
    // the switch.
    case vantel::media::remux::progress:
        return;
    case vantel::media::remux::done:
        // Dropping the controller first keeps the destructor from cancelling a finished job.
        mController.reset();
        mPlaceholder.reset(); // the name holds the result now
        setState(DoneState);
        emit converterCompleted();
        return;
    case vantel::media::remux::paused:
        setState(PauseState);
        return;
    case vantel::media::remux::resumed:
        setState(ConvertState);
        return;
    default:
        // The job has ended without a result, so the name holds at most our placeholder.
        mController.reset();
        removePlaceholder();
        setState(ErrorState);
        setError(ConvertError);
        return;
    }
}

void MediaItem::setState(State state)
{
    // The same state again emits nothing and leaves the timers alone.
    if (state == mState)
        return;
    const State old = mState;
    mState = state;
    if (mState == ConvertState)
        mProgressPoll.start(ProgressPollMs, this);
    else
        mProgressPoll.stop();
    emit stateChanged(old);
    // Before onOpened there is no Progress, so only the poll follows the state.
    if (!mProgress)
        return;
    if (mState == ConvertState)
        mProgress->start();
    else
        mProgress->stop();
    // Finished or failed items drop their Progress, which is disconnected first, so these emits
    // let the status read 0 completeness and -1 remaining time.
    if (mState == DoneState || mState == ErrorState) {
        deleteProgress();
        emit converterCompletenessChanged();
        emit converterTimeChanged();
    }
}

void MediaItem::deleteProgress()
{
    if (!mProgress)
        return;
    // Disconnected first so deleting it emits nothing into this item.
    mProgress->disconnect(this);
    delete mProgress;
    mProgress = nullptr;
    // The relay goes with it; a converter still holding its copy writes into one nobody polls.
    mProgressRelay.reset();
}

void MediaItem::setError(Error error)
{
    if (error == mError)
        return;
    mError = error;
    emit errorChanged();
}

void MediaItem::setQuality(const QString &quality)
{
    if (quality == mQuality)
        return;
    mQuality = quality;
    emit qualityChanged();
}

void MediaItem::setThumbnail(const QPixmap &pixmap)
{
    mThumbnail.setPicture(pixmap);
    emit thumbnailChanged();
}

void MediaItem::encodeThumbnailLater(const QImage &image)
{
    // The saved list wants the picture as text; encoding it when the conversion ends would
    // hold the GUI thread then.
    auto encoded = Base::Dispatch::executableInContextThread(
        this, [this, generation = mThumbnail.generation()](const QByteArray &text) {
            // The picture's generation at queue time travels with the text to setEncoded.
            mThumbnail.setEncoded(generation, text);
        });
    // The image is captured by value, so the pool thread encodes its own copy.
    Base::Dispatch::runInPool([image, encoded] { encoded(Thumbnail::encode(image)); });
}

ItemStatus::Facts MediaItem::statusFacts() const
{
    // With no conversion running, the progress facts fall back to 0 completeness and -1 remaining
    // time.
    return {mState,          mError,      mDuration, mQuality, converterCompleteness(),
            converterTime(), playerTime()};
}

int MediaItem::converterCompleteness() const
{
    return mProgress ? mProgress->completeness() : 0;
}

qint64 MediaItem::converterTime() const
{
    return mProgress ? mProgress->remainingTime() : -1;
}

qint64 MediaItem::playerTime() const
{
    return mPlayer ? mPlayer->time() : 0;
}

bool MediaItem::showOutputAvailable() const
{
    // The output exists once done, including while it plays or is paused.
    return mState == DoneState || mState == PlayerPlayState || mState == PlayerPauseState;
}

bool MediaItem::playAvailable() const
{
    return mState == DoneState || mState == PlayerPauseState;
}

bool MediaItem::pauseAvailable() const
{
    return mState == PlayerPlayState;
}

QString MediaItem::statusText() const
{
    return mStatus->text();
}

QString MediaItem::errorText() const
{
    return ItemStatus::errorText(mError);
}

int MediaItem::controlState() const
{
    return ItemStatus::controlState(mState);
}

void MediaItem::setReportedCompleteness(int value)
{
    // Clamped: 150 gives 100, -5 gives 0.
    mReportedCompleteness = qBound(0, value, 100);
}

SavedItem MediaItem::saved() const
{
    return SavedItem{mThumbnail.text(), mTitle, mOutputPath, mDuration, mQuality};
}

bool MediaItem::load(const SavedItem &saved)
{
    mOutputPath = saved.outputPath;
    // An output that no longer exists makes load answer false, so the item is not restored.
    if (mOutputPath.isEmpty() || !QFileInfo::exists(mOutputPath))
        return false;
    mTitle = saved.title;
    mDuration = saved.duration;
    mQuality = saved.quality;
    mThumbnail.restore(saved.thumbnail);
    // DoneState with no Progress, so the status shows a finished item.
    setState(DoneState);
    return true;
}

bool MediaItem::save(QDomDocument &, QDomElement &element) const
{
    saved().writeTo(element);
    return true;
}

bool MediaItem::load(const QDomDocument &, const QDomElement &element)
{
    return load(SavedItem::fromElement(element));
}

void MediaItem::deleteItem(bool deleteFile)
{
    emit deleteRequested(deleteFile);
}

void MediaItem::deleteItem()
{
    emit deleteRequested(false);
}

void MediaItem::showOutput()
{
    if (!mOutputPath.isEmpty())
        Base::FileSystem::show(mOutputPath);
}

void MediaItem::pauseConverter()
{
    if (mController)
        mController->request_pause();
}

void MediaItem::resumeConverter()
{
    if (mController)
        mController->request_resume();
}

void MediaItem::startPlayback()
{
    // No output, no lessor, or a player already leased: nothing to start.
    if (mOutputPath.isEmpty() || !mLessor || mPlayer)
        return;
    // The lease may be refused or not be an audio player, leaving mPlayer null.
    mPlayer = qobject_cast<Multimedia::AudioPlayer *>(mLessor->lease(this));
    try {
        mPreviewSource = vantel::media::av_video_file::create(mOutputPath.toUtf8().constData());
    } catch (...) {
        mLog.warning(QStringLiteral("Cannot play %1: %2").arg(mOutputPath, currentExceptionText()));
    }
    // The item's state follows the player only when both the player and the source exist.
    if (mPlayer && mPreviewSource) {
        mPlayer->setSource(mPreviewSource);
        connect(mPlayer, &Multimedia::AudioPlayer::timeChanged, this,
                &MediaItem::playerTimeChanged);
        connect(mPlayer, &Multimedia::Player::stateChanged, this, &MediaItem::onPlayerStateChanged);
        connect(mPlayer, &Multimedia::AudioPlayer::completed, this, &MediaItem::playerCompleted);
    }
    // Emitted even without a player, so the status refreshes its time.
    emit playerTimeChanged();
}

void MediaItem::play()
{
    startPlayback();
    if (mPlayer)
        mPlayer->play();
}

void MediaItem::pause()
{
    if (mPlayer)
        mPlayer->pause();
}

void MediaItem::togglePlay()
{
    // Done or paused plays, playing pauses, and any other state is ignored.
    if (mState == DoneState || mState == PlayerPauseState)
        play();
    else if (mState == PlayerPlayState)
        pause();
}

void MediaItem::onPlayerStateChanged()
{
    // Without a player the item counts as stopped, which returns it to DoneState.
    const Multimedia::Player::State state = mPlayer ? mPlayer->state() : Multimedia::Player::StopState;
    if (state == Multimedia::Player::PlayState)
        setState(PlayerPlayState);
    else if (state == Multimedia::Player::PauseState)
        setState(PlayerPauseState);
    else
        setState(DoneState);
}

void MediaItem::releasePlayer(bool returnLease)
{
    if (!mPlayer)
        return;
    // The source is cleared and signals are cut before the pointer goes, so no player state change
    // arrives mid-release.
    mPlayer->setSource({});
    mPreviewSource.reset();
    mPlayer->disconnect(this);
    mPlayer.clear();
    // false is for revokeLease, where the lessor is taking the player back itself.
    if (returnLease && mLessor)
        mLessor->release(this);
    emit playerTimeChanged();
}

bool MediaItem::revokeLease(Base::ObjectLessor *lessor)
{
    // Only the lessor that leased the player can revoke it.
    if (!lessor || lessor != mLessor.data())
        return false;
    releasePlayer(false);
    return true;
}

} // namespace ViewModel
