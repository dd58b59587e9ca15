#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace SoftwareUpdateTesting {

// Hands the keyboard on as the window manager does when the window that has it closes: to the
// window on top that is still on the screen, on a later turn; a window shown later lies above
// one shown before. The offscreen platform hands it to nobody.
class WindowManagerFocus : public QObject
{
public:
    WindowManagerFocus()
    {
        // Those on the screen already, in the order they were made.
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            if (window->isVisible())
                mShown.append(window);
        }
        qApp->installEventFilter(this);
    }

    // Set once the keyboard was handed on; the window it went to.
    QPointer<QWindow> handedTo;
    bool handedOn = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWindowType())
            return false;
        auto *window = static_cast<QWindow *>(watched);
        if (event->type() == QEvent::Show && window->isTopLevel()) {
            mShown.removeAll(window);
            mShown.removeAll(nullptr);
            mShown.append(window);
        } else if (event->type() == QEvent::Hide && window == QGuiApplication::focusWindow()) {
            QTimer::singleShot(0, this, [this] { handOn(); });
        }
        return false;
    }

private:
    void handOn()
    {
        for (auto it = mShown.crbegin(); it != mShown.crend(); ++it) {
            QWindow *window = *it;
            if (window && window->isVisible()) {
                handedTo = window;
                handedOn = true;
                window->requestActivate();
                return;
            }
        }
    }

    QList<QPointer<QWindow>> mShown;
};

} // namespace SoftwareUpdateTesting
