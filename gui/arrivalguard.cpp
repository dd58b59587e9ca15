#include "gui/arrivalguard.h"

#include "base/classlogger.h"
#include "gui/arrivalhold.h"
#include "gui/arrivalscene.h"
#include "gui/guichannel.h"
#include "gui/secondclickguard.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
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

// What shows no frame or paint of it within this long is taken as seen all the same, so that
// it is never held for good (a window that draws nothing more).
constexpr int frameWait = 3000;

// A moment over is remembered this long, for a press or key made in it that a busy machine
// hands over late; a stamp further back than this is on another clock.
constexpr int lateBound = 5000;

// What the user's own input moves under the pointer (a hover's reveal, a scroll and its glide, a
// filtered list) has moved within this long of it. Only looked at, never held.
constexpr int inputSettling = 1000;

// What moves by itself (a card's fade and slide, 0.3 s) has moved within this long of its cause,
// however late a busy machine draws the frames.
constexpr int movingSpan = 2000;

// What the user's own press or key on a control changes of it (a job paused, a player started)
// has changed within this long of it, however busy the machine.
constexpr int answerSpan = 5000;

// The sign that what came by itself takes input now, for the scripts that drive the application:
// they know its window by the window system's id and title.
void logTakesInput(const QObject *target, const QWindow *window)
{
    QString what;
    if (auto *item = qobject_cast<const QQuickItem *>(target)) {
        const QString name = item->objectName().isEmpty()
            ? QString::fromLatin1(item->metaObject()->className())
            : item->objectName();
        what = QStringLiteral("item \"%1\" in ").arg(name);
    }
    if (window && window->handle()) {
        what += QStringLiteral("window %1 \"%2\"")
                    .arg(QString::number(window->winId()), window->title());
    } else {
        what += QStringLiteral("no window");
    }
    Base::Logger<GuiChannel, ArrivalGuard>().debug(QStringLiteral("Takes input: ") + what);
}

} // namespace

ArrivalGuard::ArrivalGuard(QObject *parent)
    : QObject(parent)
{
    mEndTimer.setSingleShot(true);
    connect(&mEndTimer, &QTimer::timeout, this, &ArrivalGuard::endDue);
}

qint64 ArrivalGuard::now()
{
    // The monotonic clock in milliseconds, which the window system stamps its events with.
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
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
    static const int stretched = qEnvironmentVariableIntValue("SONVEX_TEST_ARRIVAL_MOMENT_MS");
    return std::max(
        {aboutASecond, stretched, QGuiApplication::styleHints()->mouseDoubleClickInterval()});
}

void ArrivalGuard::hold(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    ArrivalGuard *guard = install();
    Hold &held = guard->add(window, false);
    if (window->windowHandle() && window->windowHandle()->isExposed()) {
        // Shown already: its content came anew, and is seen once painted.
        held.heldAt = now();
        guard->dim(held);
        window->update();
        guard->scheduleEnd();
    }
    emit guard->holdsChanged();
}

void ArrivalGuard::hold(QQuickItem *item)
{
    if (!item)
        return;
    ArrivalGuard *guard = install();
    Hold &held = guard->add(item, false);
    if (auto *window = item->window()) {
        // An item is seen once a frame that draws it is on the screen, not when it is made:
        // the first frame of a card (its shadow, its glyphs) has taken 0.4 s to draw, and a
        // busy machine may start it late.
        held.heldAt = now();
        // Its coming pushes what lay where it now stands.
        guard->frames(window).movingUntil = held.heldAt + movingSpan;
        guard->watchFrames();
        window->update();
        guard->scheduleEnd();
    }
    emit guard->holdsChanged();
}

void ArrivalGuard::movesOthers(QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    ArrivalGuard *guard = install();
    guard->frames(window).movingUntil = now() + movingSpan;
    guard->watchFrames();
    guard->scheduleEnd();
}

bool ArrivalGuard::isHeld(const QQuickItem *item)
{
    const ArrivalGuard *guard = instance();
    if (!guard)
        return false;
    for (const Hold &hold : guard->mHolds) {
        auto *held = qobject_cast<const QQuickItem *>(hold.target.data());
        if (!held || !guard->isHolding(hold))
            continue;
        for (const QQuickItem *up = item; up; up = up->parentItem()) {
            if (up == held)
                return true;
        }
    }
    return false;
}

bool ArrivalGuard::isHeld(const QWidget *window)
{
    const ArrivalGuard *guard = instance();
    if (!guard || !window)
        return false;
    window = window->window();
    return std::any_of(guard->mHolds.cbegin(), guard->mHolds.cend(), [&](const Hold &hold) {
        return hold.target == window && guard->isHolding(hold);
    });
}

ArrivalHold *ArrivalGuard::qmlAttachedProperties(QObject *object)
{
    return new ArrivalHold(object);
}

ArrivalGuard::Hold &ArrivalGuard::add(QObject *target, bool underPointer)
{
    auto held = std::find_if(mHolds.begin(), mHolds.end(), [&](const Hold &hold) {
        return hold.target == target && hold.underPointer == underPointer;
    });
    if (held == mHolds.end()) {
        mHolds.push_back(Hold());
        held = mHolds.end() - 1;
        held->target = target;
        held->underPointer = underPointer;
    }
    held->heldAt = -1;
    held->since = -1;
    held->over = false;
    held->drawn = false;
    held->painted = false;
    return *held;
}

bool ArrivalGuard::isHolding(const Hold &hold) const
{
    return hold.target && !hold.over;
}

bool ArrivalGuard::eats(const Hold &hold, qint64 madeAt)
{
    return hold.target && (hold.since < 0 || madeAt < hold.since + moment());
}

ArrivalGuard::Frames &ArrivalGuard::frames(QQuickWindow *window)
{
    mFrames.erase(std::remove_if(mFrames.begin(), mFrames.end(),
                                 [](const Frames &frames) { return !frames.window; }),
                  mFrames.end());
    for (Frames &frames : mFrames) {
        if (frames.window == window)
            return frames;
    }
    Frames &frames = mFrames.emplace_back();
    frames.window = window;
    frames.syncs = std::make_shared<std::atomic<quint64>>(0);
    return frames;
}

void ArrivalGuard::watchFrames()
{
    // Only what waits for its first frame needs the frames counted, and only an item not yet
    // drawn or a scene moving under the pointer the animations' ends: otherwise the window's
    // frames cost the guard nothing.
    QSet<QQuickWindow *> counted;
    QSet<QQuickWindow *> animated;
    for (const Hold &hold : std::as_const(mHolds)) {
        auto *item = qobject_cast<QQuickItem *>(hold.target.data());
        if (!item || !item->window() || hold.since >= 0 || hold.heldAt < 0)
            continue;
        counted << item->window();
        if (!hold.drawn)
            animated << item->window();
    }
    // The scene under the pointer is looked at only while something moves it.
    const qint64 at = now();
    if (mPointer.window
        && (movingByItself(mPointer.window, at) || followingInput(at) || mPointer.changed))
        animated << mPointer.window;
    for (QQuickWindow *window : std::as_const(counted))
        frames(window);
    for (QQuickWindow *window : std::as_const(animated))
        frames(window);
    for (Frames &frames : mFrames) {
        QQuickWindow *window = frames.window;
        if (!window)
            continue;
        const bool count = counted.contains(window);
        if (count && !frames.synchronized) {
            // Both come on the render thread, one frame after the other; the guard hears of a
            // frame once it is swapped, with the synchronisation it was drawn from.
            frames.synchronized = connect(
                window, &QQuickWindow::afterSynchronizing, this,
                [syncs = frames.syncs] { ++*syncs; }, Qt::DirectConnection);
            frames.swapped = connect(
                window, &QQuickWindow::frameSwapped, this,
                [this, window, syncs = frames.syncs] {
                    const quint64 synced = syncs->load();
                    QMetaObject::invokeMethod(
                        this, [this, window, synced] { frameShown(window, synced); },
                        Qt::QueuedConnection);
                },
                Qt::DirectConnection);
        } else if (!count && frames.synchronized) {
            disconnect(frames.synchronized);
            disconnect(frames.swapped);
            frames.synchronized = {};
            frames.swapped = {};
        }
        const bool animate = animated.contains(window);
        if (animate && !frames.animated) {
            // On this thread, after the animations have moved and before the frame is
            // synchronised.
            frames.animated = connect(window, &QQuickWindow::afterAnimating, this,
                                      [this, window] { frameAnimated(window); });
        } else if (!animate && frames.animated) {
            disconnect(frames.animated);
            frames.animated = {};
        }
    }
}

void ArrivalGuard::frameAnimated(QQuickWindow *window)
{
    const qint64 at = now();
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
            hold.syncsBeforeDrawn = frames(window).syncs->load();
        }
    }
    // Whatever the user's last input brought is on the scene by now.
    if (mDelivering)
        inputDelivered();
    const bool came = mPointer.window == window && mPointer.placed
        && (movingByItself(window, at) || followingInput(at) || mPointer.changed)
        && lookUnderPointer(at, QGuiApplication::mouseButtons());
    // Qt Quick has delivered the move's hover by this frame at the latest.
    if (mPointer.window == window)
        mPointer.revealing = false;
    watchFrames();
    if (came) {
        scheduleEnd();
        emit holdsChanged();
    }
}

void ArrivalGuard::frameShown(const QQuickWindow *window, quint64 syncs)
{
    bool shown = false;
    for (Hold &hold : mHolds) {
        if (hold.since < 0 && hold.drawn && syncs > hold.syncsBeforeDrawn && hold.target
            && windowOf(hold.target) == window) {
            seen(hold);
            shown = true;
        }
    }
    if (!shown)
        return;
    watchFrames();
    emit holdsChanged();
}

void ArrivalGuard::painted(QWidget *widget)
{
    QWidget *window = widget->window();
    for (Hold &hold : mHolds) {
        if (hold.target != window || hold.underPointer || hold.since >= 0 || hold.heldAt < 0
            || hold.painted)
            continue;
        hold.painted = true;
        // Seen once the paint is on the screen: the backing store is flushed after the paint
        // events, before this process turns to its queue again.
        QMetaObject::invokeMethod(
            this,
            [this, target = QPointer<QObject>(window)] {
                for (Hold &hold : mHolds) {
                    if (hold.target == target && target && !hold.underPointer && hold.painted
                        && hold.since < 0) {
                        seen(hold);
                        emit holdsChanged();
                    }
                }
            },
            Qt::QueuedConnection);
    }
}

void ArrivalGuard::seen(Hold &hold)
{
    hold.since = now();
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
    hold.focus = nullptr;
}

void ArrivalGuard::endDue()
{
    const qint64 at = now();
    const int length = moment();
    bool ended = false;
    for (Hold &hold : mHolds) {
        if (hold.since < 0 && hold.heldAt >= 0 && at - hold.heldAt >= frameWait)
            seen(hold);
    }
    for (auto hold = mHolds.begin(); hold != mHolds.end();) {
        if (hold->target && !hold->over && hold->since >= 0 && at - hold->since >= length) {
            hold->over = true;
            undim(*hold);
            logTakesInput(hold->target, windowOf(hold->target));
            ended = true;
        }
        if (!hold->target || (hold->over && at - hold->since >= length + lateBound)) {
            ended = ended || !hold->over;
            undim(*hold);
            hold = mHolds.erase(hold);
        } else {
            ++hold;
        }
    }
    watchFrames();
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
            due = hold.since + moment() + (hold.over ? lateBound : 0);
        else if (hold.heldAt >= 0)
            due = hold.heldAt + frameWait;
        if (due >= 0 && (next < 0 || due < next))
            next = due;
    }
    // Stops looking at the scene under the pointer once nothing moves it.
    const qint64 at = now();
    for (const Frames &frames : mFrames) {
        if (!frames.animated || frames.window != mPointer.window)
            continue;
        const qint64 looking = std::max(
            frames.movingUntil, mPointer.inputAt >= 0 ? mPointer.inputAt + inputSettling : -1);
        if (looking >= at && (next < 0 || looking < next))
            next = looking;
    }
    if (next < 0) {
        mEndTimer.stop();
        return;
    }
    // The timer may fire early by its coarseness; endDue then sets it again.
    mEndTimer.start(int(std::max<qint64>(0, next - now())));
}

QWindow *ArrivalGuard::windowOf(const QObject *target)
{
    if (auto *item = qobject_cast<const QQuickItem *>(target))
        return item->window();
    if (auto *widget = qobject_cast<const QWidget *>(target))
        return widget->windowHandle();
    return nullptr;
}

qint64 ArrivalGuard::madeAt(const QInputEvent *event) const
{
    const qint64 handled = now();
    // The window system's stamps are 32 bits wide.
    const qint64 late = qint32(quint32(handled) - quint32(event->timestamp()));
    return late >= 0 && late <= lateBound ? handled - late : handled;
}

bool ArrivalGuard::holdsPoint(QWindow *window, const QPointF &scenePos, qint64 madeAt) const
{
    QQuickItem *under = nullptr;
    bool looked = false;
    for (const Hold &hold : mHolds) {
        if (!eats(hold, madeAt) || windowOf(hold.target) != window)
            continue;
        auto *item = qobject_cast<QQuickItem *>(hold.target.data());
        if (!item)
            return true;
        if (!item->isVisible())
            continue;
        if (hold.underPointer) {
            if (!looked) {
                under = ArrivalScene::topmostTakingPresses(item->window()->contentItem(),
                                                           scenePos);
                looked = true;
            }
            if (under == item)
                return true;
        } else if (item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                       .contains(scenePos)) {
            return true;
        }
    }
    return false;
}

bool ArrivalGuard::holdsKeys(QWindow *window, qint64 madeAt) const
{
    for (const Hold &hold : mHolds) {
        if (hold.underPointer || !eats(hold, madeAt) || windowOf(hold.target) != window)
            continue;
        if (auto *item = qobject_cast<QQuickItem *>(hold.target.data())) {
            QQuickItem *focus = item->window()->activeFocusItem();
            if (!item->isVisible() || !focus
                || focus->flags().testFlag(QQuickItem::ItemAcceptsInputMethod))
                continue;
            if (item == focus || item->isAncestorOf(focus) || ArrivalScene::covers(item, focus))
                return true;
        } else {
            QWidget *focus = static_cast<QWidget *>(hold.target.data())->focusWidget();
            if (!focus || !focus->testAttribute(Qt::WA_InputMethodEnabled))
                return true;
        }
    }
    return false;
}

bool ArrivalGuard::movingByItself(const QQuickWindow *window, qint64 at) const
{
    for (const Frames &frames : mFrames) {
        if (frames.window == window)
            return at < frames.movingUntil;
    }
    return false;
}

bool ArrivalGuard::followingInput(qint64 at) const
{
    return mPointer.inputAt >= 0 && at - mPointer.inputAt < inputSettling;
}

bool ArrivalGuard::lookUnderPointer(qint64 at, Qt::MouseButtons buttons)
{
    QQuickWindow *window = mPointer.window;
    QQuickItem *under = ArrivalScene::topmostTakingPresses(window->contentItem(), mPointer.at);
    const bool moved = under != mPointer.under;
    const bool changedByItself = mPointer.changedByItself;
    if (!moved) {
        const bool changed =
            mPointer.changed && ArrivalScene::meaningOf(under).values != mPointer.meaning;
        mPointer.changed = false;
        mPointer.changedByItself = false;
        if (!changed)
            return false;
    }
    const bool answered = !moved && under == mPointer.claimed;
    const bool revealed = moved && revealedByMove(under);
    setUnder(under);
    if (answered)
        mPointer.claimed = nullptr;
    // Moved there while things moved by themselves, or changed there by itself, with no button
    // down: it came by itself, whatever the hand did just before; the user aimed at what lay
    // there. Otherwise the user's own input moved, revealed or changed it.
    if (!under || revealed || !(changedByItself || (moved && movingByItself(window, at)))
        || buttons != Qt::NoButton)
        return false;
    Hold &hold = add(under, true);
    hold.heldAt = at;
    hold.drawn = true;
    hold.syncsBeforeDrawn = frames(window).syncs->load();
    return true;
}

void ArrivalGuard::setUnder(QQuickItem *under)
{
    for (const QMetaObject::Connection &connection : std::as_const(mPointer.watch))
        disconnect(connection);
    mPointer.watch.clear();
    if (under != mPointer.under)
        mPointer.claimed = nullptr;
    mPointer.under = under;
    mPointer.changed = false;
    mPointer.changedByItself = false;
    const ArrivalScene::Meaning meaning = ArrivalScene::meaningOf(under);
    mPointer.meaning = meaning.values;
    static const QMetaMethod changed =
        staticMetaObject.method(staticMetaObject.indexOfSlot("controlChanged()"));
    for (const auto &[object, signal] : meaning.notifiers)
        mPointer.watch.push_back(connect(object, object->metaObject()->method(signal), this, changed));
    if (under)
        mPointer.watch.push_back(
            connect(under, &QObject::destroyed, this, &ArrivalGuard::controlChanged));
}

void ArrivalGuard::controlChanged()
{
    QQuickWindow *window = mPointer.window;
    if (!window)
        return;
    // The user's doing: what their input changes as it is delivered (a hover, a key typed), the
    // look a hold gives, and what their own press or key on this control changes of it.
    const bool users = mDelivering || mOwnChanges > 0
        || (mPointer.claimed && mPointer.claimed == mPointer.under
            && now() - mPointer.claimedAt <= answerSpan);
    mPointer.changed = true;
    mPointer.changedByItself = mPointer.changedByItself || !users;
    // Looked at in the next frame, which a change that draws nothing may not bring by itself.
    watchFrames();
    window->update();
}

void ArrivalGuard::forgetPointer()
{
    for (const QMetaObject::Connection &connection : std::as_const(mPointer.watch))
        disconnect(connection);
    mPointer = Pointer();
}

void ArrivalGuard::inputBegins()
{
    mDelivering = true;
    if (std::exchange(mDeliveryPosted, true))
        return;
    // Posted now, it runs once the event has been delivered.
    QMetaObject::invokeMethod(
        this,
        [this] {
            mDeliveryPosted = false;
            inputDelivered();
        },
        Qt::QueuedConnection);
}

void ArrivalGuard::inputDelivered()
{
    mDelivering = false;
    if (!mPointer.revealing || !mPointer.window || !mPointer.placed)
        return;
    // What the move's hover revealed (a row's buttons) is the user's.
    QQuickItem *under =
        ArrivalScene::topmostTakingPresses(mPointer.window->contentItem(), mPointer.at);
    if (under != mPointer.under && revealedByMove(under))
        setUnder(under);
}

bool ArrivalGuard::revealedByMove(const QQuickItem *item) const
{
    if (!mPointer.revealing || !item)
        return false;
    // Inside an item the move hovered: the row whose buttons show for the pointer.
    for (const QQuickItem *up = mPointer.aimed; up; up = up->parentItem()) {
        if (up->acceptHoverEvents() && (up == item || up->isAncestorOf(item)))
            return true;
    }
    return false;
}

void ArrivalGuard::claim(QQuickItem *control)
{
    mPointer.claimed = control;
    mPointer.claimedAt = now();
}

void ArrivalGuard::pointerMoved(QWindow *window, const QPointF &scenePos)
{
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (quick != mPointer.window) {
        forgetPointer();
        mPointer.window = quick;
    }
    if (quick) {
        const qint64 at = now();
        QQuickItem *root = quick->contentItem();
        QQuickItem *under = ArrivalScene::topmostTakingPresses(root, scenePos);
        // While things move by themselves, a move that leaves the pointer on the item that lies
        // where it was (a hand resting on the mouse) aims at nothing new: that item may have
        // just been pushed there, unseen.
        const bool sameItem = mPointer.placed && movingByItself(quick, at)
            && ArrivalScene::topmostTakingPresses(root, mPointer.at) == under;
        if (!sameItem) {
            if (under != mPointer.under)
                setUnder(under);
            // Qt Quick delivers the move's hover after this, by the next frame at the latest.
            mPointer.aimed = under;
            mPointer.revealing = true;
        }
        mPointer.at = scenePos;
        mPointer.placed = true;
        mPointer.inputAt = at;
    }
    watchFrames();
    scheduleEnd();
}

void ArrivalGuard::userActed(const QWindow *window)
{
    if (!mPointer.window || mPointer.window != window)
        return;
    mPointer.inputAt = now();
    watchFrames();
    scheduleEnd();
}

bool ArrivalGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        if (!mHolds.empty() && watched->isWidgetType())
            painted(static_cast<QWidget *>(watched));
        return false;
    }
    if (!watched->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(watched);
    switch (event->type()) {
    case QEvent::Expose:
        if (window->isExposed()) {
            bool waiting = false;
            for (Hold &hold : mHolds) {
                if (hold.heldAt >= 0 || hold.underPointer || !hold.target
                    || windowOf(hold.target) != window)
                    continue;
                // Held before it had a window: seen with the window's first frame or paint.
                hold.heldAt = now();
                dim(hold);
                waiting = true;
            }
            if (waiting) {
                watchFrames();
                scheduleEnd();
            }
        }
        return false;
    case QEvent::Leave:
        if (window == mPointer.window) {
            forgetPointer();
            watchFrames();
        }
        return false;
    case QEvent::Enter:
        // A window may come under a pointer that does not move.
        pointerMoved(window, static_cast<QEnterEvent *>(event)->windowPos());
        inputBegins();
        return false;
    case QEvent::MouseMove:
        if (event->spontaneous()) {
            pointerMoved(window, static_cast<QMouseEvent *>(event)->windowPos());
            inputBegins();
        }
        return false;
    case QEvent::Wheel:
        if (event->spontaneous()) {
            userActed(window);
            inputBegins();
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
    case QEvent::MouseButtonPress: {
        if (mDelivering)
            inputDelivered();
        if (window != mPointer.window)
            pointerMoved(window, event->windowPos());
        // What moved or changed there and was not drawn yet was not seen either.
        if (mPointer.placed && window == mPointer.window
            && (mPointer.changed || movingByItself(mPointer.window, now()))
            && lookUnderPointer(now(), QGuiApplication::mouseButtons() & ~event->button())) {
            watchFrames();
            scheduleEnd();
            emit holdsChanged();
        }
        mPointer.revealing = false;
        userActed(window);
        // Whatever was eaten before was released, seen or not (its window may have gone).
        mEating = Qt::NoButton;
        // Only the next press can be the second click of an eaten one.
        const bool second = secondOfEaten(event);
        mHaveEatenClick = false;
        if (second || holdsPoint(window, event->windowPos(), madeAt(event))) {
            mEating = event->button();
            mEatingSecond = second;
            mEatenButton = event->button();
            mEatenAt = event->screenPos();
            return true;
        }
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick == mPointer.window)
            claim(ArrivalScene::topmostTakingPresses(quick->contentItem(), event->windowPos()));
        inputBegins();
        return false;
    }
    case QEvent::MouseButtonDblClick:
        if (event->button() == mEating)
            return true;
        inputBegins();
        return false;
    case QEvent::MouseButtonRelease:
        userActed(window);
        if (event->button() != mEating) {
            inputBegins();
            return false;
        }
        mEating = Qt::NoButton;
        // The second click of this one goes where this went, once the first moment is over
        // too: Qt would make it a double click of whatever it finds. A second click makes no
        // double click with a third.
        if (!mEatingSecond) {
            mHaveEatenClick =
                SecondClickGuard::withinDoubleClickDistance(event->screenPos(), mEatenAt);
            mEatenReleasedAt = event->timestamp();
        }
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
        if (!holdsKeys(window, madeAt(event))) {
            keyLetThrough(window);
            return false;
        }
        // Taken here, the key is no shortcut: it comes on as a key press, eaten below.
        event->accept();
        return true;
    case QEvent::KeyPress:
        userActed(window);
        if (!holdsKeys(window, madeAt(event))) {
            keyLetThrough(window);
            return false;
        }
        mEatenKeys.insert(event->key());
        return true;
    case QEvent::KeyRelease:
        if (!mEatenKeys.contains(event->key())) {
            inputBegins();
            return false;
        }
        if (!event->isAutoRepeat())
            mEatenKeys.remove(event->key());
        return true;
    default:
        return false;
    }
}

void ArrivalGuard::keyLetThrough(const QWindow *window)
{
    inputBegins();
    // A key given to the control under the pointer: what it changes of it is the user's.
    if (window != mPointer.window || !mPointer.under)
        return;
    QQuickItem *focus = mPointer.window->activeFocusItem();
    QQuickItem *control = ArrivalScene::controlOf(mPointer.under);
    if (focus && (focus == control || control->isAncestorOf(focus)))
        claim(mPointer.under);
}

} // namespace Gui
