#pragma once

#include "application/mediaitem.h"
#include "base/listchangedsignalargs.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

namespace Base {
class Action;
class NotifyList;
class ObjectLessor;
} // namespace Base

namespace Multimedia {
class AudioPlayer;
}

namespace ViewModel {

class MediaFilter;

// The preview player's playlist: owns the one audio player and lends it to the item that
// plays, remembers the item that played last (the current item), finds the next and the
// previous playable rows of the filtered list, wrapping around, moves on by itself when a
// file ends, and hands the current item on when it leaves the list. A row is playable when
// its item shows an output. GUI thread only.
class Player : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Multimedia::AudioPlayer *player READ player CONSTANT)
    Q_PROPERTY(ViewModel::MediaItem *currentItem READ currentItem NOTIFY currentItemChanged)
    Q_PROPERTY(Base::Action *playAction READ playAction CONSTANT)
    Q_PROPERTY(Base::Action *nextAction READ nextAction CONSTANT)
    Q_PROPERTY(Base::Action *previousAction READ previousAction CONSTANT)
public:
    // Keeps only a weak reference to `model`.
    explicit Player(const QSharedPointer<MediaFilter> &model, QObject *parent = nullptr);
    ~Player() override;

    // Null once the player is gone.
    [[nodiscard]] Multimedia::AudioPlayer *player() const { return mPlayer; }
    // Null when there is none or it is gone.
    [[nodiscard]] MediaItem *currentItem() const;
    [[nodiscard]] Base::Action *playAction() const { return mPlayAction; }
    [[nodiscard]] Base::Action *nextAction() const { return mNextAction; }
    [[nodiscard]] Base::Action *previousAction() const { return mPreviousAction; }

    // To hand to every item, which leases the player from it.
    [[nodiscard]] QSharedPointer<Base::ObjectLessor> lessor() const { return mLessor; }
    // Follows the item's state: an item that starts playing becomes current.
    void connectItem(const QSharedPointer<MediaItem> &item);
    // Empty when there is none; the current item itself when it is the only playable row.
    [[nodiscard]] QSharedPointer<MediaItem> nextPlayableItem() const;
    [[nodiscard]] QSharedPointer<MediaItem> previousPlayableItem() const;
    void setCurrentItem(const QWeakPointer<MediaItem> &item);
    // `list`, the list under the model, is about to lose `leaving`. When the current item is
    // among them, the playable item after it in `list`, wrapping around and passing over the
    // leaving ones, becomes current at itemsRemoved; without one, no item is current then.
    // The whole list is searched: the model may already have dropped the leaving rows.
    void itemsAboutToBeRemoved(const Base::NotifyList &list, const Base::ObjectList &leaving);
    void itemsRemoved();

signals:
    void currentItemChanged();

public slots:
    void play();
    void next();
    void previous();
    void updateActions();
    void onMediaItemStateChanged();
    void onPlayerStateChanged();
    void onPlayerCompleted();

private:
    [[nodiscard]] QSharedPointer<MediaItem> itemAt(int row) const;
    // Scans rows in `step` direction (+1 or -1) from the end that comes first.
    [[nodiscard]] QSharedPointer<MediaItem> findPlayable(int step) const;

    QWeakPointer<MediaFilter> mModel;
    QWeakPointer<MediaItem> mCurrentItem;
    // Between itemsAboutToBeRemoved and itemsRemoved, while the current item leaves.
    bool mCurrentLeaving = false;
    QWeakPointer<MediaItem> mSuccessor;
    QPointer<Multimedia::AudioPlayer> mPlayer;
    QSharedPointer<Base::ObjectLessor> mLessor; // parent of the player
    Base::Action *mPlayAction;                  // owned
    Base::Action *mNextAction;                  // owned
    Base::Action *mPreviousAction;              // owned
};

} // namespace ViewModel
