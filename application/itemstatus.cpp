/*
 * Builds a conversion row's status line from a Facts value, the text for an item's error and the
 * state of the row's control, all as static functions. An ItemStatus object holds one item's line.
 * The line always opens with the duration, adds the quality when known, then a part chosen by the
 * state. update recomputes the line and signals only when the text differs.
 */
#include "application/itemstatus.h"

#include "base/transform.h"

#include <QCoreApplication>

#include <cmath>
#include <utility>

// The texts keep the context they had while the row's QML made them ("MediaItem"), so the
// catalogue's translations still match.

namespace ViewModel {

namespace {

const QString Separator = QStringLiteral(" \u00B7 ");

// Whole seconds rounded down, as the clock of the preview shows them.
QString countdown(qint64 milliseconds)
{
    // Example: 2999 ms gives floor(2.999) = 2 seconds, not a rounded 3.
    return Base::Transform::countdownToString(int(std::floor(double(milliseconds) / 1000.0)));
}

QString converted(int completeness)
{
    // completeness is inserted as given, expected from 0 to 100.
    return QCoreApplication::translate("MediaItem", "%1% converted").arg(completeness);
}

} // namespace

ItemStatus::ItemStatus(const Facts &facts, QObject *parent)
    : QObject(parent)
    , mText(text(facts))
{
}

void ItemStatus::update(const Facts &facts)
{
    // exchange keeps the old text for the comparison; facts that give the same line emit nothing.
    const QString old = std::exchange(mText, text(facts));
    if (mText != old)
        emit textChanged();
}

QString ItemStatus::text(const Facts &facts)
{
    QString line = countdown(facts.duration);
    // A file that never opened has no quality: no empty part between two separators.
    if (!facts.quality.isEmpty())
        line += Separator + facts.quality;
    // Example: duration 125000 ms, quality "MP3", ConvertState, completeness 42 and converterTime
    // -1 give the countdown of 125 seconds, "MP3" and "42% converted", with no time-left part.
    switch (facts.state) {
    case MediaItemState::OpenState:
        return line + Separator + QCoreApplication::translate("MediaItem", "loading...");
    case MediaItemState::PlayerPlayState:
        return line + Separator
            + QCoreApplication::translate("MediaItem", "%1 playing")
                  .arg(countdown(facts.playerTime));
    case MediaItemState::PlayerPauseState:
        return line + Separator
            + QCoreApplication::translate("MediaItem", "%1 paused")
                  .arg(countdown(facts.playerTime));
    case MediaItemState::ConvertState:
        line += Separator + converted(facts.completeness);
        // No estimate yet: a "0 seconds remain" would be wrong.
        if (facts.converterTime >= 0)
            line += Separator
                + QCoreApplication::translate("MediaItem", "%1 remain")
                      .arg(Base::Transform::timeToString(facts.converterTime,
                                                         QStringLiteral("remain")));
        return line;
    case MediaItemState::PauseState:
        return line + Separator + converted(facts.completeness) + Separator
            + QCoreApplication::translate("MediaItem", "paused");
    case MediaItemState::ErrorState:
        return line + Separator + errorText(facts.error);
    // These states add nothing: the line is the duration and the quality alone.
    case MediaItemState::NoState:
    case MediaItemState::DoneState:
        break;
    }
    return line;
}

QString ItemStatus::errorText(MediaItemState::Error error)
{
    switch (error) {
    case MediaItemState::InvalidInputError:
        return QCoreApplication::translate("MediaItem", "Can't access the input file.");
    case MediaItemState::InvalidOutputError:
        return QCoreApplication::translate("MediaItem", "Can't access the output file.");
    case MediaItemState::InvalidOutputFolderError:
        return QCoreApplication::translate(
            "MediaItem", "Can't access the output folder. Please check the Preferences.");
    case MediaItemState::ConvertError:
        return QCoreApplication::translate("MediaItem", "Can't extract audio.");
    case MediaItemState::NoError:
        break;
    }
    // Reached for NoError and for any value not listed above.
    return QCoreApplication::translate("MediaItem", "Unknown error");
}

ItemStatus::ControlState ItemStatus::controlState(MediaItemState::State state)
{
    // Done items and player-paused items share the paused control; an item whose conversion is
    // paused shows the download control.
    switch (state) {
    case MediaItemState::OpenState:
    case MediaItemState::ConvertState:
        return BusyControlState;
    case MediaItemState::PauseState:
        return DownloadControlState;
    case MediaItemState::DoneState:
    case MediaItemState::PlayerPauseState:
        return PausedControlState;
    case MediaItemState::PlayerPlayState:
        return PlayingControlState;
    case MediaItemState::ErrorState:
        return ErrorControlState;
    case MediaItemState::NoState:
        break;
    }
    // NoState and any value not listed end here.
    return NoControlState;
}

} // namespace ViewModel
