#pragma once

#include "application/channel.h"
#include "application/itemstatus.h"
#include "application/mediaitemstate.h"
#include "application/outputreservation.h"
#include "application/outputsettings.h"
#include "application/thumbnail.h"
#include "base/classlogger.h"
#include "base/objectlessee.h"
#include "core/controller.h"
#include "media/video_data.h"
#include "pipeline/av_source.h"
#include "pipeline/media_file.h"

#include <QBasicTimer>
#include <QEnableSharedFromThis>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSharedPointer>

#include <memory>
#include <optional>

class QDomDocument;
class QDomElement;

namespace Base {
class ObjectLessor;
class Progress;
} // namespace Base

namespace Multimedia {
class AudioPlayer;
}

namespace ViewModel {

struct SavedItem;

// One video file of the conversion list: opens it through the media SDK, shows its title,
// duration and thumbnail, reserves a unique output file, converts it with the output
// settings it was made with, follows the converter, and plays the result through the
// leased preview player.
//
// Held by a QSharedPointer (use create); no QObject parent. GUI thread only: the SDK's
// callbacks hold no reference to the item and reach it through its event queue, so a
// destroyed item drops them. Converter progress is polled: the converter's thread only
// stores the latest value, which the item reads every ProgressPollMs while converting, so a
// batch posts no event per progress report to the GUI thread.
//
// Output files: the item creates its output name as a new empty file and hands the name to
// the converter, which replaces it with the result on success. When the conversion is
// canceled, fails or the item goes away mid-way, the item removes that placeholder while it
// is still the empty file it made; it never deletes anything else.
class MediaItem : public QObject,
                  public MediaItemState,
                  public Base::IObjectLessee,
                  public QEnableSharedFromThis<MediaItem>
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(qlonglong duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString thumbnail READ thumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(QString quality READ quality NOTIFY qualityChanged)
    Q_PROPERTY(int converterCompleteness READ converterCompleteness NOTIFY converterCompletenessChanged)
    Q_PROPERTY(qlonglong converterTime READ converterTime NOTIFY converterTimeChanged)
    Q_PROPERTY(qlonglong playerTime READ playerTime NOTIFY playerTimeChanged)
    Q_PROPERTY(ViewModel::MediaItemState::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(ViewModel::MediaItemState::Error error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool showOutputAvailable READ showOutputAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool playAvailable READ playAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool pauseAvailable READ pauseAvailable NOTIFY stateChanged)
    // Chosen before the item enters ConvertState (or DoneState when restored): the views
    // name the file they are about to delete.
    Q_PROPERTY(QString outputPath READ outputPath NOTIFY stateChanged)
    // What the row shows, worked out by ItemStatus: the status line, the error's text and
    // the thumbnail control's state (ItemStatus::ControlState).
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(int controlState READ controlState NOTIFY stateChanged)
public:
    // Starts opening `path` at once. `lessor` lends the preview player (may be null).
    [[nodiscard]] static QSharedPointer<MediaItem>
    create(const QString &path, const OutputSettings &settings,
           const QSharedPointer<Base::ObjectLessor> &lessor);
    // An empty item for load; it never opens or converts anything.
    [[nodiscard]] static QSharedPointer<MediaItem>
    createRestored(const QSharedPointer<Base::ObjectLessor> &lessor);

    ~MediaItem() override;

    // How often a converting item reads its converter's progress.
    static constexpr int ProgressPollMs = 100;

    [[nodiscard]] QString title() const { return mTitle; }
    [[nodiscard]] qint64 duration() const { return mDuration; }
    // The thumbnail's id, fixed once the first picture came; "" before.
    [[nodiscard]] QString thumbnail() const { return mThumbnail.id(); }
    // A restored item decodes its saved picture at the first call.
    [[nodiscard]] QPixmap thumbnailPixmap() const { return mThumbnail.pixmap(); }
    // Base64 of the serialised picture, as saved; a new picture is encoded at the first call.
    // Empty without a thumbnail.
    [[nodiscard]] QByteArray thumbnailText() const { return mThumbnail.text(); }
    [[nodiscard]] QString quality() const { return mQuality; }
    // 0 to 100; 0 when no conversion runs.
    [[nodiscard]] int converterCompleteness() const;
    // Milliseconds left; -1 when unknown or no conversion runs.
    [[nodiscard]] qint64 converterTime() const;
    // The leased player's position; 0 without one.
    [[nodiscard]] qint64 playerTime() const;
    [[nodiscard]] State state() const { return mState; }
    [[nodiscard]] Error error() const { return mError; }
    [[nodiscard]] bool showOutputAvailable() const;
    [[nodiscard]] bool playAvailable() const;
    [[nodiscard]] bool pauseAvailable() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] int controlState() const;

    [[nodiscard]] QString sourcePath() const { return mSourcePath; }
    // "" until a name is reserved.
    [[nodiscard]] QString outputPath() const { return mOutputPath; }
    [[nodiscard]] int reportedCompleteness() const { return mReportedCompleteness; }
    // Clamped to 0..100; no signal.
    void setReportedCompleteness(int value);

    // What the saved list keeps of this item. The thumbnail's text is made once per picture,
    // so saving a long list again costs no image encoding.
    [[nodiscard]] SavedItem saved() const;
    // Fills a restored item; false (and nothing but outputPath read) when the output file
    // is gone. The thumbnail's text is kept as read and decoded only when first asked for.
    [[nodiscard]] bool load(const SavedItem &saved);
    // The same through a DOM element, made by the caller as `document.createElement("Item")`.
    bool save(QDomDocument &document, QDomElement &element) const;
    [[nodiscard]] bool load(const QDomDocument &document, const QDomElement &element);

    bool revokeLease(Base::ObjectLessor *lessor) override;

    Q_INVOKABLE void deleteItem(bool deleteFile);
    Q_INVOKABLE void deleteItem();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void showOutput();
    // Asks the converter; the state follows its report.
    Q_INVOKABLE void pauseConverter();
    Q_INVOKABLE void resumeConverter();

signals:
    void deleteRequested(bool deleteFile);
    void stateChanged(ViewModel::MediaItemState::State oldState);
    void titleChanged();
    void durationChanged();
    void thumbnailChanged();
    void qualityChanged();
    void converterCompletenessChanged();
    void converterTimeChanged();
    void playerTimeChanged();
    void errorChanged();
    void statusTextChanged();
    void converterCompleted();
    void playerCompleted();

public slots:
    void onPlayerStateChanged();

protected:
    MediaItem(const QSharedPointer<Base::ObjectLessor> &lessor, QObject *parent = nullptr);
    void timerEvent(QTimerEvent *event) override;

private:
    struct ProgressRelay;

    void startOpening(const QString &path, const OutputSettings &settings);
    void onOpened(int result, const vantel::media::media_handle_ptr &handle);
    void onThumbnail(int result, const vantel::media::video_data_ptr &picture);
    void startConversion();
    void onReserved(const ConverterRequest &request,
                    const std::shared_ptr<OutputReservation> &reservation);
    void onConverterState(int state);
    void onConverterProgress();
    void removePlaceholder();
    [[nodiscard]] ItemStatus::Facts statusFacts() const;

    void setState(State state);
    void setError(Error error);
    void setQuality(const QString &quality);
    void setThumbnail(const QPixmap &pixmap);
    // Gives the thumbnail its text from a worker, unless another picture came meanwhile.
    void encodeThumbnailLater(const QImage &image);
    void deleteProgress();

    void startPlayback();
    void releasePlayer(bool returnLease);

    Base::Logger<ApplicationChannel, MediaItem> mLog;
    ItemStatus *mStatus = nullptr; // child
    std::optional<OutputSettings> mSettings; // none in a restored item
    QSharedPointer<Base::ObjectLessor> mLessor;
    QPointer<Multimedia::AudioPlayer> mPlayer; // while this item holds the lease
    Base::Progress *mProgress = nullptr;       // owned; from the open until done or error
    std::shared_ptr<ProgressRelay> mProgressRelay; // shared with the converter's callback
    QBasicTimer mProgressPoll;                     // runs in ConvertState only
    boost::shared_ptr<vantel::Controller> mController;
    std::optional<OutputPlaceholder> mPlaceholder; // the reserved empty output, until done
    vantel::media::av_source_ptr mPreviewSource;
    QString mTitle;
    QString mSourcePath;
    QString mOutputPath;
    Thumbnail mThumbnail;
    qint64 mDuration = 0;
    QString mQuality;
    State mState = NoState;
    Error mError = NoError;
    int mReportedCompleteness = 0;
};

} // namespace ViewModel

Q_DECLARE_METATYPE(ViewModel::MediaItem *)
