/*
 * Drives the main window: owns the list of MediaItem objects, its model and filter, the player,
 * the thumbnail provider, and the actions that clear, pause and resume items. Every list change
 * passes through onMediaListAboutToChange and onMediaListChanged, which connect or disconnect each
 * item, feed the batch counters and thumbnail provider, and refresh the actions. The saved list is
 * read on a thread of its own when the object is built. Any call that touches the list first calls
 * finishRestore, which waits for that read and appends the restored items behind those already
 * there. Each finished conversion queues a snapshot with the ListSaver; destruction flushes it and
 * then writes once more here.
 */
#include "application/mainviewmodel.h"

#include "application/applicationlinks.h"
#include "application/audioplayer.h"
#include "application/convertedlist/listsaver.h"
#include "application/convertedlistitems.h"
#include "application/mediafilter.h"
#include "application/playerviewmodel.h"
#include "application/settings.h"
#include "application/thumbnailprovider.h"
#include "base/action.h"
#include "base/dispatch.h"
#include "base/notifylist.h"
#include "base/notifylistmodel.h"
#include "feedback/advertisement.h"
#include "feedback/launchstatistics.h"
#include "feedback/mails.h"
#include "feedback/message.h"
#include "feedback/messagecenter.h"
#include "ffmpeg/convert/convert_presets.h"
#include "gui/notification/usernotificationcenter.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace ViewModel {

namespace {

QSharedPointer<MediaItem> toItem(const QSharedPointer<QObject> &object)
{
    // objectCast gives null for an object that is not a MediaItem; callers skip those.
    return object.objectCast<MediaItem>();
}

// Only a finished item's own output goes: a regular file with one of our extensions, never a
// folder or whatever else a tampered list might name.
void removeOutput(const MediaItem &item)
{
    if (!item.showOutputAvailable())
        return;
    const QFileInfo info(item.outputPath());
    // Example: "song.MP3" gives ".MP3", passed unchanged to preset_from_extension; a file without
    // a suffix gives "." alone.
    const std::string extension = '.' + info.suffix().toStdString();
    if (info.isFile()
        && vantel::media::preset_from_extension(extension) != vantel::media::preset_none)
        QFile::remove(info.absoluteFilePath());
}

void openLink(const QString &url)
{
    // An empty address, as link returns while no links are installed, opens nothing.
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

// An address of the installed links, or empty while none are.
QString link(QString (Feedback::Links::*getter)() const)
{
    const auto *links = Feedback::Links::instance();
    // getter is a member-function pointer, so one helper serves every address of Feedback::Links.
    return links ? (links->*getter)() : QString();
}

QString familyLink(QString (Quill::ApplicationLinks::*getter)() const)
{
    const auto *links = Quill::ApplicationLinks::instance();
    return links ? (links->*getter)() : QString();
}

} // namespace

Main::Main(QSharedPointer<SoftwareUpdate::Manager> updateManager,
           std::unique_ptr<Feedback::MessageCenter> messageCenter,
           OutputSettingsSource outputSettings, QObject *parent)
    : AppUtils::Qml::MainViewModel(updateManager, std::move(messageCenter), Gui::About(), parent)
    , mAdReceiver(std::make_unique<AppUtils::Qml::AdReceiver>())
    , mSettings(QSharedPointer<Settings>::create(updateManager))
    , mOutputSettings(std::move(outputSettings))
    , mSaver(std::make_unique<ListSaver>())
    , mThumbnailProvider(QSharedPointer<ThumbnailProvider>::create())
    , mMediaList(new Base::NotifyList)
    , mMediaModel(new Base::NotifyListModel(mMediaList, QStringList()))
    , mMediaFilter(QSharedPointer<MediaFilter>::create())
    , mPlayer(QSharedPointer<Player>::create(mMediaFilter))
    , mClearItemsAction(new Base::Action)
    , mPauseItemsAction(new Base::Action)
    , mResumeItemsAction(new Base::Action)
{
    // Without an injected source, each added item takes its output settings from mSettings at the
    // moment it is added.
    if (!mOutputSettings)
        mOutputSettings = [settings = mSettings.data()] { return settings->outputSettings(); };
    mMediaFilter->setSourceModel(mMediaModel);
    mMediaFilter->invalidate();
    // All three actions start disabled; onMediaListChanged and updateActions enable them as items
    // come and go.
    for (auto *action : {mClearItemsAction, mPauseItemsAction, mResumeItemsAction})
        action->setEnabled(false);
    connect(mClearItemsAction, &Base::Action::triggered, this, [this] { clearItems(false); });
    connect(mPauseItemsAction, &Base::Action::triggered, this, &Main::pauseItems);
    connect(mResumeItemsAction, &Base::Action::triggered, this, &Main::resumeItems);
    connect(&mBatch, &Batch::convertCountChanged, this, &Main::convertCountChanged);
    connect(&mBatch, &Batch::convertProgressChanged, this, &Main::convertProgressChanged);
    connect(&mBatch, &Batch::activityChanged, this, &Main::updateActions);
    connect(&mBatch, &Batch::batchDone, this, &Main::alertTriggered);
    if (auto *center = this->messageCenter()) {
        // A message the notification centre has no room for stays undelivered, so that a
        // later download brings it once the user has closed some.
        center->setAcceptance([](const Feedback::Message &message) {
            const auto *notifications = Notification::ViewModel::UserNotificationCenter::instance();
            return !notifications || notifications->hasRoomForMessage(message.id);
        });
        center->start();
    }
    connect(mMediaList, &Base::NotifyList::listAboutToBeChanged, this,
            &Main::onMediaListAboutToChange);
    connect(mMediaList, &Base::NotifyList::listChanged, this, &Main::onMediaListChanged);
    // Last step: the restore's completion appends to the list, which needs the list connections
    // above to be in place.
    loadItems();
}

Main::~Main()
{
    // Saves while the list still holds every item; clearing afterwards runs the removal handlers
    // while the player and filter still exist.
    saveItems();
    mMediaList->clear();
    delete mResumeItemsAction;
    delete mPauseItemsAction;
    delete mClearItemsAction;
    mPlayer.reset();
    mMediaFilter.reset();
    // The model goes before the list it was built on.
    delete mMediaModel;
    delete mMediaList;
}

QQuickImageProvider *Main::thumbnailProvider() const
{
    return mThumbnailProvider.data();
}

QQuickImageProvider *Main::bannerProvider() const
{
    return mAdReceiver->bannerProvider().data();
}

QObject *Main::playerViewModel() const
{
    return mPlayer.data();
}

int Main::itemsCount() const
{
    return mMediaList->count();
}

QList<QSharedPointer<MediaItem>> Main::items() const
{
    QList<QSharedPointer<MediaItem>> result;
    for (const auto &object : *mMediaList) {
        if (auto item = toItem(object))
            result.append(item);
    }
    return result;
}

bool Main::addItem(const QString &path, bool lastInGroup)
{
    // The pending restore completes before anything is prepended, so restored items stay behind
    // new ones.
    finishRestore();
    // The end of a selection is a moment to show an advertisement, whatever the file.
    if (lastInGroup) {
        if (auto *advertisement = Feedback::Advertisement::instance())
            advertisement->retreive();
    }
    QString file = path;
    const QUrl url(path, QUrl::TolerantMode);
    if (url.isValid() && url.isLocalFile())
        file = url.toLocalFile();
    // Only the lower-case suffix is refused; ".VOB" is another suffix.
    if (QFileInfo(file).suffix() == QLatin1String("vob"))
        return false;

    const auto item = MediaItem::create(file, mOutputSettings(), mPlayer->lessor());
    // New items go to the front of the list.
    mMediaList->prepend(item);
    return true;
}

bool Main::addItem(const QString &path)
{
    return addItem(path, true);
}

void Main::clearItems(bool deleteFiles)
{
    finishRestore();
    if (deleteFiles) {
        // items() leaves out entries that are not MediaItem objects; removeOutput itself deletes
        // only finished outputs.
        for (const auto &item : items())
            removeOutput(*item);
    }
    mMediaList->clear();
}

void Main::clearItems()
{
    clearItems(false);
}

void Main::pauseItems()
{
    for (const auto &item : items()) {
        if (item->state() == MediaItem::ConvertState)
            item->pauseConverter();
    }
}

void Main::resumeItems()
{
    for (const auto &item : items()) {
        if (item->state() == MediaItem::PauseState)
            item->resumeConverter();
    }
}

void Main::deleteItemRequested(bool deleteFile)
{
    // The item is found as the sender of deleteRequested; a call from anything not in the list
    // gives -1 and does nothing.
    const int index = mMediaList->indexOf(sender());
    if (index < 0)
        return;
    const auto item = toItem(mMediaList->itemAt(index));
    // A running item's output is still its placeholder: dropping the item cancels the
    // conversion, which removes that placeholder once the converter has let go of it.
    if (deleteFile && item)
        removeOutput(*item);
    mMediaList->removeAt(index);
}

void Main::deleteItemRequested()
{
    deleteItemRequested(false);
}

void Main::onMediaListAboutToChange(const Base::ListChangedSignalArgs &args)
{
    // The player hears of removals before they happen, while the leaving items are still in the
    // list.
    if (args.action() == Base::ListChangedSignalArgs::Remove
        || args.action() == Base::ListChangedSignalArgs::Reset)
        mPlayer->itemsAboutToBeRemoved(*mMediaList, args.oldItems());
}

void Main::onMediaListChanged(const Base::ListChangedSignalArgs &args)
{
    switch (args.action()) {
    case Base::ListChangedSignalArgs::Add: {
        QVector<Batch::Entry> joined;
        for (const auto &object : args.newItems()) {
            if (auto item = toItem(object)) {
                connectItem(item);
                joined.append({item.data(), item->state(), item->title()});
            }
        }
        mBatch.add(joined);
        break;
    }
    case Base::ListChangedSignalArgs::Remove:
    case Base::ListChangedSignalArgs::Reset: {
        QVector<Batch::Key> left;
        for (const auto &object : args.oldItems()) {
            // qobject_cast on the raw pointer: removed objects that are not MediaItem objects are
            // skipped.
            auto *item = qobject_cast<MediaItem *>(object.data());
            if (!item)
                continue;
            disconnectItem(item);
            left.append(item);
            // The thumbnail leaves the provider together with its item.
            if (!item->thumbnail().isEmpty())
                mThumbnailProvider->remove(item->thumbnail());
        }
        mBatch.remove(left);
        mPlayer->itemsRemoved();
        break;
    }
    default:
        break;
    }
    mPlayer->updateActions();
    // Clear is enabled whenever the list holds anything, whatever the items' states.
    mClearItemsAction->setEnabled(!mMediaList->isEmpty());
    emit itemsCountChanged();
}

void Main::connectItem(const QSharedPointer<MediaItem> &item)
{
    connect(item.data(), &MediaItem::stateChanged, this, &Main::onMediaItemStateChanged);
    connect(item.data(), &MediaItem::converterCompletenessChanged, this,
            &Main::onMediaItemCompletenessChanged);
    connect(item.data(), &MediaItem::converterCompleted, this, &Main::onMediaItemConverted);
    connect(item.data(), &MediaItem::thumbnailChanged, this, &Main::onMediaItemThumbnailChanged);
    connect(item.data(), qOverload<bool>(&MediaItem::deleteRequested), this,
            qOverload<bool>(&Main::deleteItemRequested));
    // The player connects its own slots; disconnectItem later cuts both this object's and the
    // player's connections.
    mPlayer->connectItem(item);
    // Only restored items arrive with a picture, still as their saved text.
    if (!item->thumbnail().isEmpty())
        mThumbnailProvider->addEncoded(item->thumbnail(), item->thumbnailText());
}

void Main::disconnectItem(MediaItem *item)
{
    // Drops every connection from the item to these two receivers, not only those made in
    // connectItem.
    item->disconnect(this);
    item->disconnect(mPlayer.data());
}

void Main::onMediaItemThumbnailChanged()
{
    if (auto *item = qobject_cast<MediaItem *>(sender()))
        mThumbnailProvider->add(item->thumbnail(), item->thumbnailPixmap());
}

void Main::onMediaItemStateChanged()
{
    if (auto *item = qobject_cast<MediaItem *>(sender()))
        mBatch.setState(item, item->state());
}

void Main::onMediaItemCompletenessChanged()
{
    if (auto *item = qobject_cast<MediaItem *>(sender()))
        mBatch.setCompleteness(item, item->converterCompleteness());
}

void Main::onMediaItemConverted()
{
    finishRestore();
    // The restore completes first so the snapshot includes the restored items; a snapshot without
    // them would drop them from the file.
    mSaver->saveLater(ConvertedList::snapshot(items()));
}

void Main::updateActions()
{
    mPauseItemsAction->setEnabled(mBatch.anyConverting());
    mResumeItemsAction->setEnabled(mBatch.anyPaused());
}

void Main::saveItems()
{
    finishRestore();
    // Flushes first: a queued background write finishing after this direct one would put an older
    // list back.
    mSaver->flush();
    ConvertedList::save(items());
}

void Main::loadItems()
{
    // A call while a restore is running does nothing.
    if (mRestoring)
        return;
    const QString path = ConvertedList::storedPath();
    if (path.isEmpty())
        return;
    mRestoring = true;
    emit restoringChanged();
    // The shared vector is both where the read lands and the identity of this restore, which the
    // completion callback compares with mRestored.
    auto restored = std::make_shared<QVector<SavedItem>>();
    mRestored = restored;
    // Only this restore's end: a later one may have begun by the time it arrives.
    auto finished = Base::Dispatch::executableInContextThread(this, [this, restored] {
        if (mRestored == restored)
            finishRestore();
    });
    // A thread of its own, not Qt's pool: feed jobs may hold every pool thread for their whole
    // time-out, and the GUI thread waits for this read when the list changes before it arrives.
    mRestore = std::async(std::launch::async, [path, restored, finished] {
        *restored = ConvertedList::read(path);
        finished();
    });
}

void Main::finishRestore()
{
    if (!mRestoring)
        return;
    // Waits for the reading when it has not ended yet: the disk only, never a pool.
    mRestore.wait();
    const auto restored = ConvertedList::restore(*mRestored, mPlayer->lessor());
    // State is reset before appending: the append fires onMediaListChanged, and any finishRestore
    // reached from there returns at once.
    mRestored.reset();
    mRestore = {};
    mRestoring = false;
    if (!restored.isEmpty()) {
        Base::ObjectList objects;
        for (const auto &item : restored)
            objects.append(item);
        // Appended at the end, after any items added while the file was being read.
        mMediaList->append(objects);
    }
    emit restoringChanged();
}

void Main::onMessageReceived(const Feedback::Message &message)
{
    auto *center = Notification::ViewModel::UserNotificationCenter::instance();
    if (!center)
        return;
    Notification::RemoteMessage remote;
    // Copies the feedback message field by field into the notification centre's own message type,
    // actions included.
    remote.id = message.id;
    remote.title = message.title;
    remote.content = message.content;
    remote.permanent = message.permanent;
    for (const auto &action : message.actions)
        remote.actions << Notification::RemoteMessageAction{action.title, action.url};
    center->showMessage(remote);
}

void Main::showSite()
{
    openLink(link(&Feedback::Links::siteUrl));
}

void Main::showHelpCenter()
{
    openLink(link(&Feedback::Links::helpCenterUrl));
}

void Main::showVideoTutorial()
{
    // The tutorial and Instagram addresses come from the application links, the others from the
    // feedback links.
    openLink(familyLink(&Quill::ApplicationLinks::videoTutorialUrl));
}

void Main::showFeedback()
{
    openLink(link(&Feedback::Links::feedbackUrl));
}

void Main::showSupport()
{
    // Support opens the feedback sender with an empty text, not a link.
    Feedback::sendFeedback(QString());
}

void Main::showFacebook()
{
    openLink(link(&Feedback::Links::facebookUrl));
}

void Main::showTwitter()
{
    openLink(link(&Feedback::Links::twitterUrl));
}

void Main::showReddit()
{
    openLink(link(&Feedback::Links::redditUrl));
}

void Main::showYoutube()
{
    openLink(link(&Feedback::Links::youtubeUrl));
}

void Main::showInstagram()
{
    openLink(familyLink(&Quill::ApplicationLinks::instagramUrl));
}

} // namespace ViewModel
