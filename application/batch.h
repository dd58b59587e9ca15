#pragma once

#include "application/mediaitem.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

namespace ViewModel {

// The running batch of the conversion list, fed with what its items report: how many items
// are being opened or converted, the batch's progress, whether some item converts or is
// paused, and the "Done" card when the batch ends.
//
// A batch lasts while some listed item is opening or converting. Its progress is the mean
// completeness of the items that are running or finished in it (finished ones count 100);
// paused, failed and removed items leave it. When the last running item of a batch finishes,
// batchDone is emitted and a "Done" card goes to the user notification centre, if one
// exists; a batch whose last running item fails ends without either.
//
// Items are told apart by address and known only by what they were told here, so any object
// may stand for one; the batch never reads or keeps an item. Every call leaves the figures
// consistent and emits each changed one once. GUI thread only.
class Batch : public QObject
{
    Q_OBJECT
public:
    using Key = const QObject *;

    // An item that joined the list: its state then, and the title a lone finished item's card
    // shows. Its completeness is 0 until told otherwise.
    struct Entry
    {
        Key item = nullptr;
        MediaItem::State state = MediaItem::NoState;
        QString title;
    };

    explicit Batch(QObject *parent = nullptr);

    // Unknown keys are ignored by the calls below, keys already known by add.
    void add(const QVector<Entry> &items);
    void remove(const QVector<Key> &items);
    void setState(Key item, MediaItem::State state);
    // The item's converter completeness, 0 to 100.
    void setCompleteness(Key item, int completeness);

    [[nodiscard]] int convertCount() const { return mConvertCount; }
    // -1 outside a batch, else 0..100.
    [[nodiscard]] double convertProgress() const { return mConvertProgress; }
    // Some listed item is converting; some is paused.
    [[nodiscard]] bool anyConverting() const { return mAnyConverting; }
    [[nodiscard]] bool anyPaused() const { return mAnyPaused; }

signals:
    void convertCountChanged();
    void convertProgressChanged();
    // anyConverting or anyPaused changed.
    void activityChanged();
    // The last running item of a batch finished; emitted before its card is shown.
    void batchDone();

private:
    struct Record
    {
        MediaItem::State state = MediaItem::NoState;
        int completeness = 0;
        QString title;
    };

    // Recounts after a change; `finished` is the item whose conversion just completed, if any.
    void update(Key finished);
    void updateProgress();
    void notifyDone(const QString &lastTitle);

    QHash<Key, Record> mRecords; // every listed item
    // Items running or finished in the current batch, in the order they joined it.
    QVector<Key> mMembers;
    int mCompletedInBatch = 0;
    int mConvertCount = 0;
    double mConvertProgress = -1.0;
    bool mAnyConverting = false;
    bool mAnyPaused = false;
};

} // namespace ViewModel
