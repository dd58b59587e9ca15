#include "gui/arrivalguard.h"

#include "gui/arrivalhold.h"
#include "gui/secondclickguard.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>

namespace Gui {

namespace {

// A little over a second: the clock starts when Qt hears of the exposure, and a click made
// 0.9 s after the window could be seen, timed from outside the process under openbox, came in
// at up to 1.0 s on that clock.
constexpr int aboutASecond = 1200;

// An item whose window shows no frame of it within this long is taken as seen all the same,
// so that it is never held for good (a window that draws nothing more).
constexpr int frameWait = 3000;

} // namespace

ArrivalGuard::ArrivalGuard(QObject *parent)
    : QObject(parent)
{
    mClock.start();
    mEndTimer.setSingleShot(true);
    connect(&mEndTimer, &QTimer::timeout, this, &ArrivalGuard::endDue);
}

ArrivalGuard *ArrivalGuard::instance()
{
    QCoreApplication *application = QCoreApplication::instance();
    return application ? application->findChild<ArrivalGuard *>(QString(),
                                                                 Qt::FindDirectChildrenOnly)
                       : nullptr;
}

ArrivalGuard *ArrivalGuard::install()
{
    if (ArrivalGuard *guard = instance())
        return guard;
    QCoreApplication *application = QCoreApplication::instance();
    Q_ASSERT(application);
    auto *guard = new ArrivalGuard(application);
    application->installEventFilter(guard);
    return guard;
}

int ArrivalGuard::moment()
{
    return std::max(aboutASecond, QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void ArrivalGuard::hold(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    install()->add(window, window->windowHandle());
}

void ArrivalGuard::hold(QQuickItem *item)
{
    if (item)
        install()->add(item, item->window());
}

bool ArrivalGuard::isHeld(const QQuickItem *item)
{
    const ArrivalGuard *guard = instance();
    if (!guard)
        return false;
    for (const Hold &hold : guard->mHolds) {
        auto *held = qobject_cast<const QQuickItem *>(hold.target.data());
        for (const QQuickItem *up = item; held && up; up = up->parentItem()) {
            if (up == held)
                return true;
        }
    }
    return false;
}

ArrivalHold *ArrivalGuard::qmlAttachedProperties(QObject *object)
{
    return new ArrivalHold(object);
}

void ArrivalGuard::add(QObject *target, QWindow *window)
{
    auto held = std::find_if(mHolds.begin(), mHolds.end(),
                             [target](const Hold &hold) { return hold.target == target; });
    if (held == mHolds.end()) {
        mHolds.push_back(Hold());
        held = mHolds.end() - 1;
        held->target = target;
    }
    held->since = -1;
    held->heldAt = -1;
    if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
        // An item is seen once a frame that draws it is on the screen, not when it is made:
        // the first frame of a card (its shadow, its glyphs) has taken 0.4 s to draw, and a
        // busy machine may start it late.
        held->heldAt = mClock.elapsed();
        held->drawn = false;
        frameCount(quick);
        quick->update();
        scheduleEnd();
    } else if (window && window->isExposed()) {
        start(*held);
    }
    emit holdsChanged();
}

ArrivalGuard::FrameCount ArrivalGuard::frameCount(QQuickWindow *window)
{
    mFrameCounts.erase(std::remove_if(mFrameCounts.begin(), mFrameCounts.end(),
                                      [](const auto &count) { return !count.first; }),
                       mFrameCounts.end());
    for (const auto &[counted, count] : mFrameCounts) {
        if (counted == window)
            return count;
    }
    auto count = std::make_shared<std::atomic<quint64>>(0);
    mFrameCounts.emplace_back(window, count);
    // Both come on the render thread, one frame after the other; the guard hears of a frame
    // once it is swapped, with the synchronisation it was drawn from.
    connect(
        window, &QQuickWindow::afterSynchronizing, this, [count] { ++*count; },
        Qt::DirectConnection);
    // On this thread, after the animations have moved and before the frame is synchronised.
    connect(window, &QQuickWindow::afterAnimating, this,
            [this, window] { frameAnimated(window); });
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, window, count] {
            const quint64 syncs = count->load();
            QMetaObject::invokeMethod(
                this, [this, window, syncs] { frameShown(window, syncs); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return count;
}

void ArrivalGuard::frameAnimated(QQuickWindow *window)
{
    // A card fades in: seen once drawn at least half opaque, not in a frame that draws it
    // clear (whose drawing, a shadow's, has taken a software renderer 0.3 s a frame).
    for (Hold &hold : mHolds) {
        auto *item = qobject_cast<QQuickItem *>(hold.target.data());
        if (hold.since >= 0 || hold.heldAt < 0 || hold.drawn || !item || item->window() != window)
            continue;
        qreal opacity = item->isVisible() ? 1 : 0;
        for (const QQuickItem *up = item; up && opacity > 0; up = up->parentItem())
            opacity *= up->opacity();
        if (opacity >= 0.5) {
            hold.drawn = true;
            hold.syncsBeforeDrawn = frameCount(window)->load();
        }
    }
}

void ArrivalGuard::frameShown(const QQuickWindow *window, quint64 syncs)
{
    for (Hold &hold : mHolds) {
        if (hold.since < 0 && hold.drawn && syncs > hold.syncsBeforeDrawn && hold.target
            && windowOf(hold.target) == window)
            start(hold);
    }
}

void ArrivalGuard::start(Hold &hold)
{
    hold.since = mClock.elapsed();
    dim(hold);
    scheduleEnd();
}

void ArrivalGuard::dim(Hold &hold)
{
    auto *window = qobject_cast<QWidget *>(hold.target.data());
    if (!window || !hold.dimmed.isEmpty())
        return;
    // Disabling the button that has the keyboard moves it on; it comes back at the end.
    hold.focus = window->focusWidget();
    const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->isEnabled()) {
            button->setEnabled(false);
            hold.dimmed << button;
        }
    }
}

void ArrivalGuard::undim(Hold &hold)
{
    for (const QPointer<QAbstractButton> &button : std::as_const(hold.dimmed)) {
        if (button)
            button->setEnabled(true);
    }
    hold.dimmed.clear();
    if (hold.focus && hold.focus->isEnabled() && hold.focus->isVisible())
        hold.focus->setFocus(Qt::OtherFocusReason);
}

void ArrivalGuard::endDue()
{
    const qint64 now = mClock.elapsed();
    const int length = moment();
    bool ended = false;
    for (Hold &hold : mHolds) {
        if (hold.since < 0 && hold.heldAt >= 0 && now - hold.heldAt >= frameWait)
            start(hold);
    }
    for (auto hold = mHolds.begin(); hold != mHolds.end();) {
        if (!hold->target || (hold->since >= 0 && now - hold->since >= length)) {
            undim(*hold);
            hold = mHolds.erase(hold);
            ended = true;
        } else {
            ++hold;
        }
    }
    scheduleEnd();
    if (ended)
        emit holdsChanged();
}

void ArrivalGuard::scheduleEnd()
{
    qint64 next = -1;
    for (const Hold &hold : mHolds) {
        qint64 due = -1;
        if (hold.since >= 0)
            due = hold.since + moment();
        else if (hold.heldAt >= 0)
            due = hold.heldAt + frameWait;
        if (due >= 0 && (next < 0 || due < next))
            next = due;
    }
    if (next < 0) {
        mEndTimer.stop();
        return;
    }
    // The timer may fire early by its coarseness; endDue then sets it again.
    mEndTimer.start(int(std::max<qint64>(0, next - mClock.elapsed())));
}

QWindow *ArrivalGuard::windowOf(const QObject *target)
{
    if (auto *item = qobject_cast<const QQuickItem *>(target))
        return item->window();
    if (auto *widget = qobject_cast<const QWidget *>(target))
        return widget->windowHandle();
    return nullptr;
}

bool ArrivalGuard::holdsWindow(const QWindow *window) const
{
    return std::any_of(mHolds.cbegin(), mHolds.cend(), [window](const Hold &hold) {
        if (!hold.target || windowOf(hold.target) != window)
            return false;
        auto *item = qobject_cast<const QQuickItem *>(hold.target.data());
        return !item || item->isVisible();
    });
}

bool ArrivalGuard::holdsPoint(const QWindow *window, const QPointF &scenePos) const
{
    return std::any_of(mHolds.cbegin(), mHolds.cend(), [window, scenePos](const Hold &hold) {
        if (!hold.target || windowOf(hold.target) != window)
            return false;
        auto *item = qobject_cast<const QQuickItem *>(hold.target.data());
        if (!item)
            return true;
        return item->isVisible()
            && item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                   .contains(scenePos);
    });
}

bool ArrivalGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(watched);
    switch (event->type()) {
    case QEvent::Expose:
        if (window->isExposed()) {
            for (Hold &hold : mHolds) {
                if (hold.since >= 0 || !hold.target || windowOf(hold.target) != window)
                    continue;
                if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
                    // Held before it had a window: seen with the window's first frame of it.
                    if (hold.heldAt < 0) {
                        hold.heldAt = mClock.elapsed();
                        frameCount(quick);
                        scheduleEnd();
                    }
                } else {
                    start(hold);
                }
            }
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return event->spontaneous() && mouseEvent(window, static_cast<QMouseEvent *>(event));
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return event->spontaneous() && keyEvent(window, static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

bool ArrivalGuard::mouseEvent(QWindow *window, const QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Whatever was eaten before was released, seen or not (its window may have gone).
        mEating = Qt::NoButton;
        if (secondOfEaten(event) || holdsPoint(window, event->windowPos())) {
            mEating = event->button();
            mEatenButton = event->button();
            mEatenAt = event->screenPos();
            mHaveEatenClick = false;
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        return event->button() == mEating;
    case QEvent::MouseButtonRelease:
        if (event->button() != mEating)
            return false;
        mEating = Qt::NoButton;
        // The second click of this one goes where this went, once the first moment is over
        // too: Qt would make it a double click of whatever it finds.
        mHaveEatenClick = SecondClickGuard::withinDoubleClickDistance(event->screenPos(), mEatenAt);
        mEatenReleasedAt = event->timestamp();
        return true;
    default:
        return false;
    }
}

bool ArrivalGuard::secondOfEaten(const QMouseEvent *event) const
{
    if (!mHaveEatenClick || event->button() != mEatenButton)
        return false;
    // The events' stamps: they say when the user pressed, however late this process sees it.
    const qint64 gap = qint64(event->timestamp()) - qint64(mEatenReleasedAt);
    return gap >= 0 && gap <= QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && SecondClickGuard::withinDoubleClickDistance(event->screenPos(), mEatenAt);
}

bool ArrivalGuard::keyEvent(QWindow *window, QKeyEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (!holdsWindow(window))
            return false;
        // Taken here, the key is no shortcut: it comes on as a key press, eaten below.
        event->accept();
        return true;
    case QEvent::KeyPress:
        if (!holdsWindow(window))
            return false;
        mEatenKeys.insert(event->key());
        return true;
    case QEvent::KeyRelease:
        if (!mEatenKeys.contains(event->key()))
            return false;
        if (!event->isAutoRepeat())
            mEatenKeys.remove(event->key());
        return true;
    default:
        return false;
    }
}

} // namespace Gui
