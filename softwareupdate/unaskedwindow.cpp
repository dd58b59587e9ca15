#include "softwareupdate/unaskedwindow.h"

#include "gui/dialog.h"
#include "gui/widgetplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace SoftwareUpdate {

namespace {

// Set on a window once one of these watches it.
const char watchedProperty[] = "unaskedWindowWatched";

} // namespace

UnaskedWindow::UnaskedWindow(QWidget *window)
    : QObject(window)
    , mPrevious(QGuiApplication::focusWindow())
{
    window->setProperty(watchedProperty, true);
    focusWindowChanged(mPrevious);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &UnaskedWindow::focusWindowChanged);
}

void UnaskedWindow::show(QWidget *window)
{
    Q_ASSERT(window && window->isWindow());
    auto *unasked = new UnaskedWindow(window);
    // The window manager maps it without the keyboard (a user time of 0 under X11). Set before
    // the native window is made, which reads it.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    Gui::keepAboveMainWindow(window);
    window->show();
    // The platform's answers to the showing (activation, exposure) come on later turns.
    unasked->watch(window->windowHandle());
}

void UnaskedWindow::cameAnew(QWidget *window)
{
    if (!window || window->property(watchedProperty).toBool())
        return;
    auto *unasked = new UnaskedWindow(window);
    unasked->mExposed = window->windowHandle() && window->windowHandle()->isExposed();
    unasked->watch(window->windowHandle());
}

void UnaskedWindow::watch(QWindow *window)
{
    mWindow = window;
    if (mWindow)
        mWindow->installEventFilter(this);
}

void UnaskedWindow::focusWindowChanged(QWindow *focus)
{
    // Leaving the application for another one says nothing of where the keyboard comes from.
    if (!focus || focus == static_cast<QWidget *>(parent())->windowHandle())
        return;
    mLastFocus = focus;
    mHadFocus = true;
}

QWindow *UnaskedWindow::keyboardHome() const
{
    if (QWindow *modal = QGuiApplication::modalWindow(); modal && modal->isVisible())
        return modal;
    if (QWindow *main = Mvvm::Qml::Dialog::mainWindow(); main && main->isVisible())
        return main;
    return mPrevious && mPrevious->isVisible() ? mPrevious.data() : nullptr;
}

bool UnaskedWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != mWindow)
        return false;
    switch (event->type()) {
    case QEvent::Expose:
        mExposed = mExposed || mWindow->isExposed();
        break;
    case QEvent::FocusIn:
        if (!mExposed) {
            // Activated as it was shown: the keyboard was not the user's to give.
            if (mPrevious && mPrevious->isVisible() && mPrevious != mWindow)
                mPrevious->requestActivate();
        } else if (mHadFocus && (!mLastFocus || !mLastFocus->isVisible())) {
            // The window that had the keyboard closed and the window manager passed it on
            // here: the user, who was answering that window, has not turned to this one.
            if (QWindow *home = keyboardHome(); home && home != mWindow)
                home->requestActivate();
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace SoftwareUpdate
