/*
 * Keeps one record per item key holding its last state, completeness and title. add, remove and
 * setState all end in update. update recounts the running items, grows or prunes the member list,
 * detects the end of a batch and emits each changed figure. setCompleteness recomputes progress
 * only for a member. The Done card takes its texts from the main window's translations.
 */
#include "application/batch.h"

#include "gui/notification/usernotificationcenter.h"
#include "gui/notification/usernotificationinfo.h"

#include <QCoreApplication>

namespace ViewModel {

namespace {

bool isRunning(MediaItem::State state)
{
    // Opening and converting count as running; they make up convertCount and keep a batch alive.
    return state == MediaItem::OpenState || state == MediaItem::ConvertState;
}

bool showsOutput(MediaItem::State state)
{
    // States that count 100 in a batch's progress: a finished item, including one being previewed.
    return state == MediaItem::DoneState || state == MediaItem::PlayerPlayState
           || state == MediaItem::PlayerPauseState;
}

} // namespace

Batch::Batch(QObject *parent)
    : QObject(parent)
{
}

void Batch::add(const QVector<Entry> &items)
{
    for (const auto &entry : items) {
        // A duplicate key keeps its first record.
        if (entry.item && !mRecords.contains(entry.item))
            mRecords.insert(entry.item, Record{entry.state, 0, entry.title});
    }
    update(nullptr);
}

void Batch::remove(const QVector<Key> &items)
{
    for (const Key item : items) {
        mRecords.remove(item);
        mMembers.removeAll(item);
    }
    update(nullptr);
}

void Batch::setState(Key item, MediaItem::State state)
{
    const auto record = mRecords.find(item);
    if (record == mRecords.end() || record->state == state)
        return;
    const MediaItem::State old = record->state;
    record->state = state;
    // Playback stopping also returns an item to DoneState; only a conversion finishes it.
    const bool finished = state == MediaItem::DoneState && old != MediaItem::PlayerPlayState
                          && old != MediaItem::PlayerPauseState;
    if (finished)
        ++mCompletedInBatch;
    update(finished ? item : nullptr);
}

void Batch::setCompleteness(Key item, int completeness)
{
    const auto record = mRecords.find(item);
    if (record == mRecords.end() || record->completeness == completeness)
        return;
    record->completeness = completeness;
    // A non-member, such as a paused item, keeps its number for later without moving the progress.
    if (mMembers.contains(item))
        updateProgress();
}

void Batch::update(Key finished)
{
    int count = 0;
    bool converting = false;
    bool paused = false;
    for (auto record = mRecords.cbegin(); record != mRecords.cend(); ++record) {
        const MediaItem::State state = record->state;
        converting = converting || state == MediaItem::ConvertState;
        paused = paused || state == MediaItem::PauseState;
        if (isRunning(state)) {
            ++count;
            // Appended once only, so mMembers keeps the order items joined in.
            if (!mMembers.contains(record.key()))
                mMembers.append(record.key());
        } else if (!showsOutput(state)) {
            // Paused or failed: out of the batch's mean until it runs again.
            mMembers.removeAll(record.key());
        }
    }
    const bool countChanged = count != mConvertCount;
    mConvertCount = count;
    // Batch over: members and the finished count are cleared so the next running item starts a new
    // batch. The card shows only when this very call finished an item, so a batch whose last item
    // fails or is removed ends silently.
    if (count == 0) {
        if (finished && mCompletedInBatch > 0)
            notifyDone(mRecords.value(finished).title);
        mMembers.clear();
        mCompletedInBatch = 0;
    }
    if (countChanged)
        emit convertCountChanged();
    updateProgress();
    if (converting != mAnyConverting || paused != mAnyPaused) {
        mAnyConverting = converting;
        mAnyPaused = paused;
        emit activityChanged();
    }
}

void Batch::updateProgress()
{
    double progress = -1.0;
    if (mConvertCount > 0 && !mMembers.isEmpty()) {
        double sum = 0.0;
        for (const Key member : qAsConst(mMembers)) {
            const Record &record = *mRecords.constFind(member);
            if (showsOutput(record.state))
                sum += 100.0;
            else if (record.state == MediaItem::ConvertState)
                sum += qBound(0, record.completeness, 100);
        }
        // Example: members at 100 (done), 40 and 10 give (100 + 40 + 10) / 3 = 50.
        progress = sum / mMembers.size();
    }
    // Adding 2 keeps qFuzzyCompare away from zero, where it cannot match, and turns -1 against 0
    // into 1 against 2.
    if (qFuzzyCompare(progress + 2.0, mConvertProgress + 2.0))
        return;
    mConvertProgress = progress;
    emit convertProgressChanged();
}

void Batch::notifyDone(const QString &lastTitle)
{
    emit batchDone();
    auto *center = Notification::ViewModel::UserNotificationCenter::instance();
    if (!center)
        return;
    // The card's texts are the main window's, where the catalogue keeps them.
    Notification::ViewModel::UserNotificationInfo info;
    info.type = Notification::NotificationType::Done;
    info.title = QCoreApplication::translate("ViewModel::Main", "Conversion is completed");
    // A lone item shows its escaped title; two or more show the count, translated with plural
    // forms.
    info.description = mCompletedInBatch < 2
                           ? lastTitle.toHtmlEscaped()
                           : QCoreApplication::translate("ViewModel::Main",
                                                         "%n item(s) were converted", nullptr,
                                                         mCompletedInBatch);
    center->showNotification(std::move(info));
}

} // namespace ViewModel
