#include "softwareupdate/unaskedwindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace SoftwareUpdate {

UnaskedWindow::UnaskedWindow(QWidget *window)
    : QObject(window)
    , mPrevious(QGuiApplication::focusWindow())
{
}

void UnaskedWindow::show(QWidget *window)
{
    Q_ASSERT(window && window->isWindow());
    auto *unasked = new UnaskedWindow(window);
    // The window manager maps it without the keyboard (a user time of 0 under X11).
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    // The platform's answers to the showing (activation, exposure) come on later turns. The
    // native window is not made before the showing to watch it earlier: openbox then focused
    // it all the same.
    unasked->mWindow = window->windowHandle();
    if (unasked->mWindow)
        unasked->mWindow->installEventFilter(unasked);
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
        if (mExposed) {
            // On the screen, only the user activates it: a click in it, or a switch to it.
            mWindow->removeEventFilter(this);
        } else if (mPrevious && mPrevious->isVisible() && mPrevious != mWindow) {
            // Activated as it was shown: the keyboard was not the user's to give.
            mPrevious->requestActivate();
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace SoftwareUpdate
