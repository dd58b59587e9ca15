/*
 * Follows a window to its screen and that screen's geometry, rebuilding the connections at each
 * level. setWindow reconnects to the window, resetScreen connects to the window's current screen,
 * and updateProperties announces a device pixel ratio that may have changed.
 */
#include "base/screen.h"

#include <QGuiApplication>

namespace Base::Qml {

Screen::Screen(QObject *parent)
    : QObject(parent)
{
}

QWindow *Screen::window() const
{
    return mWindow.data();
}

void Screen::setWindow(QWindow *window)
{
    if (window == mWindow)
        return;
    // The old window's connections go first, so a replaced window no longer triggers resetScreen.
    disconnect(mWindowScreenChanged);
    disconnect(mWindowDestroyed);
    mWindow = window;
    if (window) {
        mWindowScreenChanged = connect(window, &QWindow::screenChanged, this, &Screen::resetScreen);
        // Without this the property would turn null silently and keep the old screen.
        mWindowDestroyed = connect(window, &QObject::destroyed, this, [this] {
            emit windowChanged();
            resetScreen();
        });
    }
    emit windowChanged();
    resetScreen();
}

void Screen::resetScreen()
{
    // Dropping the previous screen's connections keeps its geometry changes from reaching this
    // object after the window moves.
    disconnect(mGeometryChanged);
    disconnect(mVirtualGeometryChanged);
    mScreen = nullptr;
    if (mWindow) {
        mScreen = mWindow->screen();
        if (mScreen) {
            mGeometryChanged = connect(mScreen, &QScreen::geometryChanged, this,
                                       &Screen::updateProperties);
            mVirtualGeometryChanged = connect(mScreen, &QScreen::virtualGeometryChanged, this,
                                              &Screen::updateProperties);
        }
    }
    updateProperties();
}

void Screen::updateProperties()
{
    // Emitted on every geometry change without comparing values, because devicePixelRatio reads
    // the value fresh each time.
    emit devicePixelRatioChanged();
}

double Screen::devicePixelRatio() const
{
    if (mScreen)
        return mScreen->devicePixelRatio();
    // Without a screen, this uses the application-wide ratio, or 1.0 when the application object
    // is not a QGuiApplication.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return application->devicePixelRatio();
    return 1.0;
}

} // namespace Base::Qml
