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
    return Base::Transform::countdownToString(int(std::floor(double(milliseconds) / 1000.0)));
}

QString converted(int completeness)
{
    return QCoreApplication::translate("MediaItem", "%1% converted").arg(completeness);
}

} // namespace

ItemStatus::Facts ItemStatus::Facts::of(const MediaItem &item)
{
    return {item.state(),
            item.error(),
            item.duration(),
            item.quality(),
            item.converterCompleteness(),
            item.converterTime(),
            item.playerTime()};
}

ItemStatus::ItemStatus(MediaItem &item)
    : QObject(&item)
    , mText(text(Facts::of(item)))
{
    const auto update = [this, &item] { follow(item); };
    connect(&item, &MediaItem::stateChanged, this, update);
    for (const auto signal : {&MediaItem::errorChanged, &MediaItem::durationChanged,
                              &MediaItem::qualityChanged, &MediaItem::converterCompletenessChanged,
                              &MediaItem::converterTimeChanged, &MediaItem::playerTimeChanged})
        connect(&item, signal, this, update);
}

void ItemStatus::follow(const MediaItem &item)
{
    const QString old = std::exchange(mText, text(Facts::of(item)));
    if (mText != old)
        emit textChanged();
}

QString ItemStatus::text(const Facts &facts)
{
    QString line = countdown(facts.duration);
    // A file that never opened has no quality: no empty part between two separators.
    if (!facts.quality.isEmpty())
        line += Separator + facts.quality;
    switch (facts.state) {
    case MediaItem::OpenState:
        return line + Separator + QCoreApplication::translate("MediaItem", "loading...");
    case MediaItem::PlayerPlayState:
        return line + Separator
            + QCoreApplication::translate("MediaItem", "%1 playing")
                  .arg(countdown(facts.playerTime));
    case MediaItem::PlayerPauseState:
        return line + Separator
            + QCoreApplication::translate("MediaItem", "%1 paused")
                  .arg(countdown(facts.playerTime));
    case MediaItem::ConvertState:
        line += Separator + converted(facts.completeness);
        // No estimate yet: a "0 seconds remain" would be wrong.
        if (facts.converterTime >= 0)
            line += Separator
                + QCoreApplication::translate("MediaItem", "%1 remain")
                      .arg(Base::Transform::timeToString(facts.converterTime,
                                                         QStringLiteral("remain")));
        return line;
    case MediaItem::PauseState:
        return line + Separator + converted(facts.completeness) + Separator
            + QCoreApplication::translate("MediaItem", "paused");
    case MediaItem::ErrorState:
        return line + Separator + errorText(facts.error);
    case MediaItem::NoState:
    case MediaItem::DoneState:
        break;
    }
    return line;
}

QString ItemStatus::errorText(MediaItem::Error error)
{
    switch (error) {
    case MediaItem::InvalidInputError:
        return QCoreApplication::translate("MediaItem", "Can't access the input file.");
    case MediaItem::InvalidOutputError:
        return QCoreApplication::translate("MediaItem", "Can't access the output file.");
    case MediaItem::InvalidOutputFolderError:
        return QCoreApplication::translate(
            "MediaItem", "Can't access the output folder. Please check the Preferences.");
    case MediaItem::ConvertError:
        return QCoreApplication::translate("MediaItem", "Can't extract audio.");
    case MediaItem::NoError:
        break;
    }
    return QCoreApplication::translate("MediaItem", "Unknown error");
}

ItemStatus::ControlState ItemStatus::controlState(MediaItem::State state)
{
    switch (state) {
    case MediaItem::OpenState:
    case MediaItem::ConvertState:
        return BusyControlState;
    case MediaItem::PauseState:
        return DownloadControlState;
    case MediaItem::DoneState:
    case MediaItem::PlayerPauseState:
        return PausedControlState;
    case MediaItem::PlayerPlayState:
        return PlayingControlState;
    case MediaItem::ErrorState:
        return ErrorControlState;
    case MediaItem::NoState:
        break;
    }
    return NoControlState;
}

} // namespace ViewModel
