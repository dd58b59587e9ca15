/*
 * Shows the item's text as a system tool tip after the mouse rests on it. Entering starts a
 * single-shot timer of kDelayMs, leaving stops it, and the timeout shows the text at the cursor.
 */
#include "gui/tooltiparea.h"

#include <QCursor>
#include <QToolTip>

namespace Gui::Qml {

TooltipArea::TooltipArea(QQuickItem *parent)
    : QQuickItem(parent)
{
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &TooltipArea::timeout);
    // Without this, the item gets no hover events and the timer never starts.
    setAcceptHoverEvents(true);
}

void TooltipArea::setText(const QString &text)
{
    if (text == mText)
        return;
    mText = text;
    emit textChanged();
}

void TooltipArea::timeout()
{
    // The text is read when the timer fires, so a change made during the wait is what shows.
    QToolTip::showText(QCursor::pos(), mText);
}

void TooltipArea::hoverEnterEvent(QHoverEvent *event)
{
    mTimer.start(kDelayMs);
    mContainsMouse = true;
    emit containsMouseChanged();
    QQuickItem::hoverEnterEvent(event);
}

void TooltipArea::hoverLeaveEvent(QHoverEvent *event)
{
    mTimer.stop();
    mContainsMouse = false;
    emit containsMouseChanged();
    QQuickItem::hoverLeaveEvent(event);
}

} // namespace Gui::Qml
