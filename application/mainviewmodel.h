#pragma once

#include "application/adreceiver.h"
#include "application/batch.h"
#include "application/convertedlist/convertedlist.h"
#include "application/mainviewmodelbase.h"
#include "application/mediaitem.h"
#include "application/outputsettings.h"
#include "base/listchangedsignalargs.h"

#include <QObject>
#include <QSharedPointer>
#include <QVector>

#include <functional>
#include <future>
#include <memory>

class QQuickImageProvider;

namespace Base {
class Action;
class NotifyList;
class NotifyListModel;
} // namespace Base

namespace ViewModel {

class ListSaver;
class MediaFilter;
class Player;
class Settings;
class ThumbnailProvider;

// The main window's view model: the conversion list with its filtered model, the player's
// playlist, the thumbnails, list-wide clear/pause/resume, and the saved list of finished
// items. The count of running conversions and the progress of the batch they form come from
// a Batch fed with the items' states (see there); the window alerts when a batch ends.
//
// It also carries the advertisement banner's receiver, hands remote messages to the user
// notification centre and opens the product's pages from the installed links.
//
// GUI thread only. The finished items are saved after every finished conversion, written on
// a thread of their own so that the GUI never waits for the disk, and at destruction and
// saveItems, synchronously. The constructor starts restoring them: the list file is read on
// a thread of its own, so a long list does not hold up the window, and the items join the list
// when it is read (`restoring` is true until then). Whatever changes or saves the list first
// waits for that read, so they always come before items added since and are never saved away;
// it never waits for a pool, which other work may keep busy.
class Main : public AppUtils::Qml::MainViewModel
{
    Q_OBJECT
    Q_PROPERTY(QQuickImageProvider *thumbnailProvider READ thumbnailProvider CONSTANT)
    Q_PROPERTY(QQuickImageProvider *bannerProvider READ bannerProvider CONSTANT)
    Q_PROPERTY(QObject *playerViewModel READ playerViewModel CONSTANT)
    Q_PROPERTY(ViewModel::Settings *settingsViewModel READ settingsViewModel CONSTANT)
    Q_PROPERTY(ViewModel::MediaFilter *mediaItems READ mediaItems CONSTANT)
    Q_PROPERTY(AppUtils::Qml::AdReceiver *adReceiver READ adReceiver CONSTANT)
    Q_PROPERTY(int itemsCount READ itemsCount NOTIFY itemsCountChanged)
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)
    Q_PROPERTY(int convertCount READ convertCount NOTIFY convertCountChanged)
    Q_PROPERTY(double convertProgress READ convertProgress NOTIFY convertProgressChanged)
    Q_PROPERTY(Base::Action *clearItemsAction READ clearItemsAction CONSTANT)
    Q_PROPERTY(Base::Action *pauseItemsAction READ pauseItemsAction CONSTANT)
    Q_PROPERTY(Base::Action *resumeItemsAction READ resumeItemsAction CONSTANT)
public:
    // Answers the output choices a new item starts with; called once per added file.
    using OutputSettingsSource = std::function<OutputSettings()>;

    // Takes the message centre over and starts it. New items take their output choices from
    // `outputSettings`, or from the settings view model when it is empty.
    Main(QSharedPointer<SoftwareUpdate::Manager> updateManager,
         std::unique_ptr<Feedback::MessageCenter> messageCenter,
         OutputSettingsSource outputSettings = {}, QObject *parent = nullptr);
    ~Main() override;

    [[nodiscard]] QQuickImageProvider *thumbnailProvider() const;
    [[nodiscard]] QQuickImageProvider *bannerProvider() const;
    [[nodiscard]] QObject *playerViewModel() const;
    [[nodiscard]] Settings *settingsViewModel() const { return mSettings.data(); }
    [[nodiscard]] AppUtils::Qml::AdReceiver *adReceiver() const { return mAdReceiver.get(); }
    [[nodiscard]] Player *player() const { return mPlayer.data(); }
    [[nodiscard]] MediaFilter *mediaItems() const { return mMediaFilter.data(); }
    [[nodiscard]] Base::NotifyList *mediaList() const { return mMediaList; }
    [[nodiscard]] int itemsCount() const;
    [[nodiscard]] int convertCount() const { return mBatch.convertCount(); }
    // -1 outside a batch, else 0..100.
    [[nodiscard]] double convertProgress() const { return mBatch.convertProgress(); }
    [[nodiscard]] bool restoring() const { return mRestoring; }
    [[nodiscard]] Base::Action *clearItemsAction() const { return mClearItemsAction; }
    [[nodiscard]] Base::Action *pauseItemsAction() const { return mPauseItemsAction; }
    [[nodiscard]] Base::Action *resumeItemsAction() const { return mResumeItemsAction; }

    // Adds an item for a path or a "file:" URL and starts it; false for a ".vob" file (that
    // suffix in lower case only), which is refused. A file that cannot be opened is still added and ends in an
    // error state.
    Q_INVOKABLE bool addItem(const QString &path, bool lastInGroup);
    Q_INVOKABLE bool addItem(const QString &path);

    // The product's pages from the installed links, opened by the desktop; nothing while no
    // links are installed. showSupport opens a mail to the support mailbox.
    Q_INVOKABLE void showSite();
    Q_INVOKABLE void showHelpCenter();
    Q_INVOKABLE void showVideoTutorial();
    Q_INVOKABLE void showFeedback();
    Q_INVOKABLE void showSupport();
    Q_INVOKABLE void showFacebook();
    Q_INVOKABLE void showTwitter();
    Q_INVOKABLE void showReddit();
    Q_INVOKABLE void showYoutube();
    Q_INVOKABLE void showInstagram();

    // Returns once the list is written, with any save still on its way.
    void saveItems();
    // Starts restoring the saved list (the constructor does); finishRestore waits for it and
    // adds its items, if that has not happened yet.
    void loadItems();
    void finishRestore();

signals:
    void itemsCountChanged();
    void restoringChanged();
    void convertCountChanged();
    void convertProgressChanged();
    // Part of the view model's interface for the views; nothing emits it yet.
    void outputPathChanged();

public slots:
    // With deleteFiles, the finished items' outputs go too; running ones are canceled, which
    // removes their unfinished output.
    void clearItems(bool deleteFiles);
    void clearItems();
    void pauseItems();
    void resumeItems();
    void deleteItemRequested(bool deleteFile);
    void deleteItemRequested();
    // A remote message becomes a card of the user notification centre, if one exists.
    void onMessageReceived(const Feedback::Message &message) override;

private:
    [[nodiscard]] QList<QSharedPointer<MediaItem>> items() const;
    void onMediaListAboutToChange(const Base::ListChangedSignalArgs &args);
    void onMediaListChanged(const Base::ListChangedSignalArgs &args);
    void connectItem(const QSharedPointer<MediaItem> &item);
    void disconnectItem(MediaItem *item);
    void onMediaItemStateChanged();
    void onMediaItemCompletenessChanged();
    void onMediaItemConverted();
    void onMediaItemThumbnailChanged();
    void updateActions();

    const std::unique_ptr<AppUtils::Qml::AdReceiver> mAdReceiver;
    QSharedPointer<Settings> mSettings;
    OutputSettingsSource mOutputSettings;
    std::unique_ptr<ListSaver> mSaver;
    QSharedPointer<ThumbnailProvider> mThumbnailProvider;
    Base::NotifyList *mMediaList;       // owned
    Base::NotifyListModel *mMediaModel; // owned, deleted before the list
    QSharedPointer<MediaFilter> mMediaFilter;
    QSharedPointer<Player> mPlayer;
    // The saved list being read while mRestoring: the reading thread fills mRestored, read here
    // once mRestore is ready; mRestore's end joins that thread.
    std::shared_ptr<QVector<SavedItem>> mRestored;
    std::future<void> mRestore;
    bool mRestoring = false;
    Base::Action *mClearItemsAction;  // owned
    Base::Action *mPauseItemsAction;  // owned
    Base::Action *mResumeItemsAction; // owned
    Batch mBatch; // fed by the listed items
};

} // namespace ViewModel
