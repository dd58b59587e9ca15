#pragma once

#include "application/mediaitem.h"

#include <QObject>
#include <QString>

namespace ViewModel {

// What a conversion row says about its item: the status line under the title
// ("02:05 · MP3 · 320k · 42% converted · 3 seconds remain"), the text of the item's error and
// the state of the row's thumbnail control. The static functions are pure and may run on any
// thread; an ItemStatus object follows one item on the GUI thread and keeps its line.
class ItemStatus : public QObject
{
    Q_OBJECT
public:
    // The values of MediaItemControl.ItemState among the family items.
    enum ControlState {
        NoControlState = -1,
        BusyControlState = 0,
        DownloadControlState = 1,
        RestartControlState = 2,
        ErrorControlState = 3,
        PlayingControlState = 4,
        PausedControlState = 5
    };
    Q_ENUM(ControlState)

    // What the line is made of; times in milliseconds.
    struct Facts
    {
        MediaItem::State state = MediaItem::NoState;
        MediaItem::Error error = MediaItem::NoError;
        qint64 duration = 0;
        QString quality; // empty while the file has not opened
        int completeness = 0; // 0 to 100
        qint64 converterTime = -1; // left; -1 before the first estimate
        qint64 playerTime = 0;

        [[nodiscard]] static Facts of(const MediaItem &item);
    };

    // A child of `item` that works the line out again on each of its change signals.
    explicit ItemStatus(MediaItem &item);

    [[nodiscard]] QString text() const { return mText; }

    [[nodiscard]] static QString text(const Facts &facts);
    // "Unknown error" for NoError: the line asks only in ErrorState.
    [[nodiscard]] static QString errorText(MediaItem::Error error);
    [[nodiscard]] static ControlState controlState(MediaItem::State state);

signals:
    // Once per change of the text, not per change signal of the item.
    void textChanged();

private:
    void follow(const MediaItem &item);

    QString mText;
};

} // namespace ViewModel
