/*
 * Drives the player bar over the filtered item list: it owns one AudioPlayer lent to items through
 * an ObjectLessor, follows the item that last started playing as the current item, and walks the
 * model's rows to find the next or previous playable one. Removal is two-phase:
 * itemsAboutToBeRemoved picks a successor while the leaving rows still exist and itemsRemoved
 * makes it current. The three actions are re-enabled from the current item and its reachable
 * neighbours whenever the current item or the player's state changes.
 */
#include "application/playerviewmodel.h"

#include "application/audioplayer.h"
#include "application/mediafilter.h"
#include "base/action.h"
#include "base/notifylist.h"
#include "base/notifylistmodel.h"
#include "base/objectlessor.h"

#include <algorithm>

namespace ViewModel {

Player::Player(const QSharedPointer<MediaFilter> &model, QObject *parent)
    : QObject(parent)
    , mModel(model)
{
    auto *player = new Multimedia::AudioPlayer;
    mPlayer = player;
    mLessor = QSharedPointer<Base::ObjectLessor>::create(player);
    // The player becomes the lessor's child, so it lives exactly as long as the lessor does.
    player->setParent(mLessor.data());
    connect(player, &Multimedia::Player::stateChanged, this, &Player::onPlayerStateChanged);
    connect(player, &Multimedia::AudioPlayer::completed, this, &Player::onPlayerCompleted);

    mPlayAction = new Base::Action;
    mNextAction = new Base::Action;
    mPreviousAction = new Base::Action;
    // They stay disabled until updateActions first runs, on a current item change or a player
    // state change.
    for (Base::Action *action : {mPlayAction, mNextAction, mPreviousAction})
        action->setEnabled(false);
    connect(mPlayAction, &Base::Action::triggered, this, &Player::play);
    connect(mNextAction, &Base::Action::triggered, this, &Player::next);
    connect(mPreviousAction, &Base::Action::triggered, this, &Player::previous);
}

Player::~Player()
{
    // Disconnects first so no model or player signal reaches this object while its actions are
    // deleted.
    if (auto model = mModel.toStrongRef())
        model->disconnect(this);
    if (mPlayer)
        mPlayer->disconnect(this);
    delete mPlayAction;
    delete mNextAction;
    delete mPreviousAction;
    // Items still leasing the player give it back while the lessor goes.
    mLessor.reset();
}

MediaItem *Player::currentItem() const
{
    return mCurrentItem.toStrongRef().data();
}

void Player::connectItem(const QSharedPointer<MediaItem> &item)
{
    if (item)
        connect(item.data(), &MediaItem::stateChanged, this, &Player::onMediaItemStateChanged);
}

QSharedPointer<MediaItem> Player::itemAt(int row) const
{
    const auto model = mModel.toStrongRef();
    // The model is not checked here; findPlayable, the caller, returns early when it is gone.
    auto *item = qobject_cast<MediaItem *>(
        model->index(row, 0).data(Base::NotifyListModel::ObjectRole).value<QObject *>());
    return item ? item->sharedFromThis() : QSharedPointer<MediaItem>();
}

QSharedPointer<MediaItem> Player::findPlayable(int step) const
{
    const auto model = mModel.toStrongRef();
    if (!model)
        return {};
    const int count = model->rowCount();
    const auto current = mCurrentItem.toStrongRef();
    // Example with 5 rows and current at 2: step +1 skips rows 0 to 2 and checks 3 and 4; step -1
    // starts at 4, skips 4, 3, 2 and checks 1 and 0. Without a current item passedCurrent starts
    // true, so the first playable row in the direction wins.
    const int first = step > 0 ? 0 : count - 1;
    bool passedCurrent = !current;
    for (int row = first; row >= 0 && row < count; row += step) {
        const auto item = itemAt(row);
        if (!passedCurrent) {
            passedCurrent = item == current;
            continue;
        }
        if (item && item->showOutputAvailable())
            return item;
    }
    // Without a current item the first pass already saw every row. A current item not in the model
    // is never passed, so only the second pass can answer.
    if (!current)
        return {};
    // Wrapped around: any playable row, the current one included.
    for (int row = first; row >= 0 && row < count; row += step) {
        const auto item = itemAt(row);
        if (item && item->showOutputAvailable())
            return item;
    }
    return {};
}

QSharedPointer<MediaItem> Player::nextPlayableItem() const
{
    return findPlayable(+1);
}

QSharedPointer<MediaItem> Player::previousPlayableItem() const
{
    return findPlayable(-1);
}

void Player::setCurrentItem(const QWeakPointer<MediaItem> &item)
{
    if (item == mCurrentItem)
        return;
    mCurrentItem = item;
    emit currentItemChanged();
    updateActions();
}

void Player::itemsAboutToBeRemoved(const Base::NotifyList &list, const Base::ObjectList &leaving)
{
    mCurrentLeaving = false;
    mSuccessor.clear();
    const auto current = mCurrentItem.toStrongRef();
    auto isLeaving = [&leaving](const QObject *object) {
        return std::any_of(leaving.begin(), leaving.end(),
                           [object](const auto &item) { return item.data() == object; });
    };
    if (!current || !isLeaving(current.data()))
        return;
    mCurrentLeaving = true;
    // The search runs in the list's order, circularly from the current item, skipping it, rows
    // that leave and rows without output; with none found mSuccessor stays null and the player
    // ends with no current item.
    const int count = list.count();
    const int start = list.indexOf(current.data());
    for (int step = 1; step < count; ++step) {
        const auto candidate = list.itemAt((start + step) % count).objectCast<MediaItem>();
        if (candidate && candidate->showOutputAvailable() && !isLeaving(candidate.data())) {
            mSuccessor = candidate;
            return;
        }
    }
}

void Player::itemsRemoved()
{
    // Only when the current item was among the removed; otherwise the current item stays.
    if (!mCurrentLeaving)
        return;
    mCurrentLeaving = false;
    setCurrentItem(mSuccessor);
    mSuccessor.clear();
}

void Player::play()
{
    // With no current item, next() starts the first playable row from the top.
    if (const auto current = mCurrentItem.toStrongRef())
        current->togglePlay();
    else
        next();
}

void Player::next()
{
    if (const auto item = nextPlayableItem())
        item->play();
}

void Player::previous()
{
    if (const auto item = previousPlayableItem())
        item->play();
}

void Player::updateActions()
{
    const bool hasCurrent = !mCurrentItem.toStrongRef().isNull();
    const bool hasNext = !nextPlayableItem().isNull();
    const bool hasPrevious = !previousPlayableItem().isNull();
    // Next and Previous need a current item; Play is enabled by a current item or by a row next()
    // could start.
    mNextAction->setEnabled(hasCurrent && hasNext);
    mPreviousAction->setEnabled(hasCurrent && hasPrevious);
    mPlayAction->setEnabled(hasCurrent || hasNext);
}

void Player::onMediaItemStateChanged()
{
    auto *item = qobject_cast<MediaItem *>(sender());
    // Only entering PlayerPlayState moves the current item, so starting an item from its own row
    // also makes it current, while pausing keeps it.
    if (item && item->state() == MediaItem::PlayerPlayState)
        setCurrentItem(item->sharedFromThis());
}

void Player::onPlayerStateChanged()
{
    updateActions();
}

void Player::onPlayerCompleted()
{
    // Chains to the next playable row, wrapping to the top; when the finished item is the only
    // playable one it plays again.
    next();
}

} // namespace ViewModel
