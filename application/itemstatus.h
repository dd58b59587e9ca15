#pragma once

#include "application/mediaitemstate.h"

#include <QObject>
#include <QString>

namespace ViewModel {

// What a conversion row says about its item: the status line under the title
// ("02:05 · MP3 · 320k · 42% converted · 3 seconds remain"), the text of the item's error and
// the state of the row's thumbnail control. The static functions are pure and may run on any
// thread; an ItemStatus object keeps one item's line on the GUI thread, its item handing it the
// facts on each change.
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
        MediaItemState::State state = MediaItemState::NoState;
        MediaItemState::Error error = MediaItemState::NoError;
        qint64 duration = 0;
        QString quality; // empty while the file has not opened
        int completeness = 0; // 0 to 100
        qint64 converterTime = -1; // left; -1 before the first estimate
        qint64 playerTime = 0;
    };

    explicit ItemStatus(const Facts &facts, QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return mText; }
    // Works the line out again from `facts`.
    void update(const Facts &facts);

    [[nodiscard]] static QString text(const Facts &facts);
    // "Unknown error" for NoError: the line asks only in ErrorState.
    [[nodiscard]] static QString errorText(MediaItemState::Error error);
    [[nodiscard]] static ControlState controlState(MediaItemState::State state);

signals:
    // Once per change of the text, not per change signal of the item.
    void textChanged();

private:
    QString mText;
};

} // namespace ViewModel
