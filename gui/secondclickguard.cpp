#include "gui/secondclickguard.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

#include <algorithm>

namespace Gui {

namespace {

// The items a press at scenePos is shown to, in Qt Quick's order: children before their
// parent, the later drawn first; hidden, disabled and clipped-away items and their children
// left out.
void collectTargets(QQuickItem *item, const QPointF &scenePos, Qt::MouseButton button,
                    QVector<QQuickItem *> &targets)
{
    const QPointF local = item->mapFromScene(scenePos);
    if (item->clip() && !item->contains(local))
        return;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if ((*child)->isVisible() && (*child)->isEnabled())
            collectTargets(*child, scenePos, button, targets);
    }
    if ((item->acceptedMouseButtons() & button) && item->contains(local))
        targets << item;
}

bool holds(const QVector<QPointer<QQuickItem>> &items, const QQuickItem *item)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [item](const QPointer<QQuickItem> &held) { return held == item; });
}

} // namespace

bool SecondClickGuard::withinDoubleClickDistance(const QPointF &a, const QPointF &b)
{
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    return qAbs(a.x() - b.x()) <= distance && qAbs(a.y() - b.y()) <= distance;
}

SecondClickGuard::SecondClickGuard(QObject *parent)
    : QObject(parent)
{ }

void SecondClickGuard::install()
{
    QCoreApplication *application = QCoreApplication::instance();
    Q_ASSERT(application);
    if (application->findChild<SecondClickGuard *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new SecondClickGuard(application));
}

bool SecondClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (watched->isWindowType())
        return event->spontaneous() && windowEvent(static_cast<QWindow *>(watched), mouse);
    // Qt Quick hands a window's press to its items one by one until one takes it.
    if (mPressing && type == QEvent::MouseButtonPress && mouse->timestamp() == mPressTime) {
        auto *item = qobject_cast<QQuickItem *>(watched);
        if (item && item->window() == mPress.window)
            mShownTo << item;
    }
    return false;
}

bool SecondClickGuard::windowEvent(QWindow *window, QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A new press: whatever was eaten before was released, seen or not (its window may
        // have gone), and must not keep a button eaten.
        mEating = Qt::NoButton;
        if (secondPress(event) && !reachesTheTaker(window, event)) {
            mEating = event->button();
            mPressing = false;
            return true;
        }
        pressLetThrough(window, event);
        return false;
    case QEvent::MouseButtonDblClick:
        return event->button() == mEating;
    case QEvent::MouseButtonRelease:
        if (event->button() == mEating) {
            // Clicking on where the closed thing stood goes on being eaten.
            mEating = Qt::NoButton;
            mLastClick.releasedAt = event->timestamp();
            return true;
        }
        pressReleased(window, event);
        return false;
    default:
        return false;
    }
}

void SecondClickGuard::pressLetThrough(QWindow *window, const QMouseEvent *event)
{
    mPress = Click();
    mPress.window = window;
    mPress.button = event->button();
    mPress.pressedAt = event->screenPos();
    mPressTime = event->timestamp();
    mShownTo.clear();
    mPressing = true;
}

void SecondClickGuard::pressReleased(QWindow *window, const QMouseEvent *event)
{
    if (!mPressing || event->button() != mPress.button || window != mPress.window)
        return;
    mPressing = false;
    // A drag is no click: what follows it is no second click.
    mHaveLastClick = withinDoubleClickDistance(event->screenPos(), mPress.pressedAt);
    if (!mHaveLastClick)
        return;
    // Taken now, before the release's delivery can close what took the press. An item that
    // took the press without holding the pointer (a modal popup's overlay blocking it) is the
    // last one shown it.
    auto *quick = qobject_cast<QQuickWindow *>(window);
    QQuickItem *taker = quick ? quick->mouseGrabberItem() : nullptr;
    if (!taker && !mShownTo.isEmpty())
        taker = mShownTo.last();
    mPress.taker = taker;
    mPress.noItemSawIt = mShownTo.isEmpty();
    for (const QPointer<QQuickItem> &item : qAsConst(mShownTo)) {
        if (item && item != taker)
            mPress.passedOn << item;
    }
    mPress.releasedAt = event->timestamp();
    mLastClick = mPress;
    mShownTo.clear();
}

bool SecondClickGuard::secondPress(const QMouseEvent *event) const
{
    if (!mHaveLastClick || event->button() != mLastClick.button)
        return false;
    // The events' stamps, not the clock: they say when the user pressed, however long this
    // process took to see it. Signed, for a stamp older than the release.
    const qint64 gap = qint64(event->timestamp()) - qint64(mLastClick.releasedAt);
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    return gap >= 0 && gap <= interval && withinDoubleClickDistance(event->screenPos(), mLastClick.pressedAt);
}

bool SecondClickGuard::reachesTheTaker(QWindow *window, const QMouseEvent *event) const
{
    if (window != mLastClick.window || !window->isVisible())
        return false;
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick)
        return true;
    QQuickItem *taker = mLastClick.taker;
    if (taker) {
        if (taker->window() != quick || !taker->isVisible() || !taker->isEnabled())
            return false;
    } else if (!mLastClick.noItemSawIt) {
        return false;
    }
    return firstToTakeIt(quick, event->windowPos(), event->button());
}

bool SecondClickGuard::firstToTakeIt(QQuickWindow *window, const QPointF &scenePos,
                                     Qt::MouseButton button) const
{
    QVector<QQuickItem *> targets;
    collectTargets(window->contentItem(), scenePos, button, targets);
    for (QQuickItem *target : qAsConst(targets)) {
        if (target == mLastClick.taker)
            return true;
        if (!holds(mLastClick.passedOn, target))
            return false;
    }
    return mLastClick.noItemSawIt;
}

} // namespace Gui
